#pragma once

// The shop's business-rule switches (APP_CONFIG) edited in the "Бизнес
// логика" dialog, and the minimum-interest values the data module resolves
// each time the database is opened.

#include "money/Tariffs.h"

#include <QString>
#include <span>

class TBaseDM;

struct TBusinessRules {
    bool DATE_COMP_FXD = false;
    bool DATE_COMP_CASH_FXD = false;
    bool DATE_CASH_BTN = false;
    bool DATE_CASH_FXD = true;          // only "0" frees the date
    bool HIDDEN_CASH = false;
    bool SALE_DATE_FXD = true;          // stored inverted: on is anything but "1"
    bool OG_CHK_FXD = false;
    bool FIX_INCOMP_DATE_CALC = false;
    bool CL_EGN_FXD = false;
    bool PART_RETURN_SMALL = false;
    bool USE_INTEREST3 = false;
    bool USE_INTEREST4 = false;
    QString LIHVA4_DAYS_GRATIS = QStringLiteral("0");
    bool OBSCURE_SALE_PRICE = false;
    bool CHECK_CLOCK = false;
    bool BLANK_ON = false;

    static TBusinessRules Read(TBaseDM& dm);
    // Writes every value ("1"/"0", SALE_DATE_FXD inverted, the grace days as text).
    void Write(TBaseDM& dm) const;
};

// How a stored value turns into a box that is on, and back.
enum class TRuleStorage {
    OnWhenOne,        // on when "1"; writes "1"/"0"
    OnUnlessZero,     // on unless "0" (absent counts as on); writes "1"/"0"
    InvertedUnlessOne,// on unless "1" (absent counts as on); writes "0" when on, "1" when off
    Text,             // a text value
};

bool RuleIsOn(TRuleStorage storage, const QString& stored);
QString RuleValue(TRuleStorage storage, bool on);

// One box of the dialog, in page order.
struct TBusinessRuleBox {
    const char* page;
    const char* caption;        // for the text value: the words before the box
    const char* captionAfter;   // for the text value: the words after it
    const char* key;
    TRuleStorage storage;
    bool TBusinessRules::*flag; // null for the text value
    const char* explanation;    // the page's explanatory text for this box, may be empty
};
std::span<const TBusinessRuleBox> BusinessRuleBoxes();

// The resolution at connection: writes "2" to MIN_INTRS_CONTRACT when it is
// empty, then reads the three types (integers, default 1) and the amounts and
// percentages (numbers, default 0; the first amount 2).
TMinInterestSettings ReadMinInterestSettings(TBaseDM& dm);

#pragma once

#include <memory>
#include <QVariantList>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;
class Tdm;
class TDataSet;
class TfrmBaseGridReport;

// What the report windows share: the texts of their cells and the list of
// every report window by class name, for the main window and unattended runs.
namespace ReportWindows {

// "1 234.56": two decimals with a blank between thousands; empty for an empty value.
QString MoneyThousands(const QVariant& v);
// Three decimals (rates).
QString Rate3(const QVariant& v);
// "h:mm" of a time.
QString TimeHnn(const QVariant& v);
// "Заем (лв)" and the like: a title with the currency symbol in brackets.
QString WithSymbol(const QString& title);
// A shop that went over to euro sees its days before the change in euro:
// the rows of the cash view are converted field by field by where the value
// comes from: a payment, an additional loan, a sale or a credit movement by
// the row's date; the contract's own values while the contract is in leva;
// the contract's loan also when it was paid out before the change (kept as signed).
// `levaRow`, when given, receives each row as it was stored when the whole row
// is leva (a leva day's movement of a contract in leva), else it is emptied:
// the calculated figures of such a row are worked out in leva, as on its day,
// and each converted once (never recomputed from converted rates and minimums).
void ConvertCashViewRows(TDataSet* ds, std::shared_ptr<QVariantList> levaRow = nullptr);

struct TReportInfo {
    QString className;    // "TfrmRepDayCash"
    QString caption;      // the window's caption
    QString action;       // the main window action that opens it
    int right = 0;        // rights item asked before it opens
    std::function<TfrmBaseGridReport*(Tdm*, QWidget*)> make;
};
const QList<TReportInfo>& Reports();
const TReportInfo* FindReport(const QString& className);

} // namespace ReportWindows

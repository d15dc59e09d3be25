#include "ReportWindows.h"
#include "db/DataSet.h"
#include "AppGlobals.h"
#include "money/ReportFigures.h"
#include "data/EuroViews.h"
#include "RepCashFlow.h"
#include "RepDailyContracts.h"
#include "RepDayCash.h"
#include "RepGoods.h"

#include <QDateTime>

#include <memory>

namespace ReportWindows {

// Blanks go in from the right, so an insertion never shifts the places still to come. For
// 1234567.891 the text is "1234567.89" with the dot at 7; blanks at 4 and then 1 give "1 234
// 567.89".
QString MoneyThousands(const QVariant& v)
{
    if (v.isNull()) return QString();
    QString s = QString::asprintf("%.2f", v.toDouble());
    const int dot = int(s.indexOf(u'.'));
    // The sign must not count as a digit: "-123.45" has its dot at 4, the loop starts at 1, and
    // with firstDigit 1 it stops before making "- 123.45".
    const int firstDigit = s.startsWith(u'-') ? 1 : 0;
    for (int i = dot - 3; i > firstDigit; i -= 3) s.insert(i, u' ');
    return s;
}

QString Rate3(const QVariant& v) { return v.isNull() ? QString() : QString::asprintf("%.3f", v.toDouble()); }

QString TimeHnn(const QVariant& v)
{
    if (v.isNull()) return QString();
    // The value may be a plain time or a full timestamp; of the latter only the time of day is
    // kept.
    const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : v.toDateTime().time();
    return t.isValid() ? t.toString(QStringLiteral("h:mm")) : QString();
}

QString WithSymbol(const QString& title) { return title + QStringLiteral(" (") + CurrencySymbol() + u')'; }

// Turns a window class into a plain factory function, so the table can hold different classes in
// one type. A window made with a null parent belongs to the caller.
template <class T>
static std::function<TfrmBaseGridReport*(Tdm*, QWidget*)> maker()
{
    return [](Tdm* dm, QWidget* parent) -> TfrmBaseGridReport* { return new T(dm, parent); };
}

// The list is built on the first call and lives until the program ends, which keeps the pointers
// from FindReport valid. Several entries share the caption "Обща Справка", so className is the key
// that tells them apart.
const QList<TReportInfo>& Reports()
{
    static const QList<TReportInfo> list = {
        {QStringLiteral("TfrmRepDayCash"), QStringLiteral("Обща Справка"), QStringLiteral("actnDayReport"), 13, maker<TfrmRepDayCash>()},
        {QStringLiteral("TfrmRepDailyContracts"), QStringLiteral("Дневен Регистър"), QStringLiteral("actnDailyRegister"), 44,
         maker<TfrmRepDailyContracts>()},
        {QStringLiteral("TfrmRepDayCashFlow"), QStringLiteral("Обща Справка"), QStringLiteral("actnDayFlow"), 27,
         maker<TfrmRepDayCashFlow>()},
        {QStringLiteral("TfrmRepDayCashShift"), QStringLiteral("Обща Справка"), QStringLiteral("actnShiftFlow"), 28,
         maker<TfrmRepDayCashShift>()},
        {QStringLiteral("TfrmRepCashFlow"), QStringLiteral("Парични операции по документи"), QStringLiteral("actnDocFlow"), 14,
         maker<TfrmRepCashFlow>()},
        {QStringLiteral("TfrmRepCash"), QStringLiteral("Операции с касата за период"), QStringLiteral("actnCashOpsReport"), 19,
         maker<TfrmRepCash>()},
        {QStringLiteral("TfrmRepGoods"), QStringLiteral("Продадени придобити стоки"), QStringLiteral("actnSoldGoods"), 21,
         maker<TfrmRepGoods>()},
        {QStringLiteral("TfrmRepGoods2"), QStringLiteral("Придобити стоки на Склад"), QStringLiteral("actnStoredGoods"), 21,
         maker<TfrmRepGoods2>()},
        {QStringLiteral("TfrmRepGoods3"), QStringLiteral("Стоки по активни договори"), QStringLiteral("actnActiveGoods"), 21,
         maker<TfrmRepGoods3>()},
        {QStringLiteral("TfrmRepShifts"), QStringLiteral("Справка Работни Смени"), QStringLiteral("actnShiftsReport"), 22,
         maker<TfrmRepShifts>()},
        {QStringLiteral("TfrmRepExpenses"), QStringLiteral("Справка Разходи"), QStringLiteral("actnExpensesReport"), 19,
         maker<TfrmRepExpenses>()},
        {QStringLiteral("TfrmRepUnpaid"), QStringLiteral("Просрочени заеми"), QStringLiteral("actnOverdue"), 15,
         maker<TfrmRepUnpaid>()},
    };
    return list;
}

// The name must match exactly, including case; an unknown name gives nullptr.
const TReportInfo* FindReport(const QString& className)
{
    for (const TReportInfo& r : Reports())
        if (r.className == className) return &r;
    return nullptr;
}

} // namespace ReportWindows

void ReportWindows::ConvertCashViewRows(TDataSet* ds, std::shared_ptr<QVariantList> levaRow)
{
    struct Ix {
        bool resolved = false;
        int order = -1, op = -1, status = -1, currency = -1, branch = -1, own = -1, cashout = -1, loan = -1, orig = -1, overdue = -1, overpaid = -1;
        int rate[4]{-1, -1, -1, -1}, way[4]{-1, -1, -1, -1}, min[3]{-1, -1, -1};
    };
    auto ix = std::make_shared<Ix>();
    ds->setRowTransform([ix, levaRow](const TDataSet& d, QVariantList& row) {
        if (levaRow) levaRow->clear();
        if (!EuroViews::Active()) return;
        if (!ix->resolved) {
            auto f = [&d](const char* n) { return d.fieldIndex(QLatin1String(n)); };
            ix->order = f("ORDER_DATE");
            ix->op = f("OPCODE");
            ix->currency = f("CURRENCY");
            ix->branch = f("BRANCH_ID");
            ix->own = f("CONTRACT_DATE_D");
            ix->cashout = f("CASHOUT_DATE_D");
            ix->status = f("STATUS");
            ix->loan = f("LOAN");
            ix->orig = f("ORIG_AMOUNT");
            ix->overdue = f("OVERDUE_INTEREST");
            ix->overpaid = f("OVERPAID_INTEREST");
            const char* rates[] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
            const char* ways[] = {"INTEREST_TYPE", "INTEREST2_TYPE", "INTEREST3_TYPE", "INTEREST4_TYPE"};
            const char* mins[] = {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3"};
            for (int k = 0; k < 4; ++k) {
                ix->rate[k] = f(rates[k]);
                ix->way[k] = f(ways[k]);
            }
            for (int k = 0; k < 3; ++k) ix->min[k] = f(mins[k]);
            ix->resolved = true;
        }
        auto dateAt = [&row](int i) {
            const QVariant v = i >= 0 ? row.value(i) : QVariant();
            return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        };
        auto conv = [&row](int i) {
            if (i >= 0 && i < row.size() && !row[i].isNull()) row[i] = LevaToEuro(row[i].toDouble());
        };
        auto wayOf = [&](int k) {
            const QVariant v = ix->way[k] >= 0 ? row.value(ix->way[k]) : QVariant();
            return v.isNull() ? -1 : v.toInt();
        };
        // the rates in money (per day, fixed) and the minimums of a contract
        auto contractTerms = [&] {
            for (int k = 0; k < 4; ++k)
                if (wayOf(k) == 4 || wayOf(k) == 5) conv(ix->rate[k]);
            for (int k = 0; k < 3; ++k) conv(ix->min[k]);
        };
        const QDate cashout = dateAt(ix->cashout);
        const QVariant currency = ix->currency >= 0 ? row.value(ix->currency) : QVariant();
        // a branch's row at a head office: by the branch's own day of the change
        const QVariant branch = ix->branch >= 0 ? row.value(ix->branch) : QVariant();
        const bool levaDay = EuroViews::DayInLeva(dateAt(ix->order), branch);
        const bool levaContract = EuroViews::ContractValuesInLeva(currency);
        const bool levaLoan = EuroViews::ContractLoanInLeva(currency, row.value(ix->status),
                                                            cashout.isValid() ? cashout : dateAt(ix->own), branch);
        if (levaRow && levaDay && levaContract) *levaRow = row;
        switch (row.value(ix->op).toInt()) {
        case RepFigures::OP_REDEEMED:
        case RepFigures::OP_PROLONGED:
            if (levaContract) {
                conv(ix->loan);   // the active amount
                conv(ix->overdue);
                conv(ix->overpaid);
                contractTerms();
            }
            if (levaLoan) conv(ix->orig);
            break;
        case RepFigures::OP_LOAN:
            if (levaLoan) {
                conv(ix->loan);
                conv(ix->orig);
            }
            if (levaContract) contractTerms();
            break;
        case RepFigures::OP_SALE:
            if (levaDay) conv(ix->loan);
            break;
        case RepFigures::OP_PART_PAYMENT:
        case RepFigures::OP_ADDON:
            if (levaDay) {
                // what was paid: the principal, the interest, the prepaid charges
                conv(ix->loan);
                conv(ix->rate[0]);
                conv(ix->rate[1]);
            }
            if (levaLoan) conv(ix->orig);
            if (levaContract)
                for (int k = 0; k < 3; ++k) conv(ix->min[k]);
            break;
        case RepFigures::OP_CREDIT_LOAN:
        case RepFigures::OP_CREDIT_RETURN:
            if (levaDay) {
                conv(ix->loan);
                conv(ix->orig);
                const int w = wayOf(0);
                if (w == -1 || w == 4 || w == 5) conv(ix->rate[0]);
            }
            break;
        default: break;
        }
    });
}

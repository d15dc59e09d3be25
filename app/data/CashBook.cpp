#include "data/CashBook.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"

#include <QRegularExpression>

#include <cmath>

namespace CashBook {

QString OperationText(const QVariant& opcode, const QVariant& isExpense)
{
    if (opcode.toInt() == kDeposit) return QStringLiteral("Внасяне");
    return isExpense.toInt() == 1 ? QStringLiteral("Разход") : QStringLiteral("Изнасяне");
}

QString EntryCaption(int opcode)
{
    return opcode == kDeposit ? QStringLiteral("Внасяне в касата") : QStringLiteral("Изнасяне от касата");
}

QDate OldestRebuiltDay()
{
    return QDate(2007, 1, 1);
}

QDate RebuildAfter(const QDate& day, const QDate& previousDay, const QDate& today, bool deletion)
{
    QDate d = day;
    if (previousDay.isValid() && (!d.isValid() || previousDay < d)) d = previousDay;
    if (!d.isValid() || d >= today) return {};
    if (!deletion && d < OldestRebuiltDay()) d = OldestRebuiltDay();
    return d;
}

QString OverwriteQuestion(const QDate& userDay)
{
    return QStringLiteral("Има по-нова установена каса на дата %1, която ще бъде презаписана!\r\n").arg(FormatDate(userDay))
           + QStringLiteral("Желаете ли да продължите?");
}

QDate LaterUserStartCash(Tdm& dm, const QDate& after)
{
    return dm.SelectValue(QStringLiteral("select min(THE_DAY) from START_CASH where THE_DAY > :D and BY_USER = 1"),
                          {{QStringLiteral("D"), after}})
        .toDate();
}

QDate EarlierUserStartCash(Tdm& dm, const QDate& before)
{
    return dm.SelectValue(QStringLiteral("select max(THE_DAY) from START_CASH where THE_DAY < :D and BY_USER = 1"),
                          {{QStringLiteral("D"), before}})
        .toDate();
}

double CarriedStartCash(Tdm& dm, const QDate& day)
{
    const QDate before = day.addDays(-1);
    const double end = dm.EndOfDayCash(before);
    return IsLevaDayOfEuroShop(before) && !IsLevaDayOfEuroShop(day) ? LevaToEuro(end) : end;
}

namespace {
bool g_levaDaysAsKept = false;
}

void SetLevaDaysAsKept(bool on) { g_levaDaysAsKept = on; }
bool LevaDaysAsKept() { return g_levaDaysAsKept; }

TDayBalance DayBalance(Tdm& dm, const QDate& day)
{
    TDayBalance b;
    const double start =
        dm.SelectValue(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), day}}).toDouble();
    const double end = dm.EndOfDayCash(day);
    b.inLeva = IsLevaDayOfEuroShop(day);
    const bool convert = b.inLeva && !g_levaDaysAsKept;
    b.start = convert ? LevaToEuro(start) : start;
    b.end = convert ? LevaToEuro(end) : end;
    b.movements = roundx(2, b.end - b.start);
    return b;
}

void RebuildStartCash(Tdm& dm, const QDate& after)
{
    dm.ExecSQL(QStringLiteral("delete from START_CASH where THE_DAY > :D"), {{QStringLiteral("D"), after}});
    // The procedure carries each day's end over as it is: across the change to
    // euro it would carry leva into the first euro day. It fills the leva days,
    // the first euro day takes their end converted, and it goes on from there.
    const QDate euroDay = EuroSince();
    if (IsLevaDayOfEuroShop(after) && euroDay <= QDate::currentDate()) {
        dm.ExecSQL(QStringLiteral("EXECUTE PROCEDURE UPADATE_START_CASH(:TODATE)"),
                   {{QStringLiteral("TODATE"), euroDay.addDays(-1)}});
        dm.ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, 0)"),
                   {{QStringLiteral("D"), euroDay}, {QStringLiteral("C"), CarriedStartCash(dm, euroDay)}});
    }
    dm.UpdateStartCash();
}

TDataSet* NewCashDataSet(Tdm& dm, QObject* owner)
{
    const QString columns = QStringLiteral(
        "C.ID, C.USER_ID, C.THE_DAY, C.THE_TIME, C.OPCODE, C.AMOUNT, C.IS_EXPENSE, C.NOTES, W.NAME as WORKER_NAME "
        "from CASH C left join WORKERS W on W.ID = C.USER_ID");
    TDataSet* ds = dm.NewDataSet(QStringLiteral("select ") + columns
                                     + QStringLiteral(" where (C.THE_DAY = :THE_DAY) order by C.THE_TIME"),
                                 owner);
    ds->setParam(QStringLiteral("THE_DAY"), QDate::currentDate());
    ds->setInsertSQL(QStringLiteral(
        "insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE, NOTES) "
        "values (:ID, :USER_ID, :THE_DAY, :THE_TIME, :OPCODE, :AMOUNT, :IS_EXPENSE, :NOTES)"));
    ds->setModifySQL(QStringLiteral(
        "update CASH set USER_ID = :USER_ID, THE_DAY = :THE_DAY, THE_TIME = :THE_TIME, OPCODE = :OPCODE, "
        "AMOUNT = :AMOUNT, IS_EXPENSE = :IS_EXPENSE, NOTES = :NOTES where ID = :OLD_ID"));
    ds->setDeleteSQL(QStringLiteral("delete from CASH where ID = :OLD_ID"));
    // the operator's name of a row just written
    ds->setRefreshSQL(QStringLiteral("select ") + columns + QStringLiteral(" where C.ID = :ID"));
    // the dataset is written back: a leva day's amount is shown converted in a
    // column of its own
    ds->setCalcFields({QStringLiteral("OPERATION"), QStringLiteral("TIME_TEXT"), QStringLiteral("AMOUNT_SHOWN")},
                      [](const TDataSet& d, const QVariantList& row, QVariantList& calc) {
                          const int op = d.fieldIndex(QStringLiteral("OPCODE"));
                          const int exp = d.fieldIndex(QStringLiteral("IS_EXPENSE"));
                          const int t = d.fieldIndex(QStringLiteral("THE_TIME"));
                          calc[0] = OperationText(row.value(op), row.value(exp));
                          const QDateTime at = row.value(t).toDateTime();
                          calc[1] = at.isValid() ? at.toString(QStringLiteral("H:mm")) : QString();
                          const QVariant amount = row.value(d.fieldIndex(QStringLiteral("AMOUNT")));
                          const QDate day = row.value(d.fieldIndex(QStringLiteral("THE_DAY"))).toDate();
                          calc[2] = amount.isNull() ? QVariant()
                                    : g_levaDaysAsKept ? amount
                                                       : QVariant(AmountInShopCurrency(amount.toDouble(), day));
                      });
    ds->beforePost = [&dm](TDataSet& d) {
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), dm.NextCounterValue(12));
        // the operator on duty, whose name the register shows
        if (d.field(QStringLiteral("USER_ID")).isNull()) d.setField(QStringLiteral("USER_ID"), dm.CurrentWorker());
    };
    return ds;
}

bool ParseAmount(const QString& text, double* out, bool allowZero)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    // whole stotinki only: a third decimal would be money the desk cannot hold
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,10}(\\.[0-9]{0,2})?$"));
    double v = 0;
    if (!shape.match(t).hasMatch() || !ParseNumber(t, &v) || !std::isfinite(v) || v < 0 || (v == 0 && !allowZero)) return false;
    *out = v;
    return true;
}

} // namespace CashBook

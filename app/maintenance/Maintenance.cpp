#include "Maintenance.h"
#include "data/DM.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Maintenance {

namespace {

// Deletes the contracts chosen by a condition on CONTRACTS (alias C) together
// with every row that belongs to them; the parameters are those of the condition.
int deleteContracts(Tdm& dm, const QString& where, const SqlArgs& args)
{
    const QString ids = QStringLiteral("select C.ID from CONTRACTS C where ") + where;
    // children first: the condition still sees their contracts
    dm.ExecSQL(QStringLiteral("delete from CONTRACT_PAYMENTS where CONTRACT_ID in (%1)").arg(ids), args);
    dm.ExecSQL(QStringLiteral("delete from CONTRACT_ADDONS where CONTRACT_ID in (%1)").arg(ids), args);
    dm.ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID in (%1)").arg(ids), args);
    dm.ExecSQL(QStringLiteral("delete from PHOTOS where ACT_ID in (%1)").arg(ids), args);
    dm.ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID in (%1)").arg(ids), args);
    return dm.ExecSQL(QStringLiteral("delete from CONTRACTS C where ") + where, args);
}

const QString kNoGoods = QStringLiteral("not exists (select 1 from OBTAINED_GOODS G where G.CONTRACT_ID = C.ID)");

int closeOut(Tdm& dm, const QDate& d, bool toYear)
{
    const SqlArgs day{{QStringLiteral("D"), d}};
    int deleted = 0;
    TUnitOfWork unit(dm.IBTransaction);
    dm.ExecSQL(QStringLiteral("delete from CASH where THE_DAY < :D"), day);
    // a shift on a day before d is one before d's midnight
    dm.ExecSQL(QStringLiteral("delete from WORK_SHIFTS where SHIFT_TIME < :T"), {{QStringLiteral("T"), QDateTime(d, QTime(0, 0))}});
    if (toYear)
        dm.ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where SOLD_PRICE > 0 and SOLD_DATE < :D"), day);
    else
        dm.ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where SOLD_PRICE > 0"));
    if (toYear) {
        deleted += deleteContracts(dm,
                                   QStringLiteral("C.STATUS = 3 and C.CONTRACT_CASHOUT_DATE < :D "
                                                  "and (C.PAID_BEFORE_TERM_DATE is null or C.PAID_BEFORE_TERM_DATE < :D) "
                                                  "and (C.CONTRACT_PAY_DATE is null or C.CONTRACT_PAY_DATE < :D)"),
                                   day);
        deleted += deleteContracts(dm, QStringLiteral("C.STATUS = 4 and C.CONTRACT_CASHOUT_DATE < :D and ") + kNoGoods, day);
    } else {
        deleted += deleteContracts(dm, QStringLiteral("C.STATUS > 2 and ") + kNoGoods, {});
    }
    unit.commit();
    return deleted;
}

} // namespace

void EmptyDatabase(Tdm& dm, const QDate& today)
{
    {
        TUnitOfWork unit(dm.IBTransaction);
        deleteContracts(dm, QStringLiteral("1 = 1"), {});
        // credits belong to the clients that go, and share the contracts' keys
        for (const char* t : {"CREDIT_RETURNS", "CREDIT_LOANS", "CREDIT_ITEMS", "CREDITS"})
            dm.ExecSQL(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        for (const char* t : {"BANK_ACCOUNTS", "BRANCHES", "BRANCH_DATA", "BRANDS", "CASH", "CLIENTS", "CONTACTINFO",
                              "CONTRACTS", "CONTRACT_PAYMENTS", "GOODS_TEMPLATES", "INVOICE_DETAILS", "INVOICES", "MRU_ITEMS",
                              "OBTAINED_GOODS", "START_CASH"})
            dm.ExecSQL(QStringLiteral("delete from %1").arg(QLatin1String(t)));   // names from this list only
        dm.ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH) values (:D, 0)"), {{QStringLiteral("D"), today}});
        dm.ExecSQL(QStringLiteral("delete from START_CASH2"));
        dm.ExecSQL(QStringLiteral("delete from WORKERS where ID > 0"));
        for (const char* t : {"WORK_SHIFTS", "REPORT_CLAUSES", "TAXES"})
            dm.ExecSQL(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        unit.commit();
    }
    // the lookups and counters start again from what is left
    dm.Disconnect();
    dm.ApplyConnectionParams();
    dm.Connect();
}

int CloseOutToToday(Tdm& dm, const QDate& today)
{
    return closeOut(dm, today, false);
}

int CloseOutToYear(Tdm& dm, const QDate& today)
{
    return closeOut(dm, QDate(today.year(), 1, 1), true);
}

void RenumberContracts(Tdm& dm, int fromNo)
{
    TUnitOfWork unit(dm.IBTransaction);
    dm.RenumberContracts(fromNo);
    // the counter of contract numbers follows, or the next contract would skip the old numbers
    dm.ExecSQL(QStringLiteral("update COUNTERS set VAL = (select coalesce(max(CONTRACT_NO), 0) from CONTRACTS) where ID = :ID"),
               {{QStringLiteral("ID"), Tdm::kContractNoCounter}});
    unit.commit();
}

bool IsWritingStatement(const QString& sql)
{
    QString s = sql;
    // comments say nothing of what the statement does
    s.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    s.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    s = s.trimmed();
    static const QRegularExpression firstWord(QStringLiteral("^\\(*\\s*([A-Za-z]+)"));
    const QRegularExpressionMatch m = firstWord.match(s);
    if (!m.hasMatch()) return !s.isEmpty();
    const QString w = m.captured(1).toUpper();
    return w != QLatin1String("SELECT") && w != QLatin1String("WITH");
}

} // namespace Maintenance

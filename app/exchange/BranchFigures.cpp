#include "BranchExchange.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "ErrorLog.h"
#include "SecretBox.h"
#include "data/MoneyJournal.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "ExchangeFields.h"

#include <cmath>

// The figures of a branch at the head office, and the head office's side of
// the branches' keys.

namespace Exchange {

using namespace detail;

// ---- figures -----------------------------------------------------------------

double BranchEndOfDayCash(TBaseDM& dm, const QDate& day, int code)
{
    return dm.SelectValue(QStringLiteral("select THE_CASH from GET_END_OF_THE_DAY_CASH2(:D, :B)"),
                          {{QStringLiteral("D"), day}, {QStringLiteral("B"), code}})
        .toDouble();
}

TBranchFigures BranchFigures(TBaseDM& dm, int code)
{
    TBranchFigures f;
    const QVariantList all = dm.SelectValues(
        QStringLiteral("select count(*), sum(iif(STATUS = 2, 1, 0)), sum(iif(STATUS = 2, ACTIVE_AMOUNT, 0)) "
                       "from CONTRACTS where BRANCH_ID = :B"),
        {{QStringLiteral("B"), code}});
    f.contracts = all.value(0).toInt();
    f.activeContracts = all.value(1).toInt();
    f.activePrincipal = all.value(2).toDouble();
    f.lastDay = dm.SelectValue(QStringLiteral("select max(THE_DAY) from START_CASH2 where BRANCH_ID = :B"),
                               {{QStringLiteral("B"), code}})
                    .toDate();
    if (f.lastDay.isValid()) f.endOfLastDay = BranchEndOfDayCash(dm, f.lastDay, code);
    return f;
}

TBranchFigures ImportedBranchFigures(TBaseDM& dm, const TBranchImport& imp)
{
    TBranchFigures f = BranchFigures(dm, imp.Code());
    // the branch's own end-of-day cash when its file tells it: a file of an
    // older branch carries no credits, so the head office cannot work it out whole
    const QDate day = ParseDate(imp.Info(QStringLiteral("last_day")).trimmed());
    bool ok = false;
    const double cash = imp.Info(QStringLiteral("last_day_cash")).trimmed().toDouble(&ok);
    if (day.isValid() && ok && std::isfinite(cash)) {
        f.lastDay = day;
        f.endOfLastDay = cash;
    }
    return f;
}

QString FiguresText(const TBranchFigures& f)
{
    QString s = QStringLiteral("Договори: %1 (активни: %2)\nАктивна главница: %3")
                    .arg(f.contracts)
                    .arg(f.activeContracts)
                    .arg(MoneyWithSymbol(f.activePrincipal));
    if (f.lastDay.isValid())
        s += QStringLiteral("\nКаса в края на %1: %2").arg(FormatDate(f.lastDay), MoneyWithSymbol(f.endOfLastDay));
    return s;
}

// ---- branch keys at the head office ------------------------------------------

void EnsureBranchColumns(TBaseDM& dm)
{
    auto has = [&](const char* column) {
        return dm.RowExists(QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'BRANCHES' "
                                           "and RDB$FIELD_NAME = :F"),
                            {{QStringLiteral("F"), QString::fromLatin1(column)}});
    };
    if (!has("EXCH_KEY")) dm.ExecSQL(QStringLiteral("alter table BRANCHES add EXCH_KEY varchar(200)"));
    if (!has("LAST_EXPORT_TIME")) dm.ExecSQL(QStringLiteral("alter table BRANCHES add LAST_EXPORT_TIME timestamp"));
}

void SetBranchKey(TBaseDM& dm, int branchId, const QString& key)
{
    if (key.size() < kMinKeyLength)
        fail(QStringLiteral("Ключът трябва да е поне %1 знака!").arg(kMinKeyLength));
    const auto sealed = SecretBox::protect(key);
    if (!sealed) fail(QStringLiteral("Ключът не може да бъде съхранен защитено (вижте съобщението за файла с ключа)!"));
    dm.ExecSQL(QStringLiteral("update BRANCHES set EXCH_KEY = :K where ID = :ID"),
               {{QStringLiteral("K"), *sealed}, {QStringLiteral("ID"), branchId}});
}

bool BranchHasKey(TBaseDM& dm, int branchId)
{
    return !dm.SelectValue(QStringLiteral("select EXCH_KEY from BRANCHES where ID = :ID"), {{QStringLiteral("ID"), branchId}})
                .toString()
                .isEmpty();
}

bool CheckImportCurrency(const QHash<QString, QString>& info, QString* message)
{
    // files made before the euro carry no currency: they are in leva
    bool ok = false;
    int branch = info.value(QStringLiteral("currency")).trimmed().toInt(&ok);
    if (!ok) branch = CURRENCY_LEVA;
    if (branch != CURRENCY_EURO) branch = CURRENCY_LEVA;
    const int own = ShopCurrency();
    if (branch == own) return true;
    if (message)
        *message = QStringLiteral("Обектът води сметките си в %1, а централата - в %2. Обменът на данни е възможен, "
                                  "след като и двете преминат към една и съща валута.")
                       .arg(CurrencyWordOf(branch), CurrencyWordOf(own));
    return false;
}
} // namespace Exchange

#include "data/MoneyJournal.h"

#include "data/DM.h"
#include "db/FbError.h"
#include "db/FbStatement.h"

#include "ErrorLog.h"

#include <QStringList>
#include <QSysInfo>
#include <QTimer>

#include <sodium.h>

#include <cstdio>
#include <optional>

namespace MoneyJournal {

namespace {

// Every column of an entry, in the order the seal reads them. A new column
// of MONEY_JOURNAL goes at the end here, or the seals made before it no
// longer agree.
const char* const kColumns[] = {
    "ID", "ENTRY_TIME", "TRANS_NO", "WORKSTATION", "DB_USER", "USER_ID", "USER_NAME", "WORKER_ID", "KIND",
    "ENTRY_TYPE", "REVERSES_ID", "SRC", "SRC_ID", "DOC_NO", "CONTRACT_ID", "CONTRACT_NO", "CREDIT_ID", "GOOD_ID",
    "BRANCH_ID", "MOVE_DATE", "AMOUNT", "CURRENCY", "BEFORE_TEXT", "AFTER_TEXT",
};

// The entry as one text made by the database itself (its own conversions of
// numbers and times), so that the seal never depends on how the client reads
// a double or a timestamp. NULL and an empty text differ.
QString canonicalExpression(const QString& alias)
{
    QStringList parts;
    for (const char* c : kColumns) {
        const QString col = alias + u'.' + QLatin1String(c);
        parts << QStringLiteral("IIF(%1 IS NULL, '-', '=' || CAST(%1 AS VARCHAR(400)))").arg(col);
    }
    return parts.join(QStringLiteral(" || '|' || "));
}

QString sealHashOf(const QString& previous, qint64 sealNo, const QString& canonical)
{
    const QByteArray text = (previous + u'\n' + QString::number(sealNo) + u'\n' + canonical).toUtf8();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

constexpr int kSealBatch = 250;
// while the program runs: one batch a round, so that the event loop (and an
// end the operator asked for) never waits long behind a backlog (a demo
// shop, an import) sealed a batch at a time
constexpr int kSealIntervalMs = 2000;
constexpr int kSealBacklogIntervalMs = 50;

} // namespace

QString SealHash(const QString& previous, qint64 sealNo, const QString& entryText) { return sealHashOf(previous, sealNo, entryText); }

QString KindName(int kind)
{
    switch (kind) {
    case kLoanPaidOut: return QStringLiteral("Изплатен заем");
    case kAdditionalLoan: return QStringLiteral("Допълнителен заем");
    case kContractPayment: return QStringLiteral("Плащане по договор");
    case kRedemption: return QStringLiteral("Откупуване / удължаване");
    case kCreditLoan: return QStringLiteral("Изплатен кредит");
    case kCreditReturn: return QStringLiteral("Погасяване на кредит");
    case kSale: return QStringLiteral("Продажба на стока");
    case kDeposit: return QStringLiteral("Внасяне в касата");
    case kWithdrawal: return QStringLiteral("Изнасяне от касата");
    case kExpense: return QStringLiteral("Разход");
    case kEuroChange: return QStringLiteral("Преминаване към евро");
    case kDayClosed: return QStringLiteral("Приключване на деня");
    default: return {};
    }
}

QString DocumentName(int kind)
{
    switch (kind) {
    case kLoanPaidOut:
    case kAdditionalLoan:
    case kWithdrawal:
    case kExpense:
    case kCreditLoan: return QStringLiteral("РКО");
    case kContractPayment:
    case kRedemption:
    case kDeposit:
    case kCreditReturn: return QStringLiteral("ПКО");
    case kSale: return QStringLiteral("Бележка");
    default: return {};
    }
}

void SetSessionContext(Tdm& dm)
{
    if (!dm.Connected()) return;
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty()) host = QStringLiteral("?");
    const int worker = dm.CurrentWorker();
    FbStatement st(dm.IBTransaction);
    st.prepare(QStringLiteral(
        "select rdb$set_context('USER_SESSION', 'KORVINA_HOST', cast(:H as varchar(80))), "
        "rdb$set_context('USER_SESSION', 'KORVINA_USER', cast(:U as varchar(80))), "
        "rdb$set_context('USER_SESSION', 'KORVINA_USER_ID', cast(:UID as varchar(20))), "
        "rdb$set_context('USER_SESSION', 'KORVINA_WORKER_ID', cast(:W as varchar(20))) from rdb$database"));
    st.setParam(QStringLiteral("H"), host.left(80));
    st.setParam(QStringLiteral("U"), dm.UserName.left(80));
    st.setParam(QStringLiteral("UID"), QString::number(dm.UserId));
    st.setParam(QStringLiteral("W"), worker > 0 ? QVariant(QString::number(worker)) : QVariant());
    st.execute();
    st.fetch();
    st.close();
}

int Seal(TBaseDM& dm, int maxBatches)
{
    int total = 0;
    // each batch starts after the last entry sealed before it: the pending
    // rows deleted by the batches before lie at the head of the key's index
    // until they are collected, and walking over them again every batch made
    // a long backlog (a demo shop's, an updated shop's) quadratic; an entry
    // committed meanwhile below that key waits for the next call
    std::optional<qint64> after;
    for (int batch = 0; maxBatches <= 0 || batch < maxBatches; ++batch) {
        int sealedNow = 0;
        qint64 last = 0;
        dm.RunShortTransaction(
            [&](FbTransaction& tra) {
                sealedNow = 0;
                QList<std::pair<qint64, QString>> waiting;
                {
                    FbStatement st(tra);
                    st.prepare(QStringLiteral("select first %1 j.ID, %2 from MONEY_JOURNAL_PENDING p "
                                              "join MONEY_JOURNAL j on j.ID = p.ENTRY_ID %3order by p.ENTRY_ID")
                                   .arg(kSealBatch)
                                   .arg(canonicalExpression(QStringLiteral("j")),
                                        after ? QStringLiteral("where p.ENTRY_ID > :AFTER ") : QString()));
                    if (after) st.setParam(QStringLiteral("AFTER"), *after);
                    st.execute();
                    while (st.fetch()) waiting << std::pair{st.value(0).toLongLong(), st.value(1).toString()};
                }
                if (waiting.isEmpty()) return;
                qint64 sealNo = 0;
                QString previous;
                {
                    FbStatement st(tra);
                    st.prepare(QStringLiteral("select first 1 SEAL_NO, HASH from MONEY_JOURNAL_SEALS order by SEAL_NO desc"));
                    st.execute();
                    if (st.fetch()) {
                        sealNo = st.value(0).toLongLong();
                        previous = st.value(1).toString();
                    }
                }
                FbStatement ins(tra);
                ins.prepare(QStringLiteral("insert into MONEY_JOURNAL_SEALS (SEAL_NO, ENTRY_ID, SEAL_TIME, HASH) "
                                           "values (:NO, :ID, current_timestamp, :H)"));
                FbStatement del(tra);
                del.prepare(QStringLiteral("delete from MONEY_JOURNAL_PENDING where ENTRY_ID = :ID"));
                for (const auto& [id, canonical] : waiting) {
                    ++sealNo;
                    previous = SealHash(previous, sealNo, canonical);
                    ins.setParam(QStringLiteral("NO"), sealNo);
                    ins.setParam(QStringLiteral("ID"), id);
                    ins.setParam(QStringLiteral("H"), previous);
                    ins.execute();
                    del.setParam(QStringLiteral("ID"), id);
                    del.execute();
                }
                sealedNow = int(waiting.size());
                last = waiting.back().first;
            },
            true);
        if (sealedNow > 0) after = last;
        total += sealedNow;
        if (sealedNow < kSealBatch) return total;
    }
    return total;
}

TCheck Verify(TBaseDM& dm)
{
    Seal(dm);
    TCheck r;
    dm.RunShortTransaction([&](FbTransaction& tra) {
        r = TCheck{};
        // the first entry neither sealed nor waiting for its seal: it lost its place outside the program
        const auto looseEntry = [&tra]() -> qint64 {
            FbStatement st(tra);
            st.prepare(QStringLiteral("select first 1 j.ID from MONEY_JOURNAL j where not exists "
                                      "(select 1 from MONEY_JOURNAL_SEALS s where s.ENTRY_ID = j.ID) and not exists "
                                      "(select 1 from MONEY_JOURNAL_PENDING p where p.ENTRY_ID = j.ID) order by j.ID"));
            st.execute();
            return st.fetch() ? st.value(0).toLongLong() : 0;
        };
        {
            FbStatement st(tra);
            st.prepare(QStringLiteral("select count(*) from MONEY_JOURNAL"));
            st.execute();
            if (st.fetch()) r.entries = st.value(0).toLongLong();
        }
        FbStatement st(tra);
        st.prepare(QStringLiteral("select s.SEAL_NO, s.ENTRY_ID, s.HASH, j.ID, %1 from MONEY_JOURNAL_SEALS s "
                                  "left join MONEY_JOURNAL j on j.ID = s.ENTRY_ID order by s.SEAL_NO")
                       .arg(canonicalExpression(QStringLiteral("j"))));
        st.execute();
        QString previous;
        qint64 expected = 1, lastEntry = 0;
        while (st.fetch()) {
            const qint64 sealNo = st.value(0).toLongLong();
            const qint64 entryId = st.value(1).toLongLong();
            if (sealNo != expected) {
                r.whole = false;
                // the entry whose seal was taken away, when the entry itself is still there
                if (const qint64 loose = looseEntry(); loose > 0) {
                    r.firstBadEntry = loose;
                    r.message = QStringLiteral("Запис № %1 е изваден от веригата на журнала.").arg(loose);
                } else {
                    r.firstBadEntry = lastEntry + 1;
                    r.message = QStringLiteral("Веригата е прекъсната след запис № %1: липсват запечатани записи.").arg(lastEntry);
                }
                return;
            }
            if (st.value(3).isNull()) {
                r.whole = false;
                r.firstBadEntry = entryId;
                r.message = QStringLiteral("Запис № %1 е премахнат от журнала.").arg(entryId);
                return;
            }
            const QString hash = SealHash(previous, sealNo, st.value(4).toString());
            if (hash != st.value(2).toString()) {
                r.whole = false;
                r.firstBadEntry = entryId;
                r.message = QStringLiteral("Запис № %1 е променян след запечатването.").arg(entryId);
                return;
            }
            previous = hash;
            lastEntry = entryId;
            ++expected;
            ++r.sealed;
        }
        if (const qint64 loose = looseEntry(); loose > 0) {
            r.whole = false;
            r.firstBadEntry = loose;
            r.message = QStringLiteral("Запис № %1 е изваден от веригата на журнала.").arg(loose);
            return;
        }
        r.message = QStringLiteral("Журналът на паричните операции е цял: %1 записа, %2 запечатани.")
                        .arg(r.entries)
                        .arg(r.sealed);
    });
    return r;
}

void StartSealing(Tdm& dm)
{
    auto* timer = dm.findChild<QTimer*>(QStringLiteral("MoneyJournalSealTimer"), Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(&dm);
        timer->setObjectName(QStringLiteral("MoneyJournalSealTimer"));
        timer->setInterval(kSealIntervalMs);
        QObject::connect(timer, &QTimer::timeout, &dm, [&dm] {
            if (!dm.Connected()) return;
            int sealed = 0;
            try {
                sealed = Seal(dm, 1);
            } catch (const FbError& e) {
                // the entries stay waiting; the next round seals them
                ErrorLog::Append(QStringLiteral("Запечатване на журнала: ") + e.message());
            }
            if (auto* t = dm.findChild<QTimer*>(QStringLiteral("MoneyJournalSealTimer"), Qt::FindDirectChildrenOnly))
                t->setInterval(sealed >= kSealBatch ? kSealBacklogIntervalMs : kSealIntervalMs);
        });
    }
    timer->start();
}

int RunVerifyCommand(TBaseDM& dm)
{
    try {
        const TCheck c = Verify(dm);
        std::fprintf(c.whole ? stdout : stderr, "%s\n", c.message.toUtf8().constData());
        return c.whole ? 0 : 1;
    } catch (const FbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 2;
    }
}

TDayClose DayClose(TBaseDM& dm, const QDate& day)
{
    TDayClose c;
    const QVariantList r = dm.SelectValues(
        QStringLiteral("select first 1 ID, ENTRY_TIME, USER_NAME from MONEY_JOURNAL where MOVE_DATE = :D and KIND = :K "
                       "and BRANCH_ID is null order by ID"),
        {{QStringLiteral("D"), day}, {QStringLiteral("K"), int(kDayClosed)}});
    if (r.isEmpty()) return c;
    c.entryId = r.value(0).toLongLong();
    c.time = r.value(1).toDateTime();
    c.userName = r.value(2).toString();
    return c;
}

bool CloseDay(TBaseDM& dm, const QDate& day)
{
    // what was committed before the close goes into the chain before it
    Seal(dm);
    bool written = false;
    dm.RunShortTransaction([&](FbTransaction& tra) {
        written = false;
        FbStatement has(tra);
        has.prepare(QStringLiteral("select first 1 1 from MONEY_JOURNAL where MOVE_DATE = :D and KIND = :K and BRANCH_ID is null"));
        has.setParam(QStringLiteral("D"), day);
        has.setParam(QStringLiteral("K"), int(kDayClosed));
        has.execute();
        if (has.fetch()) return;
        has.close();
        // the day's movement as the journal had it at the close
        FbStatement sum(tra);
        sum.prepare(QStringLiteral("select cast(coalesce(sum(AMOUNT), 0) as numeric(18, 2)) from MONEY_JOURNAL "
                                   "where MOVE_DATE = :D and BRANCH_ID is null"));
        sum.setParam(QStringLiteral("D"), day);
        sum.execute();
        const double moved = sum.fetch() ? sum.value(0).toDouble() : 0.0;
        sum.close();
        FbStatement ins(tra);
        ins.prepare(QStringLiteral("select NEW_ID from MJ_INSERT(:K, 1, null, :SRC, :SRC_ID, null, null, null, null, null, null, "
                                   ":D, 0, null, :T)"));
        ins.setParam(QStringLiteral("T"), QStringLiteral("приключен с дневния отчет; движение за деня: ")
                                              + QString::number(moved, 'f', 2));
        ins.setParam(QStringLiteral("K"), int(kDayClosed));
        ins.setParam(QStringLiteral("SRC"), kDayCloseSource);
        ins.setParam(QStringLiteral("SRC_ID"), day.year() * 10000 + day.month() * 100 + day.day());
        ins.setParam(QStringLiteral("D"), day);
        ins.execute();
        written = ins.fetch();
        ins.close();
    });
    if (written) Seal(dm);
    return written;
}

void ReadSealedChain(FbTransaction& tra, const std::function<void(qint64, const QString&, const QString&)>& fn)
{
    // The text's declared length is some 10 000 characters (24 columns of up
    // to 400), its longest real one about 1 300 (the two texts of 400, three
    // names, numbers and moments): the narrower declaration is the same text
    // and a third less time per entry in the branch file's export.
    FbStatement st(tra);
    st.prepare(QStringLiteral("select s.SEAL_NO, s.HASH, cast(%1 as varchar(2000)) from MONEY_JOURNAL_SEALS s "
                              "join MONEY_JOURNAL j on j.ID = s.ENTRY_ID order by s.SEAL_NO")
                   .arg(canonicalExpression(QStringLiteral("j"))));
    st.execute();
    while (st.fetch()) fn(st.value(0).toLongLong(), st.value(1).toString(), st.value(2).toString());
    st.close();
}

double DayTotal(TBaseDM& dm, const QDate& day, const QVariant& branchId)
{
    return dm.SelectValue(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MONEY_JOURNAL where MOVE_DATE = :D "
                                         "and ((cast(:B as integer) is null and BRANCH_ID is null) or BRANCH_ID = :B)"),
                          {{QStringLiteral("D"), day}, {QStringLiteral("B"), branchId}})
        .toDouble();
}

} // namespace MoneyJournal

#include "BranchExchange.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "ErrorLog.h"
#include "SecretBox.h"
#include "data/MoneyJournal.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "ImportTables.h"
#include "XmlIn.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <ibase.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The import of a branch file at the head office.

namespace Exchange {

using namespace detail;

qint64 MaxDataBytes = kDefaultMaxDataBytes;
qint64 MinFreeTempBytes = kDefaultMinFreeTempBytes;

namespace {

// a file of a branch the head office does not know (by its code)
QString notRegistered(int code)
{
    return QStringLiteral("Обект с код %1 не е регистриран в централата!\r\n"
                          "Добавете обекта с код %1 в списъка \"Обекти\" и опитайте отново.\r\nНищо не е внесено.")
        .arg(code);
}
const QString kNoBranch = QStringLiteral(
    "Обекта за който се прави импорт не съществува!\r\nМоля, добавете го и опитайте отново!");

} // namespace

struct TBranchImport::Impl : ImportTables {
    QString path;   // the archive, unpacked only once its signature holds
    QTemporaryFile data{QDir::tempPath() + QStringLiteral("/korvina_import_XXXXXX.xml")};
    QHash<QByteArray, int> workers, clients, contracts;
    QHash<QByteArray, int> credits, creditLoans;   // the sender's keys of credits and their loans
    QHash<QByteArray, int> brands;
    QHash<QByteArray, QVariant> buyers;
    struct Block { qint64 next = 1, last = 0; int size = 64; };
    QHash<int, Block> keys;
    qint64 journalSeals = -1;   // the seals of the branch's journal checked in the file; -1: no journal in it
};

TBranchImport::TBranchImport(TBaseDM& dm) : m_dm(dm), d(std::make_unique<Impl>()) {}
TBranchImport::~TBranchImport() = default;

qint64 TBranchImport::JournalSeals() const { return d->journalSeals; }

bool TBranchImport::refuse(const QString& message)
{
    m_message = message;
    return false;
}

QString TBranchImport::ConfirmText() const
{
    const QString head = QStringLiteral("Данни от обект %1 \"%2\", експорт от %3.\r\n").arg(m_code).arg(m_branchName, ExportTimeText());
    QString what;
    if (m_lastExport.isValid() && m_exportTime == m_lastExport)
        what = QStringLiteral("Този експорт вече е внесен (експортът от %1). Внасянето му отново записва същите данни.\r\n")
                   .arg(ExportTimeText());
    else if (m_hadImport)
        what = QStringLiteral("Данните от предишния импорт на обекта ще бъдат заменени с тези от файла.\r\n");
    else
        what = QStringLiteral("Това е първият импорт на данни от обекта.\r\n");
    const QString journal =
        d->journalSeals < 0
            ? QStringLiteral("Файлът не носи журнал на паричните операции (обект с по-стара версия на програмата).\r\n")
            : QStringLiteral("Журналът на паричните операции на обекта е цял: %1 запечатани записа.\r\n").arg(d->journalSeals);
    return head + what + journal + QStringLiteral("Желаете ли да продължите?");
}

namespace {

// What an unsigned or forged file may cost before its signature is known:
// "info" is read from this much of the start of data.xml, and the rest is
// only streamed through the HMAC, never held or written.
constexpr qint64 kInfoBytes = 1 << 20;

QString tooBigText()
{
    return QStringLiteral("Данните във файла са по-големи от допустимите %1!").arg(TBaseDM::FileSizeText(MaxDataBytes));
}

// The free room left beside the unpacked copy, looked at every few
// megabytes written: the disk may also hold the database.
void checkTempRoom(qint64 written, qint64& nextCheck)
{
    if (written < nextCheck) return;
    nextCheck = written + (qint64(64) << 20);
    QStorageInfo disk(QDir::tempPath());
    disk.refresh();
    if (disk.isValid() && disk.bytesAvailable() < MinFreeTempBytes)
        fail(QStringLiteral("Няма достатъчно място на диска за данните от файла (в %1 трябва да останат поне %2 свободни)!\r\n"
                            "Нищо не е внесено.")
                 .arg(QDir::toNativeSeparators(QDir::tempPath()), TBaseDM::FileSizeText(MinFreeTempBytes)));
}

// The archive's only entry, opened for reading; closes both at the end of scope.
struct EntryReader {
    zip_t* z = nullptr;
    zip_file_t* f = nullptr;
    explicit EntryReader(const QString& path)
    {
        int err = 0;
        z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (z) f = zip_fopen_index(z, 0, 0);
    }
    ~EntryReader()
    {
        if (f) zip_fclose(f);
        if (z) zip_discard(z);
    }
    bool ok() const { return f != nullptr; }
    // Up to n bytes; 0 at the end; fails on a broken stream.
    qint64 read(char* buf, qint64 n)
    {
        const zip_int64_t got = zip_fread(f, buf, zip_uint64_t(n));
        if (got < 0) fail(kReadFileError);
        return got;
    }
};

// data.xml streamed through the HMAC under key, and into `to` when given;
// the bytes are counted as they come (the size in the directory is the
// sender's word, not a limit). Returns the MAC.
QByteArray unpackEntry(const QString& path, const QByteArray& key, QIODevice* to)
{
    EntryReader in(path);
    if (!in.ok()) fail(kReadFileError);
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 total = 0, nextRoomCheck = 0;
    while (const qint64 got = in.read(buf.data(), buf.size())) {
        total += got;
        if (total > MaxDataBytes) fail(tooBigText());
        crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(buf.constData()), quint64(got));
        if (to) checkTempRoom(total, nextRoomCheck);
        if (to && to->write(buf.constData(), got) != got) fail(kReadFileError);
    }
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

// The branch's money journal in the unpacked file, checked seal by seal as
// the branch's own check does: the numbers from 1 without a gap, each hash
// made again from the one before and the entry's text. Empty when the chain
// is whole or the file carries no journal (a branch of an older program);
// otherwise what is wrong, for the operator.
QString checkFileJournal(QIODevice& data, qint64* seals)
{
    *seals = -1;
    if (!data.seek(0)) fail(kReadFileError);
    TXmlIn r(&data);
    if (!r.readNextStartElement() || r.name() != "dataroot") fail(kReadDataError);
    if (!r.readNextStartElement()) return {};
    if (r.name() == "info") {
        r.skipCurrentElement();
        if (!r.readNextStartElement()) return {};
    }
    if (r.name() != "money_journal") return {};
    *seals = 0;
    std::string text;
    QString previous;
    qint64 expected = 1;
    while (r.readNextStartElement()) {
        if (r.name() != "seal") {
            r.skipCurrentElement();
            continue;
        }
        qint64 sealNo = 0;
        QString hash, entry;
        bool hasEntry = false;
        while (r.readNextStartElement()) {
            const std::string_view name = r.name();
            const std::string key(name);
            r.readElementText(&text);
            if (key == "SEAL_NO") {
                if (!fastInt(trimmedAscii(text), &sealNo)) sealNo = -1;
            } else if (key == "HASH") {
                hash = QString::fromLatin1(text.data(), qsizetype(text.size())).trimmed();
            } else if (key == "ENTRY") {
                entry = r.decode(text);
                hasEntry = true;
            } else if (key == "ENTRY_HEX") {
                entry = QString::fromUtf8(QByteArray::fromHex(QByteArray(text.data(), qsizetype(text.size()))));
                hasEntry = true;
            }
        }
        // the entry's key is the first column of its text ("=123|...")
        const QString entryNo = entry.startsWith(u'=') ? entry.mid(1, entry.indexOf(u'|') - 1) : QString();
        if (sealNo != expected)
            return QStringLiteral("печатите не вървят поред (след печат № %1 идва %2).").arg(expected - 1).arg(sealNo);
        if (!hasEntry || MoneyJournal::SealHash(previous, sealNo, entry) != hash)
            return QStringLiteral("запис № %1 (печат № %2) е променян след запечатването.")
                .arg(entryNo.isEmpty() ? QStringLiteral("?") : entryNo)
                .arg(sealNo);
        previous = hash;
        ++expected;
        ++*seals;
    }
    if (r.hasError()) fail(kReadDataError);
    return {};
}

bool sameMac(const QByteArray& a, const QByteArray& b)
{
    return a.size() == crypto_auth_hmacsha256_BYTES && b.size() == crypto_auth_hmacsha256_BYTES
        && crypto_verify_32(reinterpret_cast<const unsigned char*>(a.constData()),
                            reinterpret_cast<const unsigned char*>(b.constData())) == 0;
}

} // namespace

bool TBranchImport::Open(const QString& path)
{
    m_message.clear();
    try {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!z) return refuse(kReadFileError);
        struct Closer { zip_t* z; ~Closer() { zip_discard(z); } } closer{z};
        const zip_int64_t n = zip_get_num_entries(z, 0);
        if (n <= 0) return refuse(kReadFileError);
        const char* name = zip_get_name(z, 0, ZIP_FL_ENC_GUESS);
        if (n != 1 || !name || QByteArray(name) != "data.xml")
            return refuse(QStringLiteral("Файлът не е експорт на обект: архивът трябва да съдържа само \"data.xml\"!"));
        zip_stat_t zs;
        zip_stat_init(&zs);
        if (zip_stat_index(z, 0, 0, &zs) != 0) return refuse(kReadFileError);
        if ((zs.valid & ZIP_STAT_SIZE) && zs.size > zip_uint64_t(MaxDataBytes)) return refuse(tooBigText());
        int clen = 0;
        const char* comment = zip_get_archive_comment(z, &clen, ZIP_FL_ENC_RAW);
        const QByteArray c = comment ? QByteArray(comment, clen) : QByteArray();
        if (c.startsWith(kHmacTag)) m_fileHmac = QByteArray::fromHex(c.mid(int(qstrlen(kHmacTag))));
        else m_fileHmac.clear();
        // no signature at all: nothing of the content is worth unpacking
        if (m_fileHmac.size() != crypto_auth_hmacsha256_BYTES)
            return refuse(QStringLiteral("Файлът не е подписан с ключа на обект!\r\nНищо не е внесено."));
        d->path = path;

        // "info" only, from the start of data.xml: which branch, when
        QByteArray head(int(kInfoBytes), Qt::Uninitialized);
        qint64 held = 0;
        {
            EntryReader in(path);
            if (!in.ok()) return refuse(kReadFileError);
            while (held < kInfoBytes) {
                const qint64 got = in.read(head.data() + held, kInfoBytes - held);
                if (got == 0) break;
                held += got;
            }
        }
        head.truncate(int(held));
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        TXmlIn r(&buffer);
        m_info.clear();
        if (!r.readNextStartElement() || r.name() != "dataroot" || !r.readNextStartElement() || r.name() != "info")
            return refuse(kReadDataError);
        std::string text;
        while (r.readNextStartElement()) {
            const QString key = QString::fromUtf8(r.name().data(), qsizetype(r.name().size()));
            r.readElementText(&text);
            m_info.insert(key, r.decode(text));
        }
        if (r.hasError()) return refuse(kReadDataError);
    } catch (const TExchangeError& e) {
        return refuse(e.message);
    }
    if (!m_info.contains(QStringLiteral("OBEKT_ID")) && !m_info.contains(QStringLiteral("date"))) return refuse(kReadDataError);
    bool ok = false;
    m_code = m_info.value(QStringLiteral("OBEKT_ID"), QStringLiteral("0")).trimmed().toInt(&ok);
    if (!ok) m_code = 0;
    m_exportTime = parseMoment(m_info.value(QStringLiteral("date")), &ok);
    if (!ok) m_exportTime = {};
    return true;
}

bool TBranchImport::CheckImportSource()
{
    m_message.clear();
    EnsureBranchColumns(m_dm);
    const QVariantList row = m_dm.SelectValues(
        QStringLiteral("select first 1 ID, NAME, EXCH_KEY, LAST_EXPORT_TIME from BRANCHES where CODE = :C order by ID"),
        {{QStringLiteral("C"), QString::number(m_code)}});
    if (m_code <= 0)
        return refuse(QStringLiteral("Грешен код на Обект!\r\nФайлът не носи валиден код на обект (\"%1\"). Нищо не е внесено.")
                          .arg(m_info.value(QStringLiteral("OBEKT_ID")).trimmed()));
    if (row.isEmpty()) return refuse(notRegistered(m_code));
    if (!m_dm.RowExists(QStringLiteral("select 1 from BRANCHES where CODE_INT = :C"), {{QStringLiteral("C"), m_code}}))
        return refuse(kNoBranch);
    m_branchId = row.value(0).toInt();
    m_branchName = row.value(1).toString();
    const QString sealed = row.value(2).toString();
    const auto key = sealed.isEmpty() ? std::optional<QString>() : SecretBox::unprotect(sealed);
    if (!key || key->isEmpty())
        return refuse(QStringLiteral("За обект %1 \"%2\" няма въведен ключ в \"Обекти\" (или ключът не може да бъде прочетен "
                                     "на това работно място)!\r\nВъведете ключа на обекта и опитайте отново.")
                          .arg(m_code)
                          .arg(m_branchName));
    const QString forged = QStringLiteral("Файлът не е подписан с ключа на обект %1 \"%2\" или е променен по пътя!\r\n"
                                          "Нищо не е внесено.")
                               .arg(m_code)
                               .arg(m_branchName);
    try {
        // First the signature alone, streamed: a forged file costs no disk and
        // a buffer of memory. Then the copy the import reads, signed again, so
        // that what is imported is what was checked.
        const QByteArray k = keyBytes(*key);
        if (d->path.isEmpty() || !sameMac(unpackEntry(d->path, k, nullptr), m_fileHmac)) return refuse(forged);
        if (!d->data.open() || !d->data.resize(0)) return refuse(kReadFileError);
        const QByteArray again = unpackEntry(d->path, k, &d->data);
        if (!d->data.flush()) return refuse(kReadFileError);
        if (!sameMac(again, m_fileHmac)) return refuse(forged);
    } catch (const TExchangeError& e) {
        return refuse(e.message);
    }
    if (!m_exportTime.isValid()) return refuse(kReadDataError);
    try {
        if (const QString broken = checkFileJournal(d->data, &d->journalSeals); !broken.isEmpty())
            return refuse(QStringLiteral("Журналът на паричните операции във файла на обект %1 \"%2\" не е цял: %3\r\n"
                                         "Файлът не е внесен.")
                              .arg(m_code)
                              .arg(m_branchName, broken));
    } catch (const TExchangeError& e) {
        return refuse(e.message);
    }
    const QDateTime last = row.value(3).toDateTime();
    m_lastExport = last;
    m_hadImport = last.isValid()
                  || m_dm.RowExists(QStringLiteral("select 1 from CONTRACTS where BRANCH_ID = :B"), {{QStringLiteral("B"), m_code}})
                  || m_dm.RowExists(QStringLiteral("select 1 from CLIENTS where BRANCH_ID = :B"), {{QStringLiteral("B"), m_code}});
    if (last.isValid() && m_exportTime < last)
        return refuse(QStringLiteral("Файлът е от %1, а от обект %2 вече е внесен по-нов експорт (от %3)!\r\nНищо не е внесено.")
                          .arg(ExportTimeText())
                          .arg(m_code)
                          .arg(FormatDateTime(last)));
    QString currency;
    if (!CheckImportCurrency(m_info, &currency)) return refuse(currency);
    return true;
}

bool TBranchImport::Run()
{
    m_message.clear();
    m_rows = 0;
    FbTransaction& tra = m_dm.IBTransaction;
    try {
        TUnitOfWork unit(tra);
        auto exec = [&](const QString& sql, const QVariantList& values) {
            FbStatement st(tra);
            st.prepare(sql);
            for (int i = 0; i < values.size(); ++i) st.setParam(i, values[i]);
            st.execute();
            st.close();
        };
        // the branch's earlier import goes in the same unit as the new one
        const QString branchCredits = QStringLiteral(" where CREDIT_ID in (select ID from CREDITS where BRANCH_ID = ?)");
        for (const char* table : {"CREDIT_RETURNS", "CREDIT_LOANS", "CREDIT_ITEMS"})
            exec(QStringLiteral("delete from ") + QLatin1String(table) + branchCredits, {m_code});
        exec(QStringLiteral("delete from CREDITS where BRANCH_ID = ?"), {m_code});
        exec(QStringLiteral("delete from CONTRACT_ADDONS where CONTRACT_ID in (select ID from CONTRACTS where BRANCH_ID = ?)"),
             {m_code});
        exec(QStringLiteral("execute procedure IMPORT_CLEANUP(?)"), {QString::number(m_code)});
        bool ok = false;
        double interest = m_info.value(QStringLiteral("INTEREST"), QStringLiteral("0.0")).trimmed().toDouble(&ok);
        if (!ok) interest = 0;
        if (!std::isfinite(interest)) fail(QStringLiteral("Невалидно число в \"INTEREST\" на файла!"));
        {
            FbStatement st(tra);
            st.prepare(QStringLiteral("update BRANCH_DATA set MIN_CONTR_INTRS = ? where BRANCH_ID = ?"));
            st.setParam(0, interest);
            st.setParam(1, m_branchId);
            st.execute();
            const bool updated = st.rowsAffected() > 0;
            st.close();
            if (!updated)
                exec(QStringLiteral("insert into BRANCH_DATA (ID, BRANCH_ID, MIN_CONTR_INTRS) values (?, ?, ?)"),
                     {m_dm.NextCounterValue(111), m_branchId, interest});
        }
        if (!ImportContent()) return false;
        exec(QStringLiteral("update BRANCHES set LAST_EXPORT_TIME = ? where ID = ?"), {m_exportTime, m_branchId});
        // a file from before the day travelled leaves the day as it was known
        const bool hasSince = m_info.contains(QStringLiteral("euro_since"));
        const QDate since = ParseDate(m_info.value(QStringLiteral("euro_since")).trimmed());
        if (hasSince)
            m_dm.WriteConfig(QLatin1String(kBranchEuroSinceKeyPrefix) + QString::number(m_code),
                             since.isValid() ? FormatDate(since) : QString());
        unit.commit();
        if (hasSince) SetBranchEuroSince(m_code, since);
    } catch (const TExchangeError& e) {
        return refuse(e.message);
    }
    return true;
}

bool TBranchImport::ImportContent()
{
    FbTransaction& tra = m_dm.IBTransaction;
    Impl& I = *d;
    I.workers.clear();
    I.clients.clear();
    I.contracts.clear();
    I.credits.clear();
    I.creditLoans.clear();
    I.brands.clear();
    I.buyers.clear();
    PrepareImportTables(I, tra);


    // keys drawn from their counters in blocks on the counter transaction: a
    // block is committed at once, so no other workstation gets its keys
    auto drawKeys = [&](int counter, qint64 n) -> qint64 {   // the last of n keys
        qint64 last = 0;
        m_dm.RunShortTransaction([&](FbTransaction& t) {
            FbStatement up(t);
            up.prepare(QStringLiteral("update COUNTERS set VAL = coalesce(VAL, 0) + ? where ID = ?"));
            up.setParam(0, n);
            up.setParam(1, counter);
            up.execute();
            const bool had = up.rowsAffected() > 0;
            up.close();
            if (!had) {
                FbStatement ins(t);
                ins.prepare(QStringLiteral("insert into COUNTERS (ID, VAL) values (?, ?)"));
                ins.setParam(0, counter);
                ins.setParam(1, n);
                ins.execute();
                ins.close();
            }
            FbStatement sel(t);
            sel.prepare(QStringLiteral("select VAL from COUNTERS where ID = ?"));
            sel.setParam(0, counter);
            sel.execute();
            sel.fetch();
            last = sel.value(0).toLongLong();
            sel.close();
        });
        return last;
    };
    auto nextKey = [&](int counter) -> int {
        Impl::Block& b = I.keys[counter];
        if (b.next > b.last) {
            const int n = b.size;
            b.size = std::min(b.size * 2, 4096);
            b.last = drawKeys(counter, n);
            b.next = b.last - n + 1;
        }
        return int(b.next++);
    };

    // a brand by its name: looked up (or added) once per name
    auto brandId = [&](std::string_view text, const TXmlIn& r) -> QVariant {
        const QByteArray raw = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
        auto it = I.brands.constFind(raw);
        if (it != I.brands.constEnd()) return *it;
        const QString name = r.decode(text);
        I.brandFind->setParam(0, name);
        I.brandFind->execute();
        int id = 0;
        if (I.brandFind->fetch()) id = I.brandFind->value(0).toInt();
        I.brandFind->close();
        if (id == 0) {
            id = m_dm.NextCounterValue(101);
            I.brandAdd->setParam(0, id);
            I.brandAdd->setParam(1, name);
            I.brandAdd->execute();
            I.brandAdd->close();
        }
        I.brands.insert(QByteArray(text.data(), qsizetype(text.size())), id);
        return id;
    };

    // a buyer the head office already has keeps its key, so a second import
    // of the same file writes the same rows as the first
    auto buyerId = [&](std::string_view egn, const TXmlIn& r) -> QVariant {
        const QByteArray raw = QByteArray::fromRawData(egn.data(), qsizetype(egn.size()));
        auto it = I.buyers.constFind(raw);
        if (it != I.buyers.constEnd()) return *it;
        QVariant v;
        I.buyerFind->setParam(0, r.decode(egn));
        I.buyerFind->execute();
        if (I.buyerFind->fetch()) v = I.buyerFind->value(0);
        I.buyerFind->close();
        I.buyers.insert(QByteArray(egn.data(), qsizetype(egn.size())), v);
        return v;
    };

    auto mapped = [](const QHash<QByteArray, int>& map, std::string_view text) -> QVariant {
        return map.value(keyText(text), 0);
    };

    d->data.seek(0);
    TXmlIn r(&d->data);

    // which record of the file a refusal is about: its table and its key
    auto rowText = [&](const TableWriter& w, const Record& rec) {
        const QString id = rec.present(w.idSlot) ? r.decode(trimmedAscii(rec.text(w.idSlot))) : QString();
        return id.isEmpty() ? QStringLiteral("таблица %1, запис %2").arg(w.table).arg(m_rows + 1)
                            : QStringLiteral("таблица %1, запис с ID %2").arg(w.table, id.left(40));
    };
    // Inserts one record; returns its new key (0 for a table without one).
    auto write = [&](TableWriter& w, const Record& rec, int parent, int key = 0) -> int {
        int newKey = 0;
        try {
        for (int i = 0; i < w.columns.size(); ++i) {
            const ColumnRule& rule = w.rules[i];
            const int s = w.slot[size_t(i)];
            const bool present = rec.present(s);
            const std::string_view text = rec.text(s);
            QVariant v;
            switch (rule.rule) {
            case Rule::IfPresent:
                if (!text.empty()) v = FieldFromBytes(w.types[i], text, r, w.columns[i]);
                break;
            case Rule::AsText:
                if (!text.empty()) v = r.decode(text);
                break;
            case Rule::Default:
                v = present ? FieldFromBytes(w.types[i], text, r, w.columns[i]) : w.defaults[size_t(i)];
                break;
            case Rule::DefaultBlank:
            case Rule::DefaultMissingOrBlank:
                v = present && !isBlank(text, r) ? FieldFromBytes(w.types[i], text, r, w.columns[i]) : w.defaults[size_t(i)];
                break;
            case Rule::Worker: v = mapped(I.workers, present ? text : std::string_view("0")); break;
            case Rule::Client:
            case Rule::Contract: {
                const QByteArray def = rule.def.toLatin1();
                const std::string_view sender = present ? text : std::string_view(def.constData(), size_t(def.size()));
                v = mapped(rule.rule == Rule::Client ? I.clients : I.contracts, sender);
                // a good of a defaulted credit names the credit (one counter gives both keys)
                if (rule.rule == Rule::Contract && v.toInt() == 0) v = mapped(I.credits, sender);
                break;
            }
            case Rule::Credit: v = mapped(I.credits, text); break;
            case Rule::CreditLoan: v = mapped(I.creditLoans, text); break;
            case Rule::Brand:
                if (!text.empty()) v = brandId(text, r);
                break;
            case Rule::Buyer: {
                const std::string_view egn = rec.text(w.egnSlot);
                if (!egn.empty()) v = buyerId(egn, r);
                break;
            }
            case Rule::Code: v = m_code; break;
            case Rule::Key: newKey = key > 0 ? key : nextKey(w.counter); v = newKey; break;
            case Rule::Parent: v = parent; break;
            case Rule::Link: {
                // every contract of the file has its key before the first is written
                auto it = I.contracts.constFind(keyText(text));
                if (it != I.contracts.constEnd()) v = *it;
                break;
            }
            }
            w.st->setParam(i, v);
        }
        // the day the contract is paid up only where it has an end day
        if (&w == &I.wContract) {
            const std::string_view end = rec.text(w.endSlot);
            if (w.payIdx >= 0) {
                if (end.empty()) w.st->setParam(w.payIdx, QVariant());
                else if (!rec.present(w.payDateSlot) && w.endIdx >= 0)
                    w.st->setParam(w.payIdx, FieldFromBytes(w.types[w.endIdx], end, r, QStringLiteral("CONTRACT_END")));
            }
            if (w.activeIdx >= 0 && !rec.present(w.activeSlot))
                w.st->setParam(w.activeIdx, FieldFromBytes(ColType::Float,
                                                           rec.present(w.loanSlot) ? rec.text(w.loanSlot) : std::string_view("0"),
                                                           r, QStringLiteral("LOAN")));
        }
        w.st->execute();
        w.st->close();
        } catch (const TExchangeError& e) {
            fail(e.message + QStringLiteral("\r\nЗапис: ") + rowText(w, rec) + QStringLiteral(". Нищо не е внесено."));
        } catch (const FbError& e) {
            // the engine's words alone ("string right truncation", "Malformed
            // string") do not tell the operator what is wrong with the file
            QString lead = QStringLiteral("Запис от файла не може да бъде внесен (%1).").arg(rowText(w, rec));
            if (e.has(isc_string_truncation))
                lead += QStringLiteral(" Текст във файла е по-дълъг от допустимото за полето.");
            else if (e.has(isc_malformed_string) || e.has(isc_transliteration_failed))
                lead += QStringLiteral(" Текст във файла съдържа невалидни знаци (не е правилен UTF-8).");
            fail(lead + QStringLiteral("\r\nНищо не е внесено.\r\n") + e.message());
        }
        ++m_rows;
        if (OnRow) OnRow(m_rows);
        return newKey;
    };

    std::string text;
    // the leaf children of the current element, up to the first group
    // element named in groups (returned), or to its end (empty); without a
    // table the leaves are passed over
    auto readFields = [&](TXmlIn& in, Record* rec, const TableWriter* w,
                          std::initializer_list<std::string_view> groups) -> std::string_view {
        if (rec) rec->reset(w->slotCount);
        while (in.readNextStartElement()) {
            const std::string_view name = in.name();
            for (std::string_view g : groups)
                if (name == g) return g;
            if (rec) {
                auto it = w->slotOf.constFind(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
                if (it != w->slotOf.constEnd()) {
                    in.readElementText(&text);
                    rec->set(*it, text);
                    continue;
                }
            }
            in.skipCurrentElement();
        }
        return {};
    };
    auto eachRecord = [&](TXmlIn& in, std::string_view recordName, const std::function<void()>& fn) {
        while (in.readNextStartElement()) {
            if (in.name() == recordName) fn();
            else in.skipCurrentElement();
        }
    };
    // a record of a table of its own
    auto eachRow = [&](std::string_view recordName, TableWriter& w, Record& rec) {
        eachRecord(r, recordName, [&] {
            readFields(r, &rec, &w, {});
            write(w, rec, 0);
        });
    };

    // Contracts are written in the order of the branch's keys, not in the
    // file's (by client): that is the order the branch made them in, and the
    // head office's date indexes then grow at their ends instead of taking
    // every contract somewhere in the middle, which on a large shop cost
    // more than the rows themselves. The clients' pass notes where each
    // contract stands in the file; all contracts get their keys at once, so
    // the prolongation links are written with the rows.
    struct Placed {
        QByteArray id;        // the sender's key
        qint64 number = 0;    // the same as a number, for the order
        qint64 at = 0, end = 0;
        int client = 0;
        int key = 0;
    };
    std::vector<Placed> placed;
    Record rec, line;
    auto notePlace = [&](int client) {
        Placed p;
        p.at = r.tagOffset();
        p.client = client;
        QByteArray id("0");
        // the contract's own "ID" (a leaf before its groups)
        bool inGroups = false;
        while (r.readNextStartElement()) {
            const std::string_view name = r.name();
            if (name == "contract_payments" || name == "contract_addons") inGroups = true;
            if (!inGroups && name == "ID") {
                r.readElementText(&text);
                id = keyText(text);
            } else {
                r.skipCurrentElement();
            }
        }
        p.end = r.offset();
        p.id = id;
        placed.push_back(std::move(p));
    };
    QFile again(d->data.fileName());
    QByteArray piece;
    TXmlIn one(nullptr);
    auto writeContracts = [&] {
        if (placed.empty()) return;
        bool numbers = true;
        for (Placed& p : placed) {
            qlonglong n = 0;
            numbers = numbers && fastInt(std::string_view(p.id.constData(), size_t(p.id.size())), &n);
            p.number = n;
        }
        if (numbers) std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.number < b.number; });
        const qint64 last = drawKeys(I.wContract.counter, qint64(placed.size()));
        qint64 next = last - qint64(placed.size()) + 1;
        // a key the file has twice goes to the later contract, as it always did
        for (Placed& p : placed) {
            p.key = int(next++);
            I.contracts.insert(p.id, p.key);
        }
        if (!again.isOpen() && !again.open(QIODevice::ReadOnly)) fail(kReadFileError);
        for (const Placed& p : placed) {
            piece.resize(p.end - p.at);
            if (!again.seek(p.at) || again.read(piece.data(), piece.size()) != piece.size()) fail(kReadFileError);
            one.restart(piece.constData(), size_t(piece.size()), r.legacy());
            if (!one.readNextStartElement()) fail(kReadDataError);   // the contract
            std::string_view cg = readFields(one, &rec, &I.wContract, {"contract_payments", "contract_addons"});
            const int contract = write(I.wContract, rec, p.client, p.key);
            while (!cg.empty()) {
                const bool payments = cg == "contract_payments";
                TableWriter& lines = payments ? I.wPayment : I.wAddon;
                eachRecord(one, payments ? "contract_payment" : "contract_addon", [&] {
                    readFields(one, &line, &lines, {});
                    write(lines, line, contract);
                });
                cg = readFields(one, nullptr, nullptr, {"contract_payments", "contract_addons"});
            }
            if (one.hasError()) fail(kReadDataError);
        }
        placed.clear();
    };

    if (!r.readNextStartElement()) fail(kReadDataError);   // dataroot
    while (r.readNextStartElement()) {
        const std::string_view group = r.name();
        if (group == "workers") {
            eachRecord(r, "worker", [&] {
                readFields(r, &rec, &I.wWorker, {});
                const int id = write(I.wWorker, rec, 0);
                I.workers.insert(rec.present(I.wWorker.idSlot) ? keyText(rec.text(I.wWorker.idSlot)) : QByteArray("0"), id);
            });
        } else if (group == "clients") {
            eachRecord(r, "client", [&] {
                std::string_view g = readFields(r, &rec, &I.wClient, {"contracts", "contacts"});
                const int client = write(I.wClient, rec, 0);
                I.clients.insert(rec.present(I.wClient.idSlot) ? keyText(rec.text(I.wClient.idSlot)) : QByteArray("0"), client);
                while (!g.empty()) {
                    if (g == "contracts") {
                        eachRecord(r, "contract", [&] { notePlace(client); });
                    } else {
                        eachRecord(r, "contact", [&] {
                            readFields(r, &line, &I.wContact, {});
                            write(I.wContact, line, client);
                        });
                    }
                    g = readFields(r, nullptr, nullptr, {"contracts", "contacts"});
                }
            });
            if (r.hasError()) fail(kReadDataError);
            writeContracts();
        } else if (group == "credits") {
            eachRecord(r, "credit", [&] {
                readFields(r, &rec, &I.wCredit, {});
                const int id = write(I.wCredit, rec, 0);
                I.credits.insert(rec.present(I.wCredit.idSlot) ? keyText(rec.text(I.wCredit.idSlot)) : QByteArray("0"), id);
            });
        } else if (group == "credit_items") {
            eachRow("credit_item", I.wCreditItem, rec);
        } else if (group == "credit_loans") {
            eachRecord(r, "credit_loan", [&] {
                readFields(r, &rec, &I.wCreditLoan, {});
                const int id = write(I.wCreditLoan, rec, 0);
                I.creditLoans.insert(rec.present(I.wCreditLoan.idSlot) ? keyText(rec.text(I.wCreditLoan.idSlot)) : QByteArray("0"),
                                     id);
            });
        } else if (group == "credit_returns") {
            eachRow("credit_return", I.wCreditReturn, rec);
        } else if (group == "obtained_goods") {
            eachRow("obtained_good", I.wGood, rec);
        } else if (group == "cash") {
            eachRow("cash_rec", I.wCash, rec);
        } else if (group == "start_cash") {
            FbStatement del(tra);
            del.prepare(QStringLiteral("delete from START_CASH2 where BRANCH_ID = ?"));
            del.setParam(0, m_code);
            del.execute();
            del.close();
            eachRow("day_cash", I.wDayCash, rec);
        } else if (group == "worker_shifts") {
            eachRow("worker_shift", I.wShift, rec);
        } else {
            r.skipCurrentElement();   // "info" and what this program does not know
        }
    }
    if (r.hasError() || !r.readToEnd()) fail(kReadDataError);
    return true;
}

bool ImportBranchFile(TBaseDM& dm, const QString& path, QString* message, TBranchFigures* figures)
{
    TBranchImport imp(dm);
    bool ok = false;
    try {
        ok = imp.Open(path) && imp.CheckImportSource() && imp.Run();
        if (!ok && message) *message = imp.Message();
        if (ok && figures) *figures = ImportedBranchFigures(dm, imp);
    } catch (const TExchangeError& e) {
        if (message) *message = e.message;
        return false;
    } catch (const std::exception& e) {
        if (message) *message = QString::fromUtf8(e.what());
        return false;
    }
    return ok;
}

} // namespace Exchange

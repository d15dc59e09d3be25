#include "BranchExchange.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "ErrorLog.h"
#include "SecretBox.h"
#include "data/MoneyJournal.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "ExchangeFields.h"
#include "XmlOut.h"
#include "ZipOut.h"

#include <QFile>
#include <QSet>

#include <sodium.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The export: the branch's rows into data.xml, signed and deflated into the file.

namespace Exchange {

using namespace detail;

namespace {

// ---- writing the columns of a result ------------------------------------------

// One column of a query as the file writes it, worked out once per query.
struct ColumnOut {
    int index;
    TXmlOut::Tag tag;
    DateForm form = DateForm::Short;
    bool passMark = false;   // a non-empty value is written as "1"
};

std::vector<ColumnOut> columnsOut(const FbStatement& st, const QSet<QString>& skip, const QString& twoDigitMonth = {},
                                  const QString& passColumn = {})
{
    std::vector<ColumnOut> out;
    const QStringList& cols = st.columnNames();
    for (int i = 0; i < cols.size(); ++i) {
        if (skip.contains(cols[i])) continue;
        out.push_back({i, TXmlOut::MakeTag(cols[i]), cols[i] == twoDigitMonth ? DateForm::TwoDigitMonth : DateForm::Short,
                       !passColumn.isEmpty() && cols[i] == passColumn});
    }
    return out;
}

// A value as its leaf; an empty one is left out.
void writeValue(TXmlOut& w, const ColumnOut& c, const QVariant& v)
{
    if (v.isNull()) return;
    char buf[64];
    char* end = buf;
    switch (v.typeId()) {
    case QMetaType::Int: end = std::to_chars(buf, buf + sizeof buf, *static_cast<const int*>(v.constData())).ptr; break;
    case QMetaType::LongLong:
        end = std::to_chars(buf, buf + sizeof buf, *static_cast<const qlonglong*>(v.constData())).ptr;
        break;
    case QMetaType::Double: end = figureChars(buf, *static_cast<const double*>(v.constData())); break;
    case QMetaType::QDate: end = dayChars(buf, *static_cast<const QDate*>(v.constData()), c.form); break;
    case QMetaType::QDateTime: end = momentChars(buf, *static_cast<const QDateTime*>(v.constData())); break;
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (s.isEmpty()) return;
        if (c.passMark) w.writeLeafPlain(c.tag, "1", 1);
        else w.writeLeaf(c.tag, s);
        return;
    }
    default: {
        const QString s = valueText(v, c.form);
        if (s.isEmpty()) return;
        if (c.passMark) w.writeLeafPlain(c.tag, "1", 1);
        else w.writeLeaf(c.tag, s);
        return;
    }
    }
    if (c.passMark) w.writeLeafPlain(c.tag, "1", 1);
    else w.writeLeafPlain(c.tag, buf, size_t(end - buf));
}

void writeColumns(TXmlOut& w, const std::vector<ColumnOut>& cols, const FbStatement& st)
{
    const QVariantList& row = st.row();
    for (const ColumnOut& c : cols) writeValue(w, c, row[c.index]);
}

struct Cursor {
    FbStatement st;
    bool has = false;
    Cursor(FbTransaction& tra, const QString& sql) : st(tra)
    {
        st.prepare(sql);
        st.execute();
        has = st.fetch();
    }
    void next() { has = st.fetch(); }
    qint64 intAt(int i) const { return st.row()[i].toLongLong(); }
};

void writeTable(TXmlOut& w, FbTransaction& tra, const char* group, const char* record, const QString& sql,
                const QSet<QString>& skip)
{
    w.writeStartElement(QLatin1String(group));
    const TXmlOut::Tag rec = TXmlOut::MakeTag(QLatin1String(record));
    FbStatement st(tra);
    st.prepare(sql);
    const std::vector<ColumnOut> cols = columnsOut(st, skip);
    st.execute();
    while (st.fetch()) {
        w.writeStartElement(rec);
        writeColumns(w, cols, st);
        w.writeEndElement();
    }
    st.close();
    w.writeEndElement();
}

// A text XML 1.0 cannot carry whole (a control character, a stray
// surrogate): the file would lose the character and the seal would no
// longer agree.
bool xmlLosesSomething(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return true;
        if (c == 0xFFFE || c == 0xFFFF) return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

// The branch's sealed money journal, right after "info": each seal with its
// number, its hash and the entry as the text the seal hashes (ENTRY_HEX: its
// UTF-8 in hex when XML cannot carry it). The head office checks the chain
// before it writes anything.
void writeMoneyJournal(TXmlOut& w, FbTransaction& tra)
{
    w.writeStartElement(QStringLiteral("money_journal"));
    const TXmlOut::Tag tSeal = TXmlOut::MakeTag(QStringLiteral("seal")), tNo = TXmlOut::MakeTag(QStringLiteral("SEAL_NO")),
                       tHash = TXmlOut::MakeTag(QStringLiteral("HASH")), tEntry = TXmlOut::MakeTag(QStringLiteral("ENTRY")),
                       tEntryHex = TXmlOut::MakeTag(QStringLiteral("ENTRY_HEX"));
    MoneyJournal::ReadSealedChain(tra, [&](qint64 sealNo, const QString& hash, const QString& entry) {
        w.writeStartElement(tSeal);
        const QByteArray no = QByteArray::number(sealNo);
        w.writeLeafPlain(tNo, no.constData(), size_t(no.size()));
        const QByteArray h = hash.toLatin1();
        w.writeLeafPlain(tHash, h.constData(), size_t(h.size()));
        if (xmlLosesSomething(entry)) {
            const QByteArray hex = entry.toUtf8().toHex();
            w.writeLeafPlain(tEntryHex, hex.constData(), size_t(hex.size()));
        } else {
            w.writeLeaf(tEntry, entry);
        }
        w.writeEndElement();
    });
    w.writeEndElement();
}

} // namespace

QString FigureText(double v)
{
    char buf[64];
    return QString::fromLatin1(buf, figureChars(buf, v) - buf);
}

QString BranchFileName(const QString& branchCode, const QDate& day)
{
    return QStringLiteral("tamrix_") + branchCode + QStringLiteral("_") + exchangeDay(day) + QStringLiteral(".texp");
}

QString ReadBranchKey(TBaseDM& dm)
{
    return dm.Settings() ? dm.Settings()->ReadString(QStringLiteral("BRANCH_KEY"), QString()) : QString();
}

void WriteBranchKey(TBaseDM& dm, const QString& key)
{
    if (!dm.Settings()) return;
    dm.Settings()->WriteString(QStringLiteral("BRANCH_KEY"), key);
    dm.Settings()->Save();
}

void CheckExportReady(TBaseDM& dm)
{
    if (dm.ReadConfig(QStringLiteral("OBEKT_ID"), QString()).trimmed().isEmpty())
        fail(QStringLiteral("Моля, попълнете код на обект в \"Настройки\"!"));
    if (ReadBranchKey(dm).size() < kMinKeyLength)
        fail(QStringLiteral("Моля, въведете ключа на обекта в \"Настройки за изпращане\"!\r\n"
                            "Същият ключ трябва да е въведен за обекта и в централата."));
}

void CheckMailReady(TBaseDM& dm)
{
    if (dm.ReadConfig(QStringLiteral("CENTRALA_MAIL_ADRES"), QString()).trimmed().isEmpty())
        fail(QStringLiteral("Моля, попълнете email на централа в \"Настройки\"!"));
}

QString MailRecipient(TBaseDM& dm) { return dm.ReadConfig(QStringLiteral("CENTRALA_MAIL_ADRES"), QString()).trimmed(); }
QString MailSubject() { return QStringLiteral("Export ot - Korvina [") + exchangeDay(QDate::currentDate()) + QStringLiteral("]"); }
QString MailBody() { return QStringLiteral("Прикачени данни от експорт от ИС Корвина"); }
QString MailSenderName() { return QStringLiteral("Export ot - Korvina"); }

// ---- export -----------------------------------------------------------------

bool WriteExportContent(TBaseDM& dm, TXmlOut& w)
{
    // what the journal holds goes into the file sealed; an entry that cannot
    // be sealed now waits for the next file, the export goes on
    try {
        MoneyJournal::Seal(dm);
    } catch (const FbError& e) {
        ErrorLog::Append(QStringLiteral("Запечатване на журнала преди експорта: ") + e.message());
    }
    // Every table is read in one read-only snapshot: a contract signed at
    // another workstation while the file is written is in it whole (contract,
    // payments, cash) or not at all.
    FbTransaction tra(dm.IBTransaction.connection(), FbTransaction::Mode::ReadOnlySnapshot);
    tra.start();   // ends (rolled back: it wrote nothing) when the reading is done
    bool ok = false;
    const int code = dm.ReadConfig(QStringLiteral("OBEKT_ID"), QString()).trimmed().toInt(&ok);
    w.writeTextElement(QStringLiteral("OBEKT_ID"), QString::number(ok ? code : 0));
    const double interest = dm.ReadConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QString()).trimmed().toDouble(&ok);
    w.writeTextElement(QStringLiteral("INTEREST"), FigureText(ok && std::isfinite(interest) ? interest : 0));
    // the branch's own cash at the end of its last day, as its books make it
    // (credits and all): the head office's summary of the import states it
    const QDate lastDay = dm.SelectValue(QStringLiteral("select max(THE_DAY) from START_CASH")).toDate();
    if (lastDay.isValid()) {
        const double cash = dm.SelectValue(QStringLiteral("EXECUTE PROCEDURE GET_END_OF_THE_DAY_CASH(:THE_DAY)"),
                                           {{QStringLiteral("THE_DAY"), lastDay}}, QStringLiteral("THE_CASH"))
                                .toDouble();
        w.writeTextElement(QStringLiteral("last_day"), FormatDate(lastDay));
        w.writeTextElement(QStringLiteral("last_day_cash"), FigureText(std::isfinite(cash) ? cash : 0));
    }
    w.writeEndElement();   // info

    writeMoneyJournal(w, tra);

    {
        // a password is only said to exist
        w.writeStartElement(QStringLiteral("workers"));
        const TXmlOut::Tag rec = TXmlOut::MakeTag(QStringLiteral("worker"));
        FbStatement st(tra);
        st.prepare(QStringLiteral("select * from WORKERS where ID > 0 order by ID"));
        const std::vector<ColumnOut> cols = columnsOut(st, {}, {}, QStringLiteral("PASS"));
        st.execute();
        while (st.fetch()) {
            w.writeStartElement(rec);
            writeColumns(w, cols, st);
            w.writeEndElement();
        }
        st.close();
        w.writeEndElement();
    }

    // Clients with their contracts, payments and contacts: four cursors in
    // the same order (client, then contract), merged here instead of one
    // query per client and per contract.
    w.writeStartElement(QStringLiteral("clients"));
    Cursor clients(tra, QStringLiteral("select * from CLIENTS order by ID"));
    Cursor contracts(tra, QStringLiteral(
        "select C.*, B.NAME as THE_BRAND from CONTRACTS C left join BRANDS B on B.ID = C.ITEM_BRAND "
        "order by C.CLIENT_ID, C.ID"));
    Cursor payments(tra, QStringLiteral(
        "select P.*, C.CLIENT_ID as ORD_CLIENT from CONTRACT_PAYMENTS P join CONTRACTS C on C.ID = P.CONTRACT_ID "
        "order by C.CLIENT_ID, P.CONTRACT_ID, P.ID"));
    Cursor addons(tra, QStringLiteral(
        "select A.*, C.CLIENT_ID as ORD_CLIENT from CONTRACT_ADDONS A join CONTRACTS C on C.ID = A.CONTRACT_ID "
        "order by C.CLIENT_ID, A.CONTRACT_ID, A.ID"));
    Cursor contacts(tra, QStringLiteral("select * from CONTACTINFO order by CONTACT_ID, ID"));
    const int clId = clients.st.columnIndex(QStringLiteral("ID"));
    const int ctClient = contracts.st.columnIndex(QStringLiteral("CLIENT_ID"));
    const int ctId = contracts.st.columnIndex(QStringLiteral("ID"));
    const int pClient = payments.st.columnIndex(QStringLiteral("ORD_CLIENT"));
    const int pContract = payments.st.columnIndex(QStringLiteral("CONTRACT_ID"));
    const int aClient = addons.st.columnIndex(QStringLiteral("ORD_CLIENT"));
    const int aContract = addons.st.columnIndex(QStringLiteral("CONTRACT_ID"));
    const int coClient = contacts.st.columnIndex(QStringLiteral("CONTACT_ID"));
    const QSet<QString> skipPayment{QStringLiteral("ID"), QStringLiteral("CONTRACT_ID"), QStringLiteral("ORD_CLIENT")};
    const std::vector<ColumnOut> clientCols = columnsOut(clients.st, {}, QStringLiteral("PASS_DATE"));
    const std::vector<ColumnOut> contractCols = columnsOut(contracts.st, {QStringLiteral("ITEM_BRAND")});
    const std::vector<ColumnOut> paymentCols = columnsOut(payments.st, skipPayment);
    const std::vector<ColumnOut> addonCols = columnsOut(addons.st, skipPayment);
    const std::vector<ColumnOut> contactCols = columnsOut(contacts.st, {QStringLiteral("ID"), QStringLiteral("CONTACT_ID")});
    const TXmlOut::Tag tClient = TXmlOut::MakeTag(QStringLiteral("client")), tContracts = TXmlOut::MakeTag(QStringLiteral("contracts")),
                       tContract = TXmlOut::MakeTag(QStringLiteral("contract")),
                       tPayments = TXmlOut::MakeTag(QStringLiteral("contract_payments")),
                       tPayment = TXmlOut::MakeTag(QStringLiteral("contract_payment")),
                       tAddons = TXmlOut::MakeTag(QStringLiteral("contract_addons")),
                       tAddon = TXmlOut::MakeTag(QStringLiteral("contract_addon")),
                       tContacts = TXmlOut::MakeTag(QStringLiteral("contacts")), tContact = TXmlOut::MakeTag(QStringLiteral("contact"));
    // every column of a contract uses up one unit of its group, empty or not
    const int contractUnits = int(contractCols.size());
    using Pair = std::pair<qint64, qint64>;
    for (; clients.has; clients.next()) {
        const qint64 client = clients.intAt(clId);
        w.writeStartElement(tClient);
        writeColumns(w, clientCols, clients.st);
        while (contracts.has && contracts.intAt(ctClient) < client) contracts.next();   // no such client: not exported
        int units = 0;
        bool groupOpen = false;
        while (contracts.has && contracts.intAt(ctClient) == client) {
            const qint64 contract = contracts.intAt(ctId);
            if (!groupOpen) {
                w.writeStartElement(tContracts);
                groupOpen = true;
                units = 500;
            }
            // the contract's columns, then its payments (and additional loans) inside it
            w.writeStartElement(tContract);
            writeColumns(w, contractCols, contracts.st);
            units -= contractUnits;
            const Pair key{client, contract};
            w.writeStartElement(tPayments);
            while (payments.has && Pair{payments.intAt(pClient), payments.intAt(pContract)} < key) payments.next();
            for (; payments.has && Pair{payments.intAt(pClient), payments.intAt(pContract)} == key; payments.next()) {
                w.writeStartElement(tPayment);
                writeColumns(w, paymentCols, payments.st);
                w.writeEndElement();
            }
            w.writeEndElement();
            while (addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} < key) addons.next();
            if (addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} == key) {
                w.writeStartElement(tAddons);
                for (; addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} == key; addons.next()) {
                    w.writeStartElement(tAddon);
                    writeColumns(w, addonCols, addons.st);
                    w.writeEndElement();
                }
                w.writeEndElement();
            }
            w.writeEndElement();   // contract
            if (units <= 0) {
                w.writeEndElement();
                groupOpen = false;
            }
            contracts.next();
        }
        if (groupOpen) w.writeEndElement();
        w.writeStartElement(tContacts);
        while (contacts.has && contacts.intAt(coClient) < client) contacts.next();
        for (; contacts.has && contacts.intAt(coClient) == client; contacts.next()) {
            w.writeStartElement(tContact);
            writeColumns(w, contactCols, contacts.st);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();   // client
    }
    w.writeEndElement();   // clients

    // Consumer credits with their items, loans and returns, each with the
    // sender's keys: the head office maps them as it writes them (after the
    // clients, before the goods a defaulted credit left).
    writeTable(w, tra, "credits", "credit", QStringLiteral("select * from CREDITS order by ID"), {});
    writeTable(w, tra, "credit_items", "credit_item",
               QStringLiteral("select I.*, B.NAME as THE_BRAND from CREDIT_ITEMS I left join BRANDS B on B.ID = I.BRAND_ID "
                              "order by I.CREDIT_ID, I.ID"),
               {QStringLiteral("BRAND_ID")});
    writeTable(w, tra, "credit_loans", "credit_loan", QStringLiteral("select * from CREDIT_LOANS order by CREDIT_ID, ID"), {});
    writeTable(w, tra, "credit_returns", "credit_return", QStringLiteral("select * from CREDIT_RETURNS order by CREDIT_ID, ID"),
               {});

    writeTable(w, tra, "obtained_goods", "obtained_good",
               QStringLiteral("select G.*, B.NAME as THE_BRAND from OBTAINED_GOODS G left join BRANDS B on B.ID = G.BRAND_ID "
                              "order by G.ID"),
               {QStringLiteral("ID"), QStringLiteral("BRAND_ID")});
    writeTable(w, tra, "cash", "cash_rec", QStringLiteral("select * from CASH order by ID"), {QStringLiteral("ID")});
    writeTable(w, tra, "start_cash", "day_cash", QStringLiteral("select * from START_CASH order by THE_DAY"), {});
    writeTable(w, tra, "worker_shifts", "worker_shift", QStringLiteral("select * from WORK_SHIFTS order by ID"),
               {QStringLiteral("ID")});
    return true;
}

QByteArray HmacOfFile(const QString& path, const QByteArray& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(kReadFileError);
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0) fail(kReadFileError);
        if (n == 0) break;
        crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(buf.constData()), quint64(n));
    }
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

namespace {

// The fastest deflate: the file is mostly repeated tags, level 1 packs it to
// about a tenth, and the higher levels cost several times the time for a few
// per cent.
constexpr int kDeflateLevel = 1;

QByteArray hmacComment(const QByteArray& hmac) { return QByteArray(kHmacTag) + hmac.toHex(); }

// The archive is written beside its place and renamed over it at the end:
// a failure leaves nothing at the path and the earlier file as it was.
void replaceWith(const QString& part, const QString& zipPath)
{
    QFile::remove(zipPath);
    if (!QFile::rename(part, zipPath)) {
        QFile::remove(part);
        fail(QStringLiteral("Файлът %1 не може да бъде записан!").arg(zipPath));
    }
}

// Closes the archive with its signature; a failure anywhere before
// (`written` false) or in the closing leaves nothing of it behind.
void finishArchive(TZipOut& zip, bool written, const QByteArray& hmac, const QString& part, const QString& zipPath)
{
    if (written && zip.finish(hmacComment(hmac))) return;
    const QString why = zip.errorText();
    QFile::remove(part);
    fail(QStringLiteral("Файлът %1 не може да бъде записан!\r\n%2").arg(zipPath, why));
}

} // namespace

void WriteZip(const QString& dataXmlPath, const QString& zipPath, const QByteArray& hmac)
{
    const QString part = zipPath + QStringLiteral(".part");
    QFile in(dataXmlPath);
    if (!in.open(QIODevice::ReadOnly)) fail(kReadFileError);
    {
        TZipOut zip(part, "data.xml", kDeflateLevel);
        if (!zip.isOpen()) {
            QFile::remove(part);
            fail(QStringLiteral("Файлът %1 не може да бъде създаден!").arg(zipPath));
        }
        QByteArray buf(1 << 20, Qt::Uninitialized);
        bool ok = true;
        for (;;) {
            const qint64 n = in.read(buf.data(), buf.size());
            if (n < 0) ok = false;
            if (n <= 0) break;
            if (!zip.write(buf.constData(), n)) {
                ok = false;
                break;
            }
        }
        finishArchive(zip, ok, hmac, part, zipPath);
    }
    replaceWith(part, zipPath);
}

void WriteExportXml(TBaseDM& dm, QIODevice* out)
{
    TXmlOut w(out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("dataroot"));
    w.writeStartElement(QStringLiteral("info"));
    w.writeTextElement(QStringLiteral("date"), QDateTime::currentDateTime().toString(QStringLiteral("dd.M.yyyy hh:mm:ss")));
    // the currency the branch keeps its accounts in: the head office takes
    // the file only when it keeps its own in the same one
    w.writeTextElement(QStringLiteral("currency"), QString::number(ShopCurrency()));
    // and its day of the change to euro: the head office reads the branch's
    // rows by it (a day before it is leva), not by its own
    w.writeTextElement(QStringLiteral("euro_since"),
                       ShopCurrency() == CURRENCY_EURO && EuroSince().isValid() ? FormatDate(EuroSince()) : QString());
    WriteExportContent(dm, w);
    w.writeEndDocument();
    if (w.hasError()) fail(QStringLiteral("Грешка при запис на файла на експорта!"));
}

namespace {

// Where the writer's pieces go: a second thread signs and deflates them into
// the archive while this one fetches and writes the next rows. The queue is
// short, so memory stays a few megabytes whatever the size of the shop.
class TExportPipe : public QIODevice {
public:
    TExportPipe(TZipOut& zip, const QByteArray& key) : m_zip(zip)
    {
        crypto_auth_hmacsha256_init(&m_state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
        open(QIODevice::WriteOnly);
        m_worker = std::thread([this] { run(); });
    }
    ~TExportPipe() override { stop(); }

    // Waits for the last piece; false when the archive could not be written.
    bool finish(QByteArray* mac)
    {
        stop();
        if (m_failed) return false;
        mac->resize(crypto_auth_hmacsha256_BYTES);
        crypto_auth_hmacsha256_final(&m_state, reinterpret_cast<unsigned char*>(mac->data()));
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_failed) return -1;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.size() < kQueued || m_failed; });
        m_queue.push_back(QByteArray(data, len));
        m_ready.notify_one();
        return len;
    }

private:
    static constexpr size_t kQueued = 4;

    void run()
    {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty()) return;
                piece = std::move(m_queue.front());
                m_queue.pop_front();
                m_room.notify_one();
            }
            if (m_failed) continue;
            crypto_auth_hmacsha256_update(&m_state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                          quint64(piece.size()));
            if (!m_zip.write(piece.constData(), piece.size())) {
                m_failed = true;
                m_room.notify_one();
            }
        }
    }
    void stop()
    {
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_one();
        m_worker.join();
    }

    TZipOut& m_zip;
    crypto_auth_hmacsha256_state m_state;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<QByteArray> m_queue;
    bool m_done = false;
    std::atomic<bool> m_failed{false};
};

} // namespace

void WriteExportFile(TBaseDM& dm, const QString& path)
{
    CheckExportReady(dm);
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    {
        TZipOut zip(part, "data.xml", kDeflateLevel);
        if (!zip.isOpen()) {
            QFile::remove(part);
            fail(QStringLiteral("Файлът %1 не може да бъде създаден!").arg(path));
        }
        QByteArray mac;
        bool written = false;
        try {
            TExportPipe pipe(zip, keyBytes(ReadBranchKey(dm)));
            WriteExportXml(dm, &pipe);
            written = pipe.finish(&mac);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
        finishArchive(zip, written, mac, part, path);
    }
    replaceWith(part, path);
}

} // namespace Exchange

#include "BranchExchange.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "SecretBox.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "grid/GridExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include "XmlOut.h"

#include <sodium.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace Exchange {

qint64 MaxDataBytes = qint64(1) << 30;

namespace {

const QString kReadFileError = QStringLiteral("Грешка при четене от файла!");
const QString kReadDataError = QStringLiteral("Грешка при четене на данните!");
const QString kWrongCode = QStringLiteral(
    "Грешен код на Обект!\r\nКодовете на обект НЕ ТРЯБВА да започват с нула!\r\n"
    "Моля, оправете кодовете в таблицата с обекти в \"Настройки\"");
const QString kNoBranch = QStringLiteral(
    "Обекта за който се прави импорт не съществува!\r\nМоля, добавете го и опитайте отново!");

[[noreturn]] void fail(const QString& message) { throw TExchangeError{message}; }

// ---- text forms --------------------------------------------------------

// A leaf: the text escaped by the writer, characters XML cannot carry dropped.
void writeText(TXmlOut& w, const QString& name, const QString& text) { w.writeTextElement(name, text); }

enum class DateForm { Short, TwoDigitMonth };

// Dates and moments as the file has always written them, made without a
// format parser: a file of a large shop holds a million of them.
QString dayText(const QDate& d, DateForm form)
{
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, form == DateForm::TwoDigitMonth ? "%02d.%02d.%04d" : "%02d.%d.%04d", d.day(),
                                d.month(), d.year());
    return QString::fromLatin1(buf, n);
}

QString timeText(const QDateTime& dt)
{
    // whole seconds as the file always had them; milliseconds only when there are some
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[40];
    const int n = t.msec() != 0 ? std::snprintf(buf, sizeof buf, "%02d.%d.%04d %02d:%02d:%02d.%03d", d.day(), d.month(), d.year(),
                                                t.hour(), t.minute(), t.second(), t.msec())
                                : std::snprintf(buf, sizeof buf, "%02d.%d.%04d %02d:%02d:%02d", d.day(), d.month(), d.year(),
                                                t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf, n);
}

QString valueText(const QVariant& v, DateForm form)
{
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return dayText(v.toDate(), form);
    case QMetaType::QDateTime: return timeText(v.toDateTime());
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double: case QMetaType::Float: return FigureText(v.toDouble());
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

// ---- reading columns of a result ------------------------------------------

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
    qint64 intAt(int i) const { return st.value(i).toLongLong(); }
};

// Writes the current row as one record element: every column in the query's
// order, empty ones left out. Returns the number of columns of the record.
int writeRecord(TXmlOut& w, const char* name, const FbStatement& st, const QSet<QString>& skip,
                const QString& twoDigitMonth = {}, const QString& passColumn = {}, bool close = true)
{
    w.writeStartElement(QLatin1String(name));
    int n = 0;
    const QStringList& cols = st.columnNames();
    for (int i = 0; i < cols.size(); ++i) {
        const QString& c = cols[i];
        if (skip.contains(c)) continue;
        ++n;
        QString text = valueText(st.value(i), c == twoDigitMonth ? DateForm::TwoDigitMonth : DateForm::Short);
        if (!passColumn.isEmpty() && c == passColumn && !text.isEmpty()) text = QStringLiteral("1");
        if (text.isEmpty()) continue;
        writeText(w, c, text);
    }
    if (close) w.writeEndElement();
    return n;
}

void writeTable(TXmlOut& w, FbTransaction& tra, const char* group, const char* record, const QString& sql,
                const QSet<QString>& skip)
{
    w.writeStartElement(QLatin1String(group));
    FbStatement st(tra);
    st.prepare(sql);
    st.execute();
    while (st.fetch()) writeRecord(w, record, st, skip);
    st.close();
    w.writeEndElement();
}

// ---- HMAC ------------------------------------------------------------------

QByteArray keyBytes(const QString& key) { return key.toUtf8(); }

} // namespace

QString FigureText(double v)
{
    if (v == 0 || !std::isfinite(v)) return QStringLiteral("0");
    // the shortest text that reads back as the same double, without an
    // exponent for the figures of a shop
    char buf[64];
    const double a = std::fabs(v);
    const auto r = (a >= 1e-6 && a < 1e15) ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                                           : std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString BranchFileName(const QString& branchCode, const QDate& day)
{
    return QStringLiteral("tamrix_") + branchCode + QStringLiteral("_") + FormatDate(day) + QStringLiteral(".texp");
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
QString MailSubject() { return QStringLiteral("Export ot - Korvina [") + FormatDate(QDate::currentDate()) + QStringLiteral("]"); }
QString MailBody() { return QStringLiteral("Прикачени данни от експорт от ИС Корвина"); }
QString MailSenderName() { return QStringLiteral("Export ot - Korvina"); }

// ---- export -----------------------------------------------------------------

bool WriteExportContent(TBaseDM& dm, TXmlOut& w)
{
    FbTransaction& tra = dm.IBTransaction;
    bool ok = false;
    const int code = dm.ReadConfig(QStringLiteral("OBEKT_ID"), QString()).trimmed().toInt(&ok);
    w.writeTextElement(QStringLiteral("OBEKT_ID"), QString::number(ok ? code : 0));
    const double interest = dm.ReadConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QString()).trimmed().toDouble(&ok);
    w.writeTextElement(QStringLiteral("INTEREST"), FigureText(ok && std::isfinite(interest) ? interest : 0));
    w.writeEndElement();   // info

    {
        // a password is only said to exist
        w.writeStartElement(QStringLiteral("workers"));
        FbStatement st(tra);
        st.prepare(QStringLiteral("select * from WORKERS where ID > 0 order by ID"));
        st.execute();
        while (st.fetch()) writeRecord(w, "worker", st, {}, {}, QStringLiteral("PASS"));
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
    const QSet<QString> skipContract{QStringLiteral("ITEM_BRAND")};
    const QSet<QString> skipPayment{QStringLiteral("ID"), QStringLiteral("CONTRACT_ID"), QStringLiteral("ORD_CLIENT")};
    const QSet<QString> skipContact{QStringLiteral("ID"), QStringLiteral("CONTACT_ID")};
    using Pair = std::pair<qint64, qint64>;
    for (; clients.has; clients.next()) {
        const qint64 client = clients.intAt(clId);
        writeRecord(w, "client", clients.st, {}, QStringLiteral("PASS_DATE"), {}, false);
        while (contracts.has && contracts.intAt(ctClient) < client) contracts.next();   // no such client: not exported
        int units = 0;
        bool groupOpen = false;
        while (contracts.has && contracts.intAt(ctClient) == client) {
            const qint64 contract = contracts.intAt(ctId);
            if (!groupOpen) {
                w.writeStartElement(QStringLiteral("contracts"));
                groupOpen = true;
                units = 500;
            }
            // the contract's columns, then its payments (and additional loans) inside it
            w.writeStartElement(QStringLiteral("contract"));
            const QStringList& cols = contracts.st.columnNames();
            for (int i = 0; i < cols.size(); ++i) {
                if (skipContract.contains(cols[i])) continue;
                --units;
                const QString text = valueText(contracts.st.value(i), DateForm::Short);
                if (!text.isEmpty()) writeText(w, cols[i], text);
            }
            const Pair key{client, contract};
            w.writeStartElement(QStringLiteral("contract_payments"));
            while (payments.has && Pair{payments.intAt(pClient), payments.intAt(pContract)} < key) payments.next();
            for (; payments.has && Pair{payments.intAt(pClient), payments.intAt(pContract)} == key; payments.next())
                writeRecord(w, "contract_payment", payments.st, skipPayment);
            w.writeEndElement();
            while (addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} < key) addons.next();
            if (addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} == key) {
                w.writeStartElement(QStringLiteral("contract_addons"));
                for (; addons.has && Pair{addons.intAt(aClient), addons.intAt(aContract)} == key; addons.next())
                    writeRecord(w, "contract_addon", addons.st, skipPayment);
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
        w.writeStartElement(QStringLiteral("contacts"));
        while (contacts.has && contacts.intAt(coClient) < client) contacts.next();
        for (; contacts.has && contacts.intAt(coClient) == client; contacts.next()) writeRecord(w, "contact", contacts.st, skipContact);
        w.writeEndElement();
        w.writeEndElement();   // client
    }
    w.writeEndElement();   // clients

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
    QByteArray buf(1 << 16, Qt::Uninitialized);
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

void WriteZip(const QString& dataXmlPath, const QString& zipPath, const QByteArray& hmac)
{
    const QString part = zipPath + QStringLiteral(".part");
    QFile::remove(part);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) fail(QStringLiteral("Файлът %1 не може да бъде създаден!").arg(zipPath));
    auto discard = [&] {
        zip_discard(z);
        QFile::remove(part);
    };
    zip_source_t* src = zip_source_file(z, QFile::encodeName(dataXmlPath).constData(), 0, -1);
    zip_int64_t idx = src ? zip_file_add(z, "data.xml", src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
        if (src) zip_source_free(src);
        discard();
        fail(QStringLiteral("Файлът %1 не може да бъде създаден!").arg(zipPath));
    }
    // the fastest deflate: the file is mostly repeated tags and the time goes to the database anyway
    zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1);
    const QByteArray comment = QByteArray(kHmacTag) + hmac.toHex();
    zip_set_archive_comment(z, comment.constData(), zip_uint16_t(comment.size()));
    if (zip_close(z) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(z));
        discard();
        fail(QStringLiteral("Файлът %1 не може да бъде записан!\r\n%2").arg(zipPath, why));
    }
    QFile::remove(zipPath);
    if (!QFile::rename(part, zipPath)) {
        QFile::remove(part);
        fail(QStringLiteral("Файлът %1 не може да бъде записан!").arg(zipPath));
    }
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
    WriteExportContent(dm, w);
    w.writeEndDocument();
    if (w.hasError()) fail(QStringLiteral("Грешка при запис на временния файл на експорта!"));
}

namespace {

// Where the writer's many small pieces go: gathered in memory, handed to the
// file a megabyte at a time and signed on the way, so the file is read only
// once more (by the compressor).
class TSignedSink : public QIODevice {
public:
    TSignedSink(QFile* file, const QByteArray& key) : m_file(file)
    {
        crypto_auth_hmacsha256_init(&m_state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
        m_buf.reserve(kChunk + 4096);
        open(QIODevice::WriteOnly);
    }
    bool finish(QByteArray* mac)
    {
        if (!flushChunk()) return false;
        mac->resize(crypto_auth_hmacsha256_BYTES);
        crypto_auth_hmacsha256_final(&m_state, reinterpret_cast<unsigned char*>(mac->data()));
        return m_file->flush();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        m_buf.append(data, len);
        if (m_buf.size() >= kChunk && !flushChunk()) return -1;
        return len;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    bool flushChunk()
    {
        if (m_buf.isEmpty()) return true;
        crypto_auth_hmacsha256_update(&m_state, reinterpret_cast<const unsigned char*>(m_buf.constData()), quint64(m_buf.size()));
        const bool ok = m_file->write(m_buf) == m_buf.size();
        m_buf.resize(0);
        return ok;
    }
    QFile* m_file;
    QByteArray m_buf;
    crypto_auth_hmacsha256_state m_state;
};

} // namespace

void WriteExportFile(TBaseDM& dm, const QString& path)
{
    CheckExportReady(dm);
    QTemporaryFile xml(QDir::tempPath() + QStringLiteral("/korvina_export_XXXXXX.xml"));
    if (!xml.open()) fail(QStringLiteral("Временният файл на експорта не може да бъде създаден!"));
    QByteArray mac;
    {
        TSignedSink sink(&xml, keyBytes(ReadBranchKey(dm)));
        WriteExportXml(dm, &sink);
        if (!sink.finish(&mac)) fail(QStringLiteral("Грешка при запис на временния файл на експорта!"));
    }
    xml.close();
    WriteZip(xml.fileName(), path, mac);
}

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

// ---- import --------------------------------------------------------------------

namespace {

enum class ColType { Int, Float, Date, Time, Timestamp, Text, TextBlob, BinaryBlob, Other };

QDate parseDay(QString t)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const int g = int(t.indexOf(QStringLiteral(" г.")));
    if (g >= 0) t.remove(g, 3);
    const auto m = re.match(t);
    return m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
}

QDateTime parseMoment(const QString& text, bool* ok)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s*г\\.)?(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const auto m = re.match(text);
    *ok = false;
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    QTime t(0, 0);
    if (m.capturedLength(4) > 0) {
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3) ms += QLatin1Char('0');
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    }
    if (!d.isValid() || !t.isValid()) return {};
    *ok = true;
    return QDateTime(d, t);
}

// A text of the file into a column's value, by the column's type.
QVariant FieldFromText(ColType type, const QString& text, const QString& column)
{
    switch (type) {
    case ColType::Text: case ColType::TextBlob: return text;
    case ColType::Int: {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    case ColType::Float: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok && !std::isfinite(v))
            fail(QStringLiteral("Невалидно число \"%1\" в поле %2 на файла!").arg(text.left(40), column));
        if (!ok) {
            // an overflowing figure ("1e999") is no figure at all, not a zero
            static const QRegularExpression num(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
            if (num.match(text).hasMatch())
                fail(QStringLiteral("Невалидно число \"%1\" в поле %2 на файла!").arg(text.left(40), column));
            return 0.0;
        }
        return v;
    }
    case ColType::Date: {
        const QDate d = parseDay(text);
        return d.isValid() ? d : QDate(1899, 12, 30);
    }
    case ColType::Time: {
        QTime t = QTime::fromString(text.trimmed(), QStringLiteral("h:m:s"));
        if (!t.isValid()) t = QTime::fromString(text.trimmed(), QStringLiteral("h:m"));
        return t.isValid() ? t : QTime(0, 0);
    }
    case ColType::Timestamp: {
        bool ok = false;
        QString t = text;
        const int g = int(t.indexOf(QStringLiteral(" г.")));
        if (g >= 0) t.remove(g, 3);
        const QDateTime dt = parseMoment(t, &ok);
        return ok ? dt : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }
    case ColType::BinaryBlob: {
        static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        QByteArray in = text.toLatin1();
        qsizetype end = 0;
        while (end < in.size() && alphabet.contains(in[end])) ++end;
        in.truncate(end);
        return QByteArray::fromBase64(in);
    }
    case ColType::Other: break;
    }
    return {};
}

enum class Rule { IfPresent, Default, DefaultBlank, DefaultMissingOrBlank, AsText, Worker, Client, Contract, Brand,
                  Code, Key, Parent, LinkLater, Buyer };

struct ColumnRule {
    Rule rule = Rule::IfPresent;
    QString def;
    QString element;   // element name when it differs from the column
};

// One target table: its insert statement and the rule of every column.
struct TableWriter {
    QString table;
    int counter = 0;
    QStringList columns;
    QVector<ColType> types;
    QVector<ColumnRule> rules;
    std::unique_ptr<FbStatement> st;
};

} // namespace

struct TBranchImport::Impl {
    QTemporaryFile data{QDir::tempPath() + QStringLiteral("/korvina_import_XXXXXX.xml")};
    bool legacy = false;   // declared ISO-8859-1: the bytes are Windows-1251
    QHash<QString, QHash<QString, ColType>> types;
    QHash<QString, int> workers, clients, contracts;
    QHash<QString, int> brands;
    struct Block { qint64 next = 1, last = 0; int size = 64; };
    QHash<int, Block> keys;
    struct Link { int id; QString to, from; };
    QVector<Link> links;
    TableWriter wWorker, wClient, wContract, wPayment, wAddon, wContact, wGood, wCash, wDayCash, wShift;
    std::unique_ptr<FbStatement> brandFind, brandAdd, buyerFind;
};

TBranchImport::TBranchImport(TBaseDM& dm) : m_dm(dm), d(std::make_unique<Impl>()) {}
TBranchImport::~TBranchImport() = default;

bool TBranchImport::refuse(const QString& message)
{
    m_message = message;
    return false;
}

QString TBranchImport::ConfirmText() const
{
    return QStringLiteral("Данни от обект %1 \"%2\", експорт от %3.\r\n"
                          "Данните от предишния импорт на обекта ще бъдат заменени с тези от файла.\r\n"
                          "Желаете ли да продължите?")
        .arg(m_code)
        .arg(m_branchName, ExportTimeText());
}

bool TBranchImport::Open(const QString& path)
{
    m_message.clear();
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
    const QString tooBig = QStringLiteral("Данните във файла са по-големи от допустимите %1!")
                               .arg(TBaseDM::FileSizeText(MaxDataBytes));
    if ((zs.valid & ZIP_STAT_SIZE) && zs.size > zip_uint64_t(MaxDataBytes)) return refuse(tooBig);
    int clen = 0;
    const char* comment = zip_get_archive_comment(z, &clen, ZIP_FL_ENC_RAW);
    const QByteArray c = comment ? QByteArray(comment, clen) : QByteArray();
    if (c.startsWith(kHmacTag)) m_fileHmac = QByteArray::fromHex(c.mid(int(qstrlen(kHmacTag))));
    else m_fileHmac.clear();

    // unpacked to a temporary file, counted as it comes: the size in the
    // directory is the sender's word, not a limit
    if (!d->data.open()) return refuse(kReadFileError);
    zip_file_t* zf = zip_fopen_index(z, 0, 0);
    if (!zf) return refuse(kReadFileError);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()));
        if (got < 0) {
            zip_fclose(zf);
            return refuse(kReadFileError);
        }
        if (got == 0) break;
        total += got;
        if (total > MaxDataBytes) {
            zip_fclose(zf);
            return refuse(tooBig);
        }
        if (d->data.write(buf.constData(), got) != got) {
            zip_fclose(zf);
            return refuse(kReadFileError);
        }
    }
    zip_fclose(zf);
    d->data.flush();

    // "info" only: which branch, when
    d->data.seek(0);
    QXmlStreamReader r(&d->data);
    m_info.clear();
    bool inInfo = false, done = false;
    while (!done && !r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument:
            d->legacy = r.documentEncoding().compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0;
            break;
        case QXmlStreamReader::DTD: return refuse(kReadDataError);   // no entities of the sender's
        case QXmlStreamReader::StartElement:
            if (r.name() == QLatin1String("info")) inInfo = true;
            else if (inInfo) {
                const QString key = r.name().toString();
                QString text = r.readElementText(QXmlStreamReader::SkipChildElements);
                if (d->legacy) text = GridExport::FromWin1251(text.toLatin1());
                m_info.insert(key, text);
            } else if (r.name() != QLatin1String("dataroot")) done = true;
            break;
        case QXmlStreamReader::EndElement:
            if (r.name() == QLatin1String("info")) done = true;
            break;
        default: break;
        }
    }
    if (r.hasError() && !done) return refuse(kReadDataError);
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
    if (row.isEmpty()) return refuse(kWrongCode);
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
    const QByteArray mac = HmacOfFile(d->data.fileName(), keyBytes(*key));
    if (m_fileHmac.size() != crypto_auth_hmacsha256_BYTES
        || crypto_verify_32(reinterpret_cast<const unsigned char*>(mac.constData()),
                            reinterpret_cast<const unsigned char*>(m_fileHmac.constData())) != 0)
        return refuse(QStringLiteral("Файлът не е подписан с ключа на обект %1 \"%2\" или е променен по пътя!\r\n"
                                     "Нищо не е внесено.")
                          .arg(m_code)
                          .arg(m_branchName));
    if (!m_exportTime.isValid()) return refuse(kReadDataError);
    const QDateTime last = row.value(3).toDateTime();
    if (last.isValid() && m_exportTime < last)
        return refuse(QStringLiteral("Файлът е от %1, а от обект %2 вече е внесен по-нов експорт (от %3)!\r\nНищо не е внесено.")
                          .arg(ExportTimeText())
                          .arg(m_code)
                          .arg(last.toString(QStringLiteral("dd.M.yyyy hh:mm:ss"))));
    QString currency;
    if (!CheckImportCurrency(m_info, &currency)) return refuse(currency);
    return true;
}

namespace {

ColType typeOf(int fbType, int subType, int scale)
{
    switch (fbType) {
    case 7: case 8: case 16: return scale < 0 ? ColType::Float : ColType::Int;
    case 23: return ColType::Int;
    case 10: case 11: case 27: return ColType::Float;
    case 12: return ColType::Date;
    case 13: return ColType::Time;
    case 35: return ColType::Timestamp;
    case 14: case 37: case 40: return ColType::Text;
    case 261: return subType == 1 ? ColType::TextBlob : ColType::BinaryBlob;
    default: return ColType::Other;
    }
}

} // namespace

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
        unit.commit();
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
    I.links.clear();

    // column types of the target tables, read once
    {
        FbStatement st(tra);
        st.prepare(QStringLiteral(
            "select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
            "F.RDB$FIELD_SCALE from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "where RF.RDB$RELATION_NAME in ('WORKERS','CLIENTS','CONTRACTS','CONTRACT_PAYMENTS','CONTRACT_ADDONS',"
            "'CONTACTINFO','OBTAINED_GOODS','CASH','START_CASH2','WORK_SHIFTS') order by 1, RF.RDB$FIELD_POSITION"));
        st.execute();
        I.types.clear();
        QHash<QString, QStringList> order;
        while (st.fetch()) {
            const QString t = st.value(0).toString(), c = st.value(1).toString();
            I.types[t].insert(c, typeOf(st.value(2).toInt(), st.value(3).toInt(), st.value(4).toInt()));
            order[t] << c;
        }
        st.close();
        auto build = [&](TableWriter& w, const QString& table, int counter, const QSet<QString>& leftOut,
                         const QHash<QString, ColumnRule>& rules) {
            w.table = table;
            w.counter = counter;
            w.columns.clear();
            w.types.clear();
            w.rules.clear();
            for (const QString& c : order.value(table)) {
                if (leftOut.contains(c)) continue;
                w.columns << c;
                w.types << I.types[table].value(c);
                w.rules << rules.value(c, ColumnRule{});
            }
            QStringList marks;
            for (int i = 0; i < w.columns.size(); ++i) marks << QStringLiteral("?");
            w.st = std::make_unique<FbStatement>(tra);
            w.st->prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, w.columns.join(u','), marks.join(u',')));
        };
        auto R = [](Rule r, const QString& def = {}, const QString& element = {}) { return ColumnRule{r, def, element}; };
        const ColumnRule key = R(Rule::Key), code = R(Rule::Code);
        // workers: the name and the mark only (the password form stays at the branch)
        QSet<QString> workerOut;
        for (const QString& c : order.value(QStringLiteral("WORKERS")))
            if (c != QLatin1String("ID") && c != QLatin1String("NAME") && c != QLatin1String("BRANCH_ID")) workerOut << c;
        build(I.wWorker, QStringLiteral("WORKERS"), 104, workerOut,
              {{QStringLiteral("ID"), key}, {QStringLiteral("NAME"), R(Rule::Default, QStringLiteral("-БЕЗ ИМЕ-"))},
               {QStringLiteral("BRANCH_ID"), code}});
        build(I.wClient, QStringLiteral("CLIENTS"), 2, {},
              {{QStringLiteral("ID"), key},
               {QStringLiteral("FIRST_NAME"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ИМЕ-"))},
               {QStringLiteral("MIDDLE_NAME"), R(Rule::Default, QStringLiteral("-БЕЗ ПРЕЗИМЕ-"))},
               {QStringLiteral("LAST_NAME"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ФАМИЛИЯ-"))},
               {QStringLiteral("EGN"), R(Rule::DefaultBlank, QStringLiteral("1"))},
               {QStringLiteral("CITY"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ГРАД-"))},
               {QStringLiteral("PASS_NUMBER"), R(Rule::DefaultBlank, QStringLiteral("1"))},
               {QStringLiteral("PASS_ISSUER"), R(Rule::DefaultMissingOrBlank, QStringLiteral("-БЕЗ ИЗДАТЕЛ-"))},
               {QStringLiteral("PASS_CITY"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ ГРАД-"))},
               {QStringLiteral("ADDRESS"), R(Rule::DefaultBlank, QStringLiteral("-БЕЗ АДРЕС-"))},
               {QStringLiteral("BRANCH_ID"), code}});
        build(I.wContract, QStringLiteral("CONTRACTS"), 3, {},
              {{QStringLiteral("ID"), key},
               {QStringLiteral("USER_ID"), R(Rule::Worker)},
               {QStringLiteral("CONTRACT_NO"), R(Rule::Default, QStringLiteral("-1"))},
               {QStringLiteral("IS_ANNEX"), R(Rule::Default, QStringLiteral("2"))},
               {QStringLiteral("CONTRACT_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
               {QStringLiteral("CONTRACT_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
               {QStringLiteral("STATUS"), R(Rule::Default, QStringLiteral("5"))},
               {QStringLiteral("CLIENT_ID"), R(Rule::Parent)},
               {QStringLiteral("ITEM_DESCRIPTION"), R(Rule::Default, QStringLiteral("-Няма описание-"))},
               {QStringLiteral("ITEM_STATUS"), R(Rule::Default, QString())},
               {QStringLiteral("LOAN"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
               {QStringLiteral("INTEREST_TYPE"), R(Rule::Default, QStringLiteral("5"))},
               {QStringLiteral("CONTRACT_TERM"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("CURRENCY"), R(Rule::Default, QStringLiteral("1"))},
               {QStringLiteral("OWN_AFTER_DAYS"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("ITEM_BRAND"), R(Rule::Brand, {}, QStringLiteral("THE_BRAND"))},
               {QStringLiteral("BRANCH_ID"), code},
               {QStringLiteral("IS_OWNER"), R(Rule::Default, QStringLiteral("1"))},
               {QStringLiteral("OVERPAID_INTEREST"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("PASSED_TO_ID"), R(Rule::LinkLater)},
               {QStringLiteral("PASSED_FROM_ID"), R(Rule::LinkLater)}});
        const QHash<QString, ColumnRule> paymentRules{
            {QStringLiteral("ID"), key},
            {QStringLiteral("CONTRACT_ID"), R(Rule::Parent)},
            {QStringLiteral("PAYMENT_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
            {QStringLiteral("LOAN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
            {QStringLiteral("LOAN_AMOUNT"), R(Rule::Default, QStringLiteral("0.00"))},
            {QStringLiteral("LOAN_INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
            {QStringLiteral("PAYMENT_INTEREST"), R(Rule::Default, QStringLiteral("0.00"))},
            {QStringLiteral("PAYMENT_LOAN"), R(Rule::Default, QStringLiteral("0.00"))},
            {QStringLiteral("PAYMENT_PREPAY"), R(Rule::Default, QStringLiteral("0"))},
            {QStringLiteral("LOAN_INTEREST_TYPE"), R(Rule::Default, QStringLiteral("0"))},
            {QStringLiteral("PO_NUMBER"), R(Rule::Default, QStringLiteral("1"))}};
        build(I.wPayment, QStringLiteral("CONTRACT_PAYMENTS"), 112, {}, paymentRules);
        build(I.wAddon, QStringLiteral("CONTRACT_ADDONS"), 122, {}, paymentRules);
        build(I.wContact, QStringLiteral("CONTACTINFO"), 5, {},
              {{QStringLiteral("ID"), key}, {QStringLiteral("CONTACT_ID"), R(Rule::Parent)},
               {QStringLiteral("CONTACTINFO_TYPE_ID"), R(Rule::Default, QStringLiteral("1"))}});
        // goods: keys of rows the file does not carry (items, invoices, categories) stay empty
        build(I.wGood, QStringLiteral("OBTAINED_GOODS"), 102,
              {QStringLiteral("ITEM_ID"), QStringLiteral("INVOICE_ID"), QStringLiteral("CATEGORY_ID")},
              {{QStringLiteral("ID"), key},
               {QStringLiteral("CONTRACT_ID"), R(Rule::Contract, QStringLiteral("-1"))},
               {QStringLiteral("CONTRACT_NO"), R(Rule::Default, QStringLiteral("-1"))},
               {QStringLiteral("DESCRIPTION"), R(Rule::Default, QStringLiteral("-НЯМА ОПИСАНИЕ-"))},
               {QStringLiteral("OWN_DATE"), R(Rule::Default, QStringLiteral("01.01.1980"))},
               {QStringLiteral("MIN_SALE_PRICE"), R(Rule::Default, QStringLiteral("0.00"))},
               {QStringLiteral("FROM_CLIENT"), R(Rule::Default, QStringLiteral("-НЯМА ИМЕ НА КЛИЕНТА-"))},
               {QStringLiteral("FROM_CLIENT_ID"), R(Rule::Client, QStringLiteral("-1"))},
               {QStringLiteral("BRAND_ID"), R(Rule::Brand, {}, QStringLiteral("THE_BRAND"))},
               {QStringLiteral("BUYER_ID"), R(Rule::Buyer)},
               {QStringLiteral("IS_SCRAPPED"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("BRANCH_ID"), code}});
        build(I.wCash, QStringLiteral("CASH"), 12, {},
              {{QStringLiteral("ID"), key}, {QStringLiteral("USER_ID"), R(Rule::Worker)},
               {QStringLiteral("THE_DAY"), R(Rule::Default, QStringLiteral("01.01.1980"))},
               {QStringLiteral("THE_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
               {QStringLiteral("AMOUNT"), R(Rule::Default, QStringLiteral("0.00"))},
               {QStringLiteral("OPCODE"), R(Rule::Default, QStringLiteral("3"))},
               {QStringLiteral("NOTES"), R(Rule::AsText)},
               {QStringLiteral("BRANCH_ID"), code}});
        build(I.wDayCash, QStringLiteral("START_CASH2"), 0, {},
              {{QStringLiteral("THE_DAY"), R(Rule::Default, QStringLiteral("01.01.1980"))},
               {QStringLiteral("CASH"), R(Rule::Default, QStringLiteral("0.00"))},
               {QStringLiteral("BRANCH_ID"), code}});
        build(I.wShift, QStringLiteral("WORK_SHIFTS"), 105, {},
              {{QStringLiteral("ID"), key},
               {QStringLiteral("WORKER_ENDING"), R(Rule::Worker)},
               {QStringLiteral("WORKER_BEGINING"), R(Rule::Worker)},
               {QStringLiteral("SHIFT_TIME"), R(Rule::Default, QStringLiteral("01.01.1980 00:00"))},
               {QStringLiteral("EXPECTED_CASH"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("ACTUAL_CASH"), R(Rule::Default, QStringLiteral("0"))},
               {QStringLiteral("REMARKS"), R(Rule::AsText)},
               {QStringLiteral("BRANCH_ID"), code}});
        I.brandFind = std::make_unique<FbStatement>(tra);
        I.brandFind->prepare(QStringLiteral("select first 1 ID from BRANDS where NAME = ? order by ID"));
        I.brandAdd = std::make_unique<FbStatement>(tra);
        I.brandAdd->prepare(QStringLiteral("insert into BRANDS (ID, NAME) values (?, ?)"));
        I.buyerFind = std::make_unique<FbStatement>(tra);
        I.buyerFind->prepare(QStringLiteral("select first 1 ID from BUYERS where EGN = ? order by ID"));
    }

    // keys drawn from their counters in blocks on the counter transaction: a
    // block is committed at once, so no other workstation gets its keys
    auto nextKey = [&](int counter) -> int {
        Impl::Block& b = I.keys[counter];
        if (b.next > b.last) {
            const int n = b.size;
            b.size = std::min(b.size * 2, 4096);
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
            b.last = last;
            b.next = last - n + 1;
        }
        return int(b.next++);
    };

    auto brandId = [&](const QString& name) -> QVariant {
        auto it = I.brands.constFind(name);
        if (it != I.brands.constEnd()) return *it;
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
        I.brands.insert(name, id);
        return id;
    };

    auto mapped = [](const QHash<QString, int>& map, const QString& text) -> QVariant {
        return map.value(text.trimmed(), 0);
    };

    // Inserts one record; returns its new key (0 for a table without one).
    auto write = [&](TableWriter& w, const QHash<QString, QString>& rec, int parent) -> int {
        int newKey = 0;
        QString passedTo, passedFrom;
        for (int i = 0; i < w.columns.size(); ++i) {
            const QString& col = w.columns[i];
            const ColumnRule& r = w.rules[i];
            const QString elem = r.element.isEmpty() ? col : r.element;
            auto it = rec.constFind(elem);
            const bool present = it != rec.constEnd();
            const QString text = present ? *it : QString();
            QVariant v;
            switch (r.rule) {
            case Rule::IfPresent:
                if (present && !text.isEmpty()) v = FieldFromText(w.types[i], text, col);
                break;
            case Rule::AsText:
                if (present && !text.isEmpty()) v = text;
                break;
            case Rule::Default:
                v = FieldFromText(w.types[i], present ? text : r.def, col);
                break;
            case Rule::DefaultBlank:
                v = FieldFromText(w.types[i], present && !text.trimmed().isEmpty() ? text : r.def, col);
                break;
            case Rule::DefaultMissingOrBlank:
                v = FieldFromText(w.types[i], present && !text.trimmed().isEmpty() ? text : r.def, col);
                break;
            case Rule::Worker: v = mapped(I.workers, present ? text : QStringLiteral("0")); break;
            case Rule::Client: v = mapped(I.clients, present ? text : r.def); break;
            case Rule::Contract: v = mapped(I.contracts, present ? text : r.def); break;
            case Rule::Brand:
                if (present && !text.isEmpty()) v = brandId(text);
                break;
            case Rule::Buyer: {
                // a buyer the head office already has keeps its key, so a second
                // import of the same file writes the same rows as the first
                const QString egn = rec.value(QStringLiteral("BUYER_EGN"));
                if (!egn.isEmpty()) {
                    I.buyerFind->setParam(0, egn);
                    I.buyerFind->execute();
                    if (I.buyerFind->fetch()) v = I.buyerFind->value(0);
                    I.buyerFind->close();
                }
                break;
            }
            case Rule::Code: v = m_code; break;
            case Rule::Key: newKey = nextKey(w.counter); v = newKey; break;
            case Rule::Parent: v = parent; break;
            case Rule::LinkLater:
                if (col == QLatin1String("PASSED_TO_ID")) passedTo = text;
                else passedFrom = text;
                break;
            }
            w.st->setParam(i, v);
        }
        // the day the contract is paid up only where it has an end day
        if (&w == &I.wContract) {
            const int endIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_END")));
            const int payIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_PAY_DATE")));
            const int loanIdx = int(w.columns.indexOf(QStringLiteral("LOAN")));
            const int activeIdx = int(w.columns.indexOf(QStringLiteral("ACTIVE_AMOUNT")));
            const QString end = rec.value(QStringLiteral("CONTRACT_END"));
            if (payIdx >= 0) {
                if (end.isEmpty()) w.st->setParam(payIdx, QVariant());
                else if (!rec.contains(QStringLiteral("CONTRACT_PAY_DATE")))
                    w.st->setParam(payIdx, FieldFromText(w.types[endIdx], end, QStringLiteral("CONTRACT_END")));
            }
            if (activeIdx >= 0 && !rec.contains(QStringLiteral("ACTIVE_AMOUNT")))
                w.st->setParam(activeIdx, FieldFromText(ColType::Float, rec.value(QStringLiteral("LOAN"), QStringLiteral("0")),
                                                        QStringLiteral("LOAN")));
            Q_UNUSED(loanIdx);
            if (!passedTo.isEmpty() || !passedFrom.isEmpty()) I.links.push_back({newKey, passedTo, passedFrom});
        }
        w.st->execute();
        w.st->close();
        ++m_rows;
        if (OnRow) OnRow(m_rows);
        return newKey;
    };

    d->data.seek(0);
    QXmlStreamReader r(&d->data);
    const bool legacy = I.legacy;
    auto leafText = [&]() {
        QString t = r.readElementText(QXmlStreamReader::SkipChildElements);
        return legacy ? GridExport::FromWin1251(t.toLatin1()) : t;
    };
    // the leaf children of the current element up to the first group
    // element named in groups (returned), or to its end (empty)
    auto readFields = [&](QHash<QString, QString>& rec, std::initializer_list<const char*> groups) -> QString {
        while (r.readNextStartElement()) {
            const QStringView name = r.name();
            for (const char* g : groups)
                if (name == QLatin1String(g)) return name.toString();
            rec.insert(name.toString(), leafText());
        }
        return {};
    };
    auto eachRecord = [&](const char* recordName, const std::function<void()>& fn) {
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String(recordName)) fn();
            else r.skipCurrentElement();
        }
    };

    QHash<QString, QString> rec;
    rec.reserve(80);
    QHash<QString, QString> rest;
    if (!r.readNextStartElement()) fail(kReadDataError);   // dataroot
    while (r.readNextStartElement()) {
        const QStringView group = r.name();
        if (group == QLatin1String("workers")) {
            eachRecord("worker", [&] {
                rec.clear();
                readFields(rec, {});
                const int id = write(I.wWorker, rec, 0);
                I.workers.insert(rec.value(QStringLiteral("ID"), QStringLiteral("0")).trimmed(), id);
            });
        } else if (group == QLatin1String("clients")) {
            eachRecord("client", [&] {
                rec.clear();
                QString g = readFields(rec, {"contracts", "contacts"});
                const int client = write(I.wClient, rec, 0);
                I.clients.insert(rec.value(QStringLiteral("ID"), QStringLiteral("0")).trimmed(), client);
                while (!g.isEmpty()) {
                    if (g == QLatin1String("contracts")) {
                        eachRecord("contract", [&] {
                            rec.clear();
                            QString cg = readFields(rec, {"contract_payments", "contract_addons"});
                            const int contract = write(I.wContract, rec, client);
                            I.contracts.insert(rec.value(QStringLiteral("ID"), QStringLiteral("0")).trimmed(), contract);
                            while (!cg.isEmpty()) {
                                TableWriter& lines = cg == QLatin1String("contract_payments") ? I.wPayment : I.wAddon;
                                const char* lineName = cg == QLatin1String("contract_payments") ? "contract_payment" : "contract_addon";
                                eachRecord(lineName, [&] {
                                    QHash<QString, QString> line;
                                    readFields(line, {});
                                    write(lines, line, contract);
                                });
                                rest.clear();
                                cg = readFields(rest, {"contract_payments", "contract_addons"});
                            }
                        });
                    } else {
                        eachRecord("contact", [&] {
                            QHash<QString, QString> line;
                            readFields(line, {});
                            write(I.wContact, line, client);
                        });
                    }
                    rest.clear();
                    g = readFields(rest, {"contracts", "contacts"});
                }
            });
        } else if (group == QLatin1String("obtained_goods")) {
            eachRecord("obtained_good", [&] {
                rec.clear();
                readFields(rec, {});
                write(I.wGood, rec, 0);
            });
        } else if (group == QLatin1String("cash")) {
            eachRecord("cash_rec", [&] {
                rec.clear();
                readFields(rec, {});
                write(I.wCash, rec, 0);
            });
        } else if (group == QLatin1String("start_cash")) {
            FbStatement del(tra);
            del.prepare(QStringLiteral("delete from START_CASH2 where BRANCH_ID = ?"));
            del.setParam(0, m_code);
            del.execute();
            del.close();
            eachRecord("day_cash", [&] {
                rec.clear();
                readFields(rec, {});
                write(I.wDayCash, rec, 0);
            });
        } else if (group == QLatin1String("worker_shifts")) {
            eachRecord("worker_shift", [&] {
                rec.clear();
                readFields(rec, {});
                write(I.wShift, rec, 0);
            });
        } else {
            r.skipCurrentElement();   // "info" and what this program does not know
        }
    }
    if (r.hasError() || r.tokenType() == QXmlStreamReader::DTD) fail(kReadDataError);

    // prolongation chains, now that every contract of the file has its key
    if (!I.links.isEmpty()) {
        FbStatement up(tra);
        up.prepare(QStringLiteral("update CONTRACTS set PASSED_TO_ID = ?, PASSED_FROM_ID = ? where ID = ?"));
        for (const auto& l : I.links) {
            auto link = [&](const QString& t) -> QVariant {
                auto it = I.contracts.constFind(t.trimmed());
                return it == I.contracts.constEnd() ? QVariant() : QVariant(*it);
            };
            up.setParam(0, link(l.to));
            up.setParam(1, link(l.from));
            up.setParam(2, l.id);
            up.execute();
            up.close();
        }
    }
    return true;
}

bool ImportBranchFile(TBaseDM& dm, const QString& path, QString* message, TBranchFigures* figures)
{
    TBranchImport imp(dm);
    bool ok = false;
    try {
        ok = imp.Open(path) && imp.CheckImportSource() && imp.Run();
        if (!ok && message) *message = imp.Message();
        if (ok && figures) *figures = BranchFigures(dm, imp.Code());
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

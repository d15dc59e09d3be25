#include "BranchExchange.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "BusinessUtils.h"
#include "ErrorLog.h"
#include "SecretBox.h"
#include "data/MoneyJournal.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "grid/GridExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QBuffer>
#include "XmlIn.h"
#include "XmlOut.h"
#include "ZipOut.h"

#include <ibase.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace Exchange {

qint64 MaxDataBytes = kDefaultMaxDataBytes;
qint64 MinFreeTempBytes = kDefaultMinFreeTempBytes;

namespace {

const QString kReadFileError = QStringLiteral("Грешка при четене от файла!");
const QString kReadDataError = QStringLiteral("Грешка при четене на данните!");
// a file of a branch the head office does not know (by its code)
QString notRegistered(int code)
{
    return QStringLiteral("Обект с код %1 не е регистриран в централата!\r\n"
                          "Добавете обекта с код %1 в списъка \"Обекти\" и опитайте отново.\r\nНищо не е внесено.")
        .arg(code);
}
const QString kNoBranch = QStringLiteral(
    "Обекта за който се прави импорт не съществува!\r\nМоля, добавете го и опитайте отново!");

// Leaves the current operation with a message meant for the user. Run and ImportBranchFile turn
// the exception back into a false result with that text, so code below them can refuse from any
// depth without passing a status up.
[[noreturn]] void fail(const QString& message) { throw TExchangeError{message}; }

// ---- text forms --------------------------------------------------------

enum class DateForm { Short, TwoDigitMonth };

// Figures, dates and moments as the file has always written them, made into
// ASCII without a format parser: a file of a large shop holds millions.
char* twoDigits(char* p, int v)
{
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}

// The day always has two digits, while the month has two only in the TwoDigitMonth form: 5 March
// 2024 becomes "05.3.2024" in the short form and "05.03.2024" in the other. From October on both
// forms agree. The reader accepts one or two digits for either part.
char* dayChars(char* p, const QDate& d, DateForm form)
{
    const int year = d.year();
    // A year outside 0 to 9999 does not fit the two pairs of digits written below, so it goes
    // through snprintf, which writes as many digits as it needs.
    if (year < 0 || year > 9999) return p + std::snprintf(p, 24, form == DateForm::TwoDigitMonth ? "%02d.%02d.%04d" : "%02d.%d.%04d",
                                                          d.day(), d.month(), year);
    p = twoDigits(p, d.day());
    *p++ = '.';
    const int m = d.month();
    if (m >= 10 || form == DateForm::TwoDigitMonth) p = twoDigits(p, m);
    else *p++ = char('0' + m);
    *p++ = '.';
    p = twoDigits(p, year / 100);
    return twoDigits(p, year % 100);
}

// whole seconds as the file always had them; milliseconds only when there are some
char* timeChars(char* p, const QTime& t)
{
    p = twoDigits(p, t.hour());
    *p++ = ':';
    p = twoDigits(p, t.minute());
    *p++ = ':';
    p = twoDigits(p, t.second());
    // The fraction has three digits with leading zeros, so 7 milliseconds become ".007" and 250
    // become ".250". Read back as ".7" the first would be 700 milliseconds, as the reader pads
    // short fractions on the right.
    if (const int ms = t.msec()) {
        *p++ = '.';
        *p++ = char('0' + ms / 100);
        p = twoDigits(p, ms % 100);
    }
    return p;
}

char* momentChars(char* p, const QDateTime& dt)
{
    p = dayChars(p, dt.date(), DateForm::Short);
    *p++ = ' ';
    return timeChars(p, dt.time());
}

// the shortest text that reads back as the same double, without an exponent
// for the figures of a shop
char* figureChars(char* p, double v)
{
    // Zero, minus zero, infinities and NaN all become "0", so the document never carries a figure
    // that the import would refuse as not finite.
    if (v == 0 || !std::isfinite(v)) {
        *p++ = '0';
        return p;
    }
    const double a = std::fabs(v);
    // Inside this range the text is plain digits, such as 1250.5 as "1250.5". Outside it to_chars
    // picks the shorter notation, so 1e20 is written as "1e+20"; the import's quick reader turns
    // that down and the general one reads it. The point is a dot whatever the locale.
    return (a >= 1e-6 && a < 1e15) ? std::to_chars(p, p + 40, v, std::chars_format::fixed).ptr : std::to_chars(p, p + 40, v).ptr;
}

// The general text form of a database value, used by writeValue for the types it has no direct
// case for. Null gives an empty string, which the caller leaves out of the document. Binary data
// becomes Base64, the form the BinaryBlob case of FieldFromText reads. The form argument matters
// for dates only; moments keep the short month.
QString valueText(const QVariant& v, DateForm form)
{
    if (v.isNull()) return {};
    char buf[64];
    switch (v.typeId()) {
    case QMetaType::QDate: return QString::fromLatin1(buf, dayChars(buf, v.toDate(), form) - buf);
    case QMetaType::QDateTime: return QString::fromLatin1(buf, momentChars(buf, v.toDateTime()) - buf);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double: case QMetaType::Float: return QString::fromLatin1(buf, figureChars(buf, v.toDouble()) - buf);
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

// ---- writing the columns of a result ------------------------------------------

// One column of a query as the file writes it, worked out once per query.
struct ColumnOut {
    int index;
    TXmlOut::Tag tag;
    DateForm form = DateForm::Short;
    bool passMark = false;   // a non-empty value is written as "1"
};

// Works out for each column of a query, once, its position in the row, its ready-made tag and its
// form, so the row loop compares no names. Skipped columns get no entry, hence the stored index:
// without columns 0 and 1 the first entry points at row value 2. The statement must already be
// prepared, as its column names are read here.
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
    // Each case reads the variant's storage directly as the very type reported by typeId, which
    // avoids a conversion for each value. The cast is valid only while case and type match, so a
    // new type needs its own case or must be left to the default branch.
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
        // An empty string is left out just like a null, so the two cannot be told apart in the
        // document. On import the column's rule decides what a missing element means.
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
    // Numbers and dates come down here with their text in buf. They hold only ASCII digits and
    // signs, so they go out through writeLeafPlain, while free text above goes through writeLeaf.
    if (c.passMark) w.writeLeafPlain(c.tag, "1", 1);
    else w.writeLeafPlain(c.tag, buf, size_t(end - buf));
}

void writeColumns(TXmlOut& w, const std::vector<ColumnOut>& cols, const FbStatement& st)
{
    const QVariantList& row = st.row();
    for (const ColumnOut& c : cols) writeValue(w, c, row[c.index]);
}

// A query with one row of look-ahead. The constructor already fetches the first row, so st.row()
// may be read exactly while has is true, and next must be called to move on. The merge in
// WriteExportContent depends on being able to look at a row without consuming it.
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

// Writes one whole table as a group element with one record element per row. The group is written
// even when the query returns nothing, so the importer still meets it; for "start_cash" that
// matters, because meeting the group is what makes it clear the old rows.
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

// ---- HMAC ------------------------------------------------------------------

QByteArray keyBytes(const QString& key) { return key.toUtf8(); }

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

// The day in the file's name and the mail's subject as the head office has
// always matched them ("05.3.2024"), apart from the dates the program shows.
QString exchangeDay(const QDate& day)
{
    return valueText(QVariant(day), DateForm::Short);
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
    // An empty string stands both for no key and for no settings object; CheckExportReady refuses
    // either one through the length test.
    return dm.Settings() ? dm.Settings()->ReadString(QStringLiteral("BRANCH_KEY"), QString()) : QString();
}

void WriteBranchKey(TBaseDM& dm, const QString& key)
{
    if (!dm.Settings()) return;
    dm.Settings()->WriteString(QStringLiteral("BRANCH_KEY"), key);
    dm.Settings()->Save();
}

// Throws unless the branch has a code and a key of at least kMinKeyLength characters.
// WriteExportFile calls it before it creates anything, so a branch that is not set up leaves no
// partial archive behind.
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

// Returns the raw 32-byte HMAC-SHA256 of a file, read in pieces of 1 MiB so that memory does not
// grow with the file. It is taken over the unpacked XML, not over the archive, and must give the
// same value as the one TExportPipe builds piece by piece during export.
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

// The signature travels as the archive's comment: the tag followed by 64 hex digits for the 32
// bytes. Open looks for the same tag and decodes what follows it.
QByteArray hmacComment(const QByteArray& hmac) { return QByteArray(kHmacTag) + hmac.toHex(); }

// The archive is written beside its place and renamed over it at the end:
// a failure leaves nothing at the path and the earlier file as it was.
void replaceWith(const QString& part, const QString& zipPath)
{
    // QFile::rename does not overwrite an existing file, so the earlier archive has to be removed
    // before the new one can take its name.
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
    // The error text is read from the archive object before the part file is removed and goes into
    // the message as its second line.
    const QString why = zip.errorText();
    QFile::remove(part);
    fail(QStringLiteral("Файлът %1 не може да бъде записан!\r\n%2").arg(zipPath, why));
}

} // namespace

// Packs a ready XML file into an archive together with an HMAC the caller has already worked out.
// Nothing here checks that the two belong together; a mismatch shows only when the archive is
// imported.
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
            // A read error counts as a failed write, so finishArchive removes the part file
            // instead of closing a shortened document with a signature that does not fit it.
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
        // The HMAC state is set up and the device opened before the thread starts, as the thread
        // uses the state from its first piece on. From then until stop has joined the thread,
        // m_state and m_zip belong to the worker alone.
        crypto_auth_hmacsha256_init(&m_state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
        open(QIODevice::WriteOnly);
        m_worker = std::thread([this] { run(); });
    }
    // Joining here matters when WriteExportXml throws and finish is never reached: destroying a
    // std::thread that is still joinable would end the program. After a normal finish the call
    // does nothing.
    ~TExportPipe() override { stop(); }

    // Waits for the last piece; false when the archive could not be written.
    bool finish(QByteArray* mac)
    {
        // The thread must have ended before the result is read. Only then has the last piece
        // passed through the HMAC, and only then may this thread touch m_state.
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
        // Blocks while four pieces are waiting, which makes the database side slow down to the
        // speed of the compression. The data is copied because the caller may reuse its buffer as
        // soon as this returns. A failure also ends the wait, so the writer does not hang on an
        // archive that can no longer be written.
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
                // The wait ends either with a piece or with m_done, and the queue is looked at
                // first. So the thread leaves only when it is told to stop and nothing is left,
                // and pieces queued before stop are still written.
                if (m_queue.empty()) return;
                piece = std::move(m_queue.front());
                m_queue.pop_front();
                m_room.notify_one();
            }
            // After a failure the thread keeps taking pieces off the queue without using them.
            // That frees room for a writer that is already waiting and lets stop join the thread
            // in the usual way.
            if (m_failed) continue;
            crypto_auth_hmacsha256_update(&m_state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                          quint64(piece.size()));
            // The piece went into the HMAC before compression, and the lock is not held during
            // either step, so the other thread can queue the next piece meanwhile.
            if (!m_zip.write(piece.constData(), piece.size())) {
                m_failed = true;
                m_room.notify_one();
            }
        }
    }
    void stop()
    {
        // Makes a second call harmless: finish calls this first and the destructor calls it again.
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex so that the worker cannot test the flag, find it false and start
            // waiting just after the notification has gone by.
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
    // Atomic because both threads read it without holding the mutex, while the worker sets it.
    std::atomic<bool> m_failed{false};
};

} // namespace

// Makes the signed archive in one pass: rows are fetched here while the pipe's thread signs and
// packs them, so the XML never stands unpacked on the disk. The result is built as "path.part" and
// takes the real name only after the archive has been closed without error.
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
        // The pipe lives only inside this try block, so its thread is joined before the archive
        // object it refers to is finished or destroyed. An exception from the database or the
        // writer removes the part file and goes on to the caller unchanged.
        try {
            TExportPipe pipe(zip, keyBytes(ReadBranchKey(dm)));
            WriteExportXml(dm, &pipe);
            // A false result here is not thrown at once; finishArchive receives it, adds the
            // archive's own error text and does the clean-up.
            written = pipe.finish(&mac);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
        finishArchive(zip, written, mac, part, path);
    }
    replaceWith(part, path);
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
    // Without contracts the two sums are null in SQL and come out as 0 here. Rows with STATUS 2
    // are the ones counted as active, and only their ACTIVE_AMOUNT goes into the principal. The
    // code argument is the branch's code, which is what BRANCH_ID holds in the imported tables.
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
    // A branch with no rows in START_CASH2 has no last day. The cash query is then not run, and
    // FiguresText leaves its line out.
    if (f.lastDay.isValid()) f.endOfLastDay = BranchEndOfDayCash(dm, f.lastDay, code);
    return f;
}

TBranchFigures ImportedBranchFigures(TBaseDM& dm, const TBranchImport& imp)
{
    TBranchFigures f = BranchFigures(dm, imp.Code());
    // the branch's own end-of-day cash when its file tells it: the head office
    // holds no credits of the branch, so it cannot work it out whole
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
    // The length counts characters of the text, and the limit is the one CheckExportReady applies
    // at the branch, so a key accepted on one side is long enough for the other.
    if (key.size() < kMinKeyLength)
        fail(QStringLiteral("Ключът трябва да е поне %1 знака!").arg(kMinKeyLength));
    // Only the protected form goes into the database. If it cannot be made, nothing is stored and
    // the earlier key stays in place.
    const auto sealed = SecretBox::protect(key);
    if (!sealed) fail(QStringLiteral("Ключът не може да бъде съхранен защитено (вижте съобщението за файла с ключа)!"));
    dm.ExecSQL(QStringLiteral("update BRANCHES set EXCH_KEY = :K where ID = :ID"),
               {{QStringLiteral("K"), *sealed}, {QStringLiteral("ID"), branchId}});
}

bool BranchHasKey(TBaseDM& dm, int branchId)
{
    // Tells only whether something is stored. CheckImportSource can still refuse the branch when
    // the stored form cannot be opened on this machine.
    return !dm.SelectValue(QStringLiteral("select EXCH_KEY from BRANCHES where ID = :ID"), {{QStringLiteral("ID"), branchId}})
                .toString()
                .isEmpty();
}

bool CheckImportCurrency(const QHash<QString, QString>& info, QString* message)
{
    // files made before the euro carry no currency: they are in leva
    bool ok = false;
    int branch = info.value(QStringLiteral("currency")).trimmed().toInt(&ok);
    // A missing or unreadable currency counts as leva, and so does any number other than the
    // euro's. A file without the field is therefore accepted only where the head office itself
    // keeps its accounts in leva.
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

// The kinds of column the import converts text into. They are worked out from the database's own
// description of each table, so the same element text can become a number in one table and stay
// text in another.
enum class ColType { Int, Float, Date, Time, Timestamp, Text, TextBlob, BinaryBlob, Other };

// Reads a day such as "5.3.2024", also with the " г." that may follow the year, which is cut out
// first as three characters. Text of another shape gives an invalid date, and so does an
// impossible day such as 31.2.2024.
QDate parseDay(QString t)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const int g = int(t.indexOf(QStringLiteral(" г.")));
    if (g >= 0) t.remove(g, 3);
    const auto m = re.match(t);
    return m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
}

// Reads a day with an optional time, whose seconds and fraction are optional too. A day alone
// means midnight. The ok flag is false both for a wrong shape and for values that do not exist,
// such as hour 25, and the result is then a null moment.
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
        // The fraction is filled up with zeros on the right before it is read as milliseconds, so
        // ".5" becomes 500 and ".25" becomes 250.
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3) ms += QLatin1Char('0');
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    }
    if (!d.isValid() || !t.isValid()) return {};
    *ok = true;
    return QDateTime(d, t);
}

// A moment of the file goes into the database as the wall clock it shows:
// no time zone between (a local clock would move a time in the spring's
// missing hour).
QDateTime wallClock(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }
// Stands for a moment that could not be read. FieldFromText and fastMoment both use it, so the
// quick and the general path store the same value.
const QDateTime kNoMoment = wallClock(QDate(1899, 12, 30), QTime(0, 0));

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
            // a blank figure is 0 as it always was; any other text would drop
            // the branch's sums at the head office without a word
            if (num.match(text).hasMatch() || !text.trimmed().isEmpty())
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
        return ok ? wallClock(dt.date(), dt.time()) : kNoMoment;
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

// ---- the same straight from the file's bytes --------------------------------
// The common forms (plain whole numbers and figures, "d.m.yyyy", "d.m.yyyy
// h:m:s") are read here without a string; anything else goes the long way
// through FieldFromText, so both give the same value.

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmedAscii(std::string_view s)
{
    while (!s.empty() && asciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && asciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// min..max digits at s[*i], their value into *v
bool digitsAt(std::string_view s, size_t* i, size_t min, size_t max, int* v)
{
    // Reads as many digits as allowed and then insists that no further digit follows, so "123"
    // fails where at most two are allowed instead of being read as 12. Position and value change
    // only on success.
    size_t n = 0;
    int x = 0;
    while (*i + n < s.size() && n < max && isDigit(s[*i + n])) x = x * 10 + (s[*i + n++] - '0');
    if (n < min || (*i + n < s.size() && isDigit(s[*i + n]))) return false;
    *i += n;
    *v = x;
    return true;
}

bool fastInt(std::string_view s, qlonglong* v)
{
    // At most 18 digits are taken, which fit a 64-bit number without an overflow check. Longer
    // numbers, a leading plus and empty text are turned down, and FieldFromText decides about
    // them.
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    if (s.size() == i || s.size() - i > 18) return false;
    qlonglong x = 0;
    for (size_t k = i; k < s.size(); ++k) {
        if (!isDigit(s[k])) return false;
        x = x * 10 + (s[k] - '0');
    }
    *v = i ? -x : x;
    return true;
}

bool fastFigure(std::string_view s, double* v)
{
    // -?digits(.digits)?
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    // The shape is checked before the conversion, because from_chars would also take exponents,
    // "inf" and "nan". So "12.50" is read here, while "5." and "1e+20" are left to FieldFromText.
    // The final test also turns down a figure that is out of range.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i < s.size()) {
        if (s[i] != '.') return false;
        size_t frac = 0;
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++frac;
        if (frac == 0 || i != s.size()) return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Returns true when the text has the shape of a day, even if no such day exists; 31.2.2024 gives
// true with an invalid date. The caller has to test the date itself. The position is left after
// the year, so the caller can go on to a time.
bool fastDay(std::string_view s, size_t* i, QDate* d)
{
    int day, month, year;
    if (!digitsAt(s, i, 1, 2, &day) || *i >= s.size() || s[(*i)++] != '.') return false;
    if (!digitsAt(s, i, 1, 2, &month) || *i >= s.size() || s[(*i)++] != '.') return false;
    if (!digitsAt(s, i, 4, 4, &year)) return false;
    *d = QDate(year, month, day);
    return true;
}

bool fastMoment(std::string_view s, QDateTime* dt)
{
    size_t i = 0;
    QDate d;
    if (!fastDay(s, &i, &d)) return false;
    QTime t(0, 0);
    if (i < s.size()) {
        // After the year there must be white space and then at least hours and minutes. Anything
        // else, such as " г." after the year, returns false and sends the text to the general
        // reader.
        if (!asciiSpace(s[i])) return false;
        while (i < s.size() && asciiSpace(s[i])) ++i;
        int h, m, sec = 0, ms = 0;
        if (!digitsAt(s, &i, 1, 2, &h) || i >= s.size() || s[i++] != ':' || !digitsAt(s, &i, 1, 2, &m)) return false;
        if (i < s.size()) {
            if (s[i++] != ':' || !digitsAt(s, &i, 1, 2, &sec)) return false;
            if (i < s.size()) {
                // Steps over the separator first and checks afterwards, at from - 1, that it was a
                // dot. The number of digits read, i - from, then tells how many zeros are missing:
                // for ".5" the loop runs twice and makes 5 into 500.
                const size_t from = ++i;
                if (s[from - 1] != '.' || !digitsAt(s, &i, 1, 3, &ms)) return false;
                for (size_t n = i - from; n < 3; ++n) ms *= 10;   // ".5" is half a second
            }
        }
        if (i != s.size()) return false;
        t = QTime(h, m, sec, ms);
    }
    *dt = d.isValid() && t.isValid() ? wallClock(d, t) : kNoMoment;
    return true;
}

// Converts the raw bytes of an element. Each quick reader that succeeds returns at once; a break
// means it was not sure, and the text is decoded and converted by FieldFromText. Times and binary
// data have no quick reader. A quick reader must therefore turn down whatever it would read
// differently from the general one.
QVariant FieldFromBytes(ColType type, std::string_view text, const TXmlIn& r, const QString& column)
{
    switch (type) {
    case ColType::Text: case ColType::TextBlob: return r.decode(text);
    case ColType::Int: {
        qlonglong v;
        if (fastInt(trimmedAscii(text), &v)) return v;
        break;
    }
    case ColType::Float: {
        double v;
        if (fastFigure(trimmedAscii(text), &v)) return v;
        break;
    }
    case ColType::Date: {
        const std::string_view t = trimmedAscii(text);
        size_t i = 0;
        QDate d;
        if (fastDay(t, &i, &d) && i == t.size()) return d.isValid() ? d : QDate(1899, 12, 30);
        break;
    }
    case ColType::Timestamp: {
        QDateTime dt;
        if (fastMoment(trimmedAscii(text), &dt)) return dt;
        break;
    }
    default: break;
    }
    return FieldFromText(type, r.decode(text), column);
}

// Blank as QString::trimmed sees it.
bool isBlank(std::string_view text, const TXmlIn& r)
{
    const std::string_view t = trimmedAscii(text);
    if (t.empty()) return true;
    // Text that is not empty after trimming and holds only ASCII has a visible character for this
    // purpose. Other bytes may still be Unicode white space, such as a no-break space, so only
    // then is the text decoded and trimmed again.
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
    return r.decode(t).trimmed().isEmpty();
}

// a key of the sender's as the maps hold it
QByteArray keyText(std::string_view text)
{
    // Keys are compared as text after trimming, not as numbers, so " 12 " and "12" are the same
    // key while "012" is another one.
    const std::string_view t = trimmedAscii(text);
    return QByteArray(t.data(), qsizetype(t.size()));
}

// Says where a column's value comes from. IfPresent gives null for a missing or empty element,
// Default replaces only a missing one, and the two blank rules also replace one that holds nothing
// but spaces. Worker, Client, Contract and Link translate a branch key through the maps. Key, Code
// and Parent take nothing from the file: they are the new key, the branch code and the enclosing
// record's key.
enum class Rule { IfPresent, Default, DefaultBlank, DefaultMissingOrBlank, AsText, Worker, Client, Contract, Brand,
                  Code, Key, Parent, Link, Buyer };

struct ColumnRule {
    Rule rule = Rule::IfPresent;
    QString def;
    QString element;   // element name when it differs from the column
};

// One target table: its insert statement, the rule of every column, and
// where each element of a record goes.
struct TableWriter {
    // The lists columns, types, rules, defaults and slot run in parallel, and their common index
    // is also the parameter number of the insert statement. They must be filled and changed
    // together, as the build step in ImportContent does.
    QString table;
    int counter = 0;
    QStringList columns;
    QVector<ColType> types;
    QVector<ColumnRule> rules;
    std::vector<QVariant> defaults;   // of the Default rules, made once
    std::vector<int> slot;            // column -> slot of its element
    QHash<QByteArray, int> slotOf;    // element name -> slot
    int slotCount = 0;
    // The slots are set for every table, whether or not it has such a column, so that these
    // elements are kept while a record is read. The indexes below stay -1 when the table lacks the
    // column and have to be tested before use.
    int idSlot = -1, egnSlot = -1, endSlot = -1, payDateSlot = -1, activeSlot = -1, loanSlot = -1;
    int endIdx = -1, payIdx = -1, activeIdx = -1;
    std::unique_ptr<FbStatement> st;

    int slotFor(const QString& element)
    {
        // Gives an element name its slot, the same one on each call, so two columns fed by one
        // element share its text. Slots are numbered from 0 in the order of first use, and
        // slotCount tells Record how many it needs.
        const QByteArray n = element.toLatin1();
        auto it = slotOf.constFind(n);
        if (it != slotOf.constEnd()) return *it;
        slotOf.insert(n, slotCount);
        return slotCount++;
    }
};

// The elements of one record as read, by slot.
struct Record {
    // The texts of all fields stand one after another in a single string, and at holds offset and
    // length for each slot. Offsets are kept rather than pointers because the string may move as
    // it grows. A view from text() is good only until the next set or reset.
    std::string arena;
    std::vector<std::pair<quint32, quint32>> at;
    std::vector<char> has;

    void reset(int count)
    {
        arena.clear();
        // Clearing has is enough to forget the earlier record: the old offsets in at are not read
        // while the flag is 0.
        has.assign(size_t(count), 0);
        at.resize(size_t(count));
    }
    bool present(int s) const { return s >= 0 && has[size_t(s)]; }
    std::string_view text(int s) const
    {
        // A missing field and an empty one both give an empty view; only present() tells them
        // apart, which is what the Default rule depends on.
        if (!present(s)) return {};
        return std::string_view(arena).substr(at[size_t(s)].first, at[size_t(s)].second);
    }
    void set(int s, const std::string& text)
    {
        has[size_t(s)] = 1;
        // The offset is taken before the text is appended. If an element comes twice in a record,
        // the later text wins and the first simply stays unused in the string.
        at[size_t(s)] = {quint32(arena.size()), quint32(text.size())};
        arena += text;
    }
};

} // namespace

struct TBranchImport::Impl {
    QString path;   // the archive, unpacked only once its signature holds
    QTemporaryFile data{QDir::tempPath() + QStringLiteral("/korvina_import_XXXXXX.xml")};
    QHash<QByteArray, int> workers, clients, contracts;
    QHash<QByteArray, int> brands;
    QHash<QByteArray, QVariant> buyers;
    struct Block { qint64 next = 1, last = 0; int size = 64; };
    QHash<int, Block> keys;
    TableWriter wWorker, wClient, wContract, wPayment, wAddon, wContact, wGood, wCash, wDayCash, wShift;
    std::unique_ptr<FbStatement> brandFind, brandAdd, buyerFind;
    qint64 journalSeals = -1;   // the seals of the branch's journal checked in the file; -1: no journal in it
};

TBranchImport::TBranchImport(TBaseDM& dm) : m_dm(dm), d(std::make_unique<Impl>()) {}
TBranchImport::~TBranchImport() = default;

qint64 TBranchImport::JournalSeals() const { return d->journalSeals; }

bool TBranchImport::refuse(const QString& message)
{
    // Returns false in every case, so that a refusal can be written as one return statement
    // together with its message.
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

namespace {

// Maps the type numbers of the Firebird system tables to the kinds above. A whole-number type with
// a negative scale holds a decimal figure, so it counts as Float; treated as Int, "12.50" would be
// read as 0. For a blob the subtype separates text from binary data.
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
    I.brands.clear();
    I.buyers.clear();

    // column types of the target tables, read once
    {
        FbStatement st(tra);
        st.prepare(QStringLiteral(
            "select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
            "F.RDB$FIELD_SCALE from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "where RF.RDB$RELATION_NAME in ('WORKERS','CLIENTS','CONTRACTS','CONTRACT_PAYMENTS','CONTRACT_ADDONS',"
            "'CONTACTINFO','OBTAINED_GOODS','CASH','START_CASH2','WORK_SHIFTS') order by 1, RF.RDB$FIELD_POSITION"));
        st.execute();
        QHash<QString, QHash<QString, ColType>> types;
        QHash<QString, QStringList> order;
        while (st.fetch()) {
            const QString t = st.value(0).toString(), c = st.value(1).toString();
            types[t].insert(c, typeOf(st.value(2).toInt(), st.value(3).toInt(), st.value(4).toInt()));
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
            w.defaults.clear();
            w.slot.clear();
            w.slotOf.clear();
            w.slotCount = 0;
            for (const QString& c : order.value(table)) {
                if (leftOut.contains(c)) continue;
                const ColType type = types[table].value(c);
                const ColumnRule rule = rules.value(c, ColumnRule{});
                w.columns << c;
                w.types << type;
                w.rules << rule;
                const bool hasDefault =
                    rule.rule == Rule::Default || rule.rule == Rule::DefaultBlank || rule.rule == Rule::DefaultMissingOrBlank;
                w.defaults.push_back(hasDefault ? FieldFromText(type, rule.def, c) : QVariant());
                w.slot.push_back(w.slotFor(rule.element.isEmpty() ? c : rule.element));
            }
            // elements read beside the columns' own
            w.idSlot = w.slotFor(QStringLiteral("ID"));
            w.egnSlot = w.slotFor(QStringLiteral("BUYER_EGN"));
            w.endSlot = w.slotFor(QStringLiteral("CONTRACT_END"));
            w.payDateSlot = w.slotFor(QStringLiteral("CONTRACT_PAY_DATE"));
            w.activeSlot = w.slotFor(QStringLiteral("ACTIVE_AMOUNT"));
            w.loanSlot = w.slotFor(QStringLiteral("LOAN"));
            w.endIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_END")));
            w.payIdx = int(w.columns.indexOf(QStringLiteral("CONTRACT_PAY_DATE")));
            w.activeIdx = int(w.columns.indexOf(QStringLiteral("ACTIVE_AMOUNT")));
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
               {QStringLiteral("PASSED_TO_ID"), R(Rule::Link)},
               {QStringLiteral("PASSED_FROM_ID"), R(Rule::Link)}});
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
                v = mapped(rule.rule == Rule::Client ? I.clients : I.contracts,
                           present ? text : std::string_view(def.constData(), size_t(def.size())));
                break;
            }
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

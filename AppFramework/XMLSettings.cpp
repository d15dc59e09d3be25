#include "XMLSettings.h"
#include "SecretBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

bool isNameStart(QChar c)
{
    return c == u'_' || (c.unicode() < 0x80 ? (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                                            : c.isLetter());
}

bool isNameChar(QChar c)
{
    if (isNameStart(c)) return true;
    if (c.unicode() < 0x80) return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    return c.isLetterOrNumber() || c.isMark();
}

// "_x" + four hex digits + "_" stands for the character with that code.
bool isEscapeAt(const QString& s, qsizetype i)
{
    if (i + 7 > s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isxdigit(s[k].toLatin1())) return false;
    return true;
}

QString escapeChar(QChar c)
{
    return QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("_X"), QStringLiteral("_x"));
}

// Characters that XML 1.0 allows in text at all.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// A value is written as text only when the reader gives back exactly the same
// string: no character XML forbids, no CR (line ends are normalised on read),
// and not white space alone (dropped on read).
bool isPlainValue(const QString& v)
{
    if (!v.isEmpty() && v.trimmed().isEmpty()) return false;
    for (const char32_t c : v.toUcs4())
        if (c == 0xD || !isXmlChar(c)) return false;
    return true;
}

const QString kEncAttr = QStringLiteral("enc");
const QString kBase64 = QStringLiteral("base64");

QStringList splitPath(const QString& p)
{
    QStringList parts = p.split(u'\\', Qt::SkipEmptyParts);
    for (auto& s : parts) s = s.trimmed();
    return parts;
}

QString elementText(const QDomElement& e)
{
    QString text;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isText() || n.isCDATASection()) text += n.nodeValue();
    if (e.attribute(kEncAttr) == kBase64) return QString::fromUtf8(QByteArray::fromBase64(text.trimmed().toLatin1()));
    return text;
}

void setElementText(QDomDocument& doc, QDomElement& e, const QString& value)
{
    while (e.hasChildNodes()) e.removeChild(e.firstChild());
    if (isPlainValue(value)) {
        e.removeAttribute(kEncAttr);
        e.appendChild(doc.createTextNode(value));
    } else {
        e.setAttribute(kEncAttr, kBase64);
        e.appendChild(doc.createTextNode(QString::fromLatin1(value.toUtf8().toBase64())));
    }
}
} // namespace

QString TXMLSettings::ElementName(const QString& key)
{
    // A key that is already a valid name is kept as it is, so files of
    // earlier versions read the same; anything else is escaped the way
    // XML tools commonly do it ("(" -> "_x0028_").
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        const bool ok = out.isEmpty() ? isNameStart(c) : isNameChar(c);
        // a literal "_xHHHH_" in a key would otherwise read back as an escape
        if (!ok || (c == u'_' && isEscapeAt(key, i))) out += escapeChar(c);
        else out += c;
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

bool TXMLSettings::IsValidElementName(const QString& name)
{
    if (name.isEmpty() || !isNameStart(name[0])) return false;
    for (const QChar c : name)
        if (!isNameChar(c)) return false;
    return true;
}

int TSettings::ReadInteger(const QString& key, int def) const
{
    // A control character that XML 1.0 does not allow in a document serves as the default, so
    // getting it back means the key gave no value.
    const QString marker = QStringLiteral("\x01");
    const QString s = ReadString(key, marker);
    if (s == marker) return def;
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;   // a value that is not a number reads as the default
}

// Only the number 1 is true: "2" reads as false, while "true" is not a number and gives the
// default.
bool TSettings::ReadBool(const QString& key, bool def) const
{
    return ReadInteger(key, def ? 1 : 0) == 1;
}

namespace {

// An empty result means the file could not be opened; keepBadCopy checks for it so that two
// unreadable files do not count as equal.
QByteArray fileHash(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace

QByteArray TXMLSettings::DropUnreadableElements(const QByteArray& bytes, QStringList* dropped)
{
    // A tolerant pass over the tags: elements whose names XML does not allow
    // go with everything inside them, characters XML does not allow are left
    // out; everything else is copied as it was. Only a file that this pass
    // makes readable is taken; anything else stays damaged.
    const QString in = QString::fromUtf8(bytes);
    QString out;
    out.reserve(in.size());
    int skipDepth = 0;
    auto copyUntil = [&](qsizetype& i, const QString& end) {
        const qsizetype j = in.indexOf(end, i);
        const qsizetype stop = j < 0 ? in.size() : j + end.size();
        if (skipDepth == 0) out += QStringView(in).mid(i, stop - i);
        i = stop;
    };
    qsizetype i = 0;
    while (i < in.size()) {
        if (in[i] != u'<') {
            const char32_t c = in[i].isSurrogate() && i + 1 < in.size() ? QChar::surrogateToUcs4(in[i], in[i + 1]) : in[i].unicode();
            const int width = c > 0xFFFF ? 2 : 1;
            if (skipDepth == 0 && isXmlChar(c) && !(in[i].isSurrogate() && width == 1)) out += QStringView(in).mid(i, width);
            i += width;
            continue;
        }
        if (in.mid(i, 2) == QLatin1String("<?")) { copyUntil(i, QStringLiteral("?>")); continue; }
        if (in.mid(i, 4) == QLatin1String("<!--")) { copyUntil(i, QStringLiteral("-->")); continue; }
        if (in.mid(i, 9) == QLatin1String("<![CDATA[")) { copyUntil(i, QStringLiteral("]]>")); continue; }
        if (in.mid(i, 2) == QLatin1String("<!")) { copyUntil(i, QStringLiteral(">")); continue; }
        const qsizetype close = in.indexOf(u'>', i);
        if (close < 0) return {};
        const QStringView tag = QStringView(in).mid(i + 1, close - i - 1);
        const bool endTag = tag.startsWith(u'/');
        const bool selfClosing = tag.endsWith(u'/');
        QStringView name = endTag ? tag.mid(1) : tag;
        qsizetype n = 0;
        while (n < name.size() && !name[n].isSpace() && name[n] != u'/') ++n;
        name = name.left(n);
        if (skipDepth > 0) {
            if (endTag) --skipDepth;
            else if (!selfClosing) ++skipDepth;
        } else if (!IsValidElementName(name.toString())) {
            if (endTag) return {};   // an end without its start: not what a write of ours leaves
            *dropped << name.toString();
            if (!selfClosing) skipDepth = 1;
        } else {
            out += QStringView(in).mid(i, close + 1 - i);
        }
        i = close + 1;
    }
    if (skipDepth != 0) return {};
    return out.toUtf8();
}

bool TXMLSettings::parse(const QString& fileName, QDomDocument* doc, QString* error, QStringList* dropped)
{
    const QFileInfo fi(fileName);
    if (fi.isDir()) {
        *error = QStringLiteral("на мястото на файла има папка");
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("файлът не може да бъде отворен: %1").arg(f.errorString());
        return false;
    }
    // Never more than the cap plus one byte, whatever the file claims to be.
    const QByteArray bytes = f.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        *error = QStringLiteral("файлът е по-голям от %1 MiB").arg(kMaxFileSize / (1024 * 1024));
        return false;
    }
    if (bytes.trimmed().isEmpty()) {
        *error = QStringLiteral("файлът е празен");
        return false;
    }
    if (parseBytes(bytes, doc, error)) return true;
    // An element name or a character that XML refuses (written by an older
    // version): those entries are dropped, every other value is kept.
    QStringList names;
    const QByteArray repaired = DropUnreadableElements(bytes, &names);
    QString ignored;
    if (repaired.isEmpty() || repaired.size() == bytes.size() || !parseBytes(repaired, doc, &ignored)) return false;
    *dropped = names;
    if (dropped->isEmpty()) *dropped << QString();   // only characters were left out
    return true;
}

bool TXMLSettings::parseBytes(const QByteArray& bytes, QDomDocument* doc, QString* error)
{
    // A streaming pass with our own depth count first: the tree builder goes
    // down recursively and a deep enough file would exhaust the stack.
    QXmlStreamReader r(bytes);
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth) {
                *error = QStringLiteral("елементите са вложени на повече от %1 нива").arg(kMaxDepth);
                return false;
            }
            if (depth == 1 && r.name() != QLatin1String("dataroot")) {
                *error = QStringLiteral("коренният елемент не е „dataroot“");
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            // the program never writes one; entity declarations are only a risk here
            *error = QStringLiteral("файлът съдържа декларация DOCTYPE");
            return false;
        default:
            break;
        }
    }
    if (r.hasError()) {
        *error = QStringLiteral("грешка в XML на ред %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return false;
    }
    QDomDocument parsed;
    if (!parsed.setContent(bytes) || parsed.documentElement().tagName() != QLatin1String("dataroot")) {
        *error = QStringLiteral("съдържанието не е XML с корен „dataroot“");
        return false;
    }
    *doc = parsed;
    return true;
}

// Returns the path of the copy, or an empty string when there is none. For "s.xml" the names tried
// are "s.xml.bad", "s.xml.2.bad" and so on up to 999.
QString TXMLSettings::keepBadCopy(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) return {};   // a folder or a device is left where it is
    const QByteArray hash = fileHash(fileName);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? fileName + QStringLiteral(".bad")
                                         : fileName + u'.' + QString::number(n) + QStringLiteral(".bad");
        if (QFileInfo::exists(candidate)) {
            // the same damaged file at every start is kept once, an older different one never overwritten
            if (!hash.isEmpty() && fileHash(candidate) == hash) return candidate;
            continue;
        }
        // A copy that fails ends the search; further numbers are not tried.
        return QFile::copy(fileName, candidate) ? candidate : QString();
    }
    return {};
}

QString TXMLSettings::RepairMessage() const
{
    if (m_shared->dropped.isEmpty()) return {};
    QStringList names;
    for (const QString& n : m_shared->dropped)
        if (!n.isEmpty() && !names.contains(n) && names.size() < 5) names << QStringLiteral("„%1“").arg(n);
    QString text = QStringLiteral("Файлът с настройките „%1“ съдържаше записи, които не могат да бъдат прочетени")
                       .arg(QDir::toNativeSeparators(m_shared->fileName));
    if (!names.isEmpty()) text += QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", ")));
    text += QStringLiteral(". Те са премахнати; всички други настройки са запазени");
    if (!names.isEmpty()) text += QStringLiteral(" (подредбата на колоните на таблиците започва отначало)");
    text += u'.';
    if (!m_shared->badCopy.isEmpty())
        text += QStringLiteral("\nКопие от стария файл е запазено като „%1“.").arg(QDir::toNativeSeparators(m_shared->badCopy));
    return text;
}

QString TXMLSettings::LoadFailureMessage() const
{
    if (!m_shared->loadFailed) return {};
    QString text = QStringLiteral("Файлът с настройките „%1“ не може да бъде прочетен: %2.\n")
                       .arg(QDir::toNativeSeparators(m_shared->fileName), m_shared->loadError);
    if (!m_shared->badCopy.isEmpty())
        text += QStringLiteral("Копие от повредения файл е запазено като „%1“.\n")
                    .arg(QDir::toNativeSeparators(m_shared->badCopy));
    text += QStringLiteral(
        "Програмата няма да стартира, за да не започне работа с нова празна база данни "
        "вместо базата на обекта или на сървъра.\n"
        "За да продължите, възстановете файла с настройките от архив или го изтрийте "
        "(тогава програмата започва с настройки по подразбиране и настройките за връзка "
        "към сървъра трябва да се въведат отново).");
    return text;
}

TXMLSettings::TXMLSettings(const QString& fileName) : m_shared(std::make_shared<Shared>())
{
    m_shared->fileName = fileName;
    const QFileInfo fi(fileName);
    if (fi.exists() || fi.isSymLink()) {
        QDomDocument doc;
        QString error;
        QStringList dropped;
        if (parse(fileName, &doc, &error, &dropped)) {
            m_shared->doc = doc;
            m_shared->loaded = true;
            if (!dropped.isEmpty()) {
                m_shared->dropped = dropped;
                m_shared->badCopy = keepBadCopy(fileName);   // the file as it was, should anyone need it
            }
        } else {
            m_shared->loadFailed = true;
            m_shared->loadError = error;
            m_shared->badCopy = keepBadCopy(fileName);
        }
    }
    if (!m_shared->loaded) {
        m_shared->doc = QDomDocument();
        m_shared->doc.appendChild(m_shared->doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        m_shared->doc.appendChild(m_shared->doc.createElement(QStringLiteral("dataroot")));
    }
}

// A section holds the same Shared as its parent: a write through either is seen by both, and the
// tree lives until the last of them is gone.
TXMLSettings::TXMLSettings(std::shared_ptr<Shared> shared, const QString& path)
    : m_shared(std::move(shared)), m_path(path)
{
}

TXMLSettings::~TXMLSettings() = default;

QString TXMLSettings::full(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + u'\\' + key;
}

// Compares the normalised full path in lower case, so "SMTP_pass" counts as secret and a section
// object cannot miss a match by using a short key.
bool TXMLSettings::isSecretKey(const QString& fullPath)
{
    const QString p = splitPath(fullPath).join(u'\\').toLower();
    return p == QLatin1String("db_server\\pass") || p == QLatin1String("db_server\\adminpass") || p == QLatin1String("smtp_pass")
        || p == QLatin1String("branch_key")
        || p == QLatin1String("webrep_post_keyvalue");
}

QDomElement TXMLSettings::find(const QString& fullPath) const
{
    QDomElement e = m_shared->doc.documentElement();
    for (const QString& part : splitPath(fullPath)) {
        e = e.firstChildElement(ElementName(part));
        if (e.isNull()) return e;
    }
    return e;
}

QDomElement TXMLSettings::ensure(const QString& fullPath)
{
    QDomElement e = m_shared->doc.documentElement();
    for (const QString& part : splitPath(fullPath)) {
        const QString name = ElementName(part);
        QDomElement c = e.firstChildElement(name);
        if (c.isNull()) {
            c = m_shared->doc.createElement(name);
            e.appendChild(c);
        }
        e = c;
    }
    return e;
}

QString TXMLSettings::ReadString(const QString& key, const QString& def) const
{
    const QString path = full(key);
    // An empty path would lead find to the root, which is not a value.
    if (splitPath(path).isEmpty()) return def;
    const QDomElement e = find(path);
    if (e.isNull()) return def;
    const QString text = elementText(e);
    // A secret still in plain text is returned as it stands; a protected one that cannot be opened
    // reads as absent.
    if (isSecretKey(path) && SecretBox::isProtected(text)) {
        const auto plain = SecretBox::unprotect(text);
        return plain ? *plain : def;
    }
    return text;
}

void TXMLSettings::WriteString(const QString& key, const QString& value)
{
    const QString path = full(key);
    if (splitPath(path).isEmpty()) return;
    QString stored = value;
    if (isSecretKey(path) && !value.isEmpty()) {
        const auto sealed = SecretBox::protect(value);
        if (!sealed) return;   // never plain text: the operator was told why, the stored value stays
        stored = *sealed;
    }
    QDomElement e = ensure(path);
    setElementText(m_shared->doc, e, stored);
}

// Looks in the object's own section and then in each one above it. For section "a\b" and key "k"
// it tries a\b\k, a\k and k. An element that exists but is empty ends the search with an empty
// string.
QString TXMLSettings::ReadStringInherited(const QString& key, const QString& def) const
{
    QStringList parts = splitPath(m_path);
    for (;;) {
        const QString base = parts.join(u'\\');
        const QString p = base.isEmpty() ? key : base + u'\\' + key;
        const QDomElement e = find(p);
        if (!e.isNull()) return elementText(e);
        if (parts.isEmpty()) return def;
        parts.removeLast();
    }
}

bool TXMLSettings::KeyExists(const QString& key) const
{
    return !find(full(key)).isNull();
}

// Removes the element with everything below it, so a section's name deletes the whole section; a
// missing key is ignored.
void TXMLSettings::DeleteKey(const QString& key)
{
    QDomElement e = find(full(key));
    if (!e.isNull()) e.parentNode().removeChild(e);
}

std::unique_ptr<TXMLSettings> TXMLSettings::Section(const QString& name) const
{
    // The constructor is private, so std::make_unique could not call it. No element is created
    // until something is written.
    return std::unique_ptr<TXMLSettings>(new TXMLSettings(m_shared, full(name)));
}

bool TXMLSettings::SectionExists(const QString& name) const
{
    // Section adds no "settings\" prefix, so the section tested here is the one opened by
    // Section("settings\" + name).
    return !find(full(QStringLiteral("settings\\") + name)).isNull();
}

bool TXMLSettings::Save(bool demand)
{
    if (m_shared->fileName.isEmpty())
        throw std::runtime_error("Cannot save XML DataBase!\n\rNo FileName is specified!");
    // A file we could not read stays as it was: it may hold the only record of a network set-up.
    if (m_shared->loadFailed) {
        if (demand) throw std::runtime_error("Cannot save XML DataBase!\n\rThe file could not be read and is kept as it is!");
        return false;
    }
    QFileInfo fi(m_shared->fileName);
    // the owner's write bit marks the file read-only, even for an administrator who could write it
    if (fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner)) {
        if (demand) throw std::runtime_error("Cannot save XML DataBase!\n\rFile is readonly!");
        return false;
    }
    // Passwords found in plain text (older files) are written back protected.
    for (const QString& key : {QStringLiteral("db_server\\pass"), QStringLiteral("db_server\\adminpass"), QStringLiteral("SMTP_pass"),
                               QStringLiteral("BRANCH_KEY")}) {
        QDomElement e = find(key);
        if (e.isNull()) continue;
        const QString text = elementText(e);
        if (!text.isEmpty() && !SecretBox::isProtected(text)) {
            const auto sealed = SecretBox::protect(text);
            if (!sealed) continue;   // without a key it stays as the old file had it
            setElementText(m_shared->doc, e, *sealed);
        }
    }
    QSaveFile f(m_shared->fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (demand) throw std::runtime_error("Cannot save XML DataBase!");
        return false;
    }
    f.write(m_shared->doc.toByteArray(2));
    const bool ok = f.commit();
    if (ok) m_shared->loaded = true;
    return ok;
}

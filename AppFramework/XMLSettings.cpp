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
    return text;
}
} // namespace

int TSettings::ReadInteger(const QString& key, int def) const
{
    const QString marker = QStringLiteral("\x01");
    const QString s = ReadString(key, marker);
    if (s == marker) return def;
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;   // a value that is not a number reads as the default
}

bool TSettings::ReadBool(const QString& key, bool def) const
{
    return ReadInteger(key, def ? 1 : 0) == 1;
}

namespace {

QByteArray fileHash(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

} // namespace

bool TXMLSettings::parse(const QString& fileName, QDomDocument* doc, QString* error)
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
        return QFile::copy(fileName, candidate) ? candidate : QString();
    }
    return {};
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
        if (parse(fileName, &doc, &error)) {
            m_shared->doc = doc;
            m_shared->loaded = true;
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

TXMLSettings::TXMLSettings(std::shared_ptr<Shared> shared, const QString& path)
    : m_shared(std::move(shared)), m_path(path)
{
}

TXMLSettings::~TXMLSettings() = default;

QString TXMLSettings::full(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + u'\\' + key;
}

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
        e = e.firstChildElement(part);
        if (e.isNull()) return e;
    }
    return e;
}

QDomElement TXMLSettings::ensure(const QString& fullPath)
{
    QDomElement e = m_shared->doc.documentElement();
    for (const QString& part : splitPath(fullPath)) {
        QDomElement c = e.firstChildElement(part);
        if (c.isNull()) {
            c = m_shared->doc.createElement(part);
            e.appendChild(c);
        }
        e = c;
    }
    return e;
}

QString TXMLSettings::ReadString(const QString& key, const QString& def) const
{
    const QString path = full(key);
    if (splitPath(path).isEmpty()) return def;
    const QDomElement e = find(path);
    if (e.isNull()) return def;
    const QString text = elementText(e);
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
    while (e.hasChildNodes()) e.removeChild(e.firstChild());
    e.appendChild(m_shared->doc.createTextNode(stored));
}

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

void TXMLSettings::DeleteKey(const QString& key)
{
    QDomElement e = find(full(key));
    if (!e.isNull()) e.parentNode().removeChild(e);
}

std::unique_ptr<TXMLSettings> TXMLSettings::Section(const QString& name) const
{
    return std::unique_ptr<TXMLSettings>(new TXMLSettings(m_shared, full(name)));
}

bool TXMLSettings::SectionExists(const QString& name) const
{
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
            while (e.hasChildNodes()) e.removeChild(e.firstChild());
            e.appendChild(m_shared->doc.createTextNode(*sealed));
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

#include "XMLSettings.h"
#include "SecretBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <stdexcept>

namespace {
constexpr qint64 kMaxSettingsSize = 16 * 1024 * 1024;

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

TXMLSettings::TXMLSettings(const QString& fileName) : m_shared(std::make_shared<Shared>())
{
    m_shared->fileName = fileName;
    QFile f(fileName);
    if (f.exists() && f.size() <= kMaxSettingsSize && f.open(QIODevice::ReadOnly)) {
        QDomDocument doc;
        if (doc.setContent(&f) && doc.documentElement().tagName() == QLatin1String("dataroot")) {
            m_shared->doc = doc;
            m_shared->loaded = true;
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
    return p == QLatin1String("db_server\\pass") || p == QLatin1String("db_server\\adminpass") || p == QLatin1String("smtp_pass");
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
    QDomElement e = ensure(path);
    while (e.hasChildNodes()) e.removeChild(e.firstChild());
    const QString stored = isSecretKey(path) && !value.isEmpty() ? SecretBox::protect(value) : value;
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
    QFileInfo fi(m_shared->fileName);
    // the owner's write bit marks the file read-only, even for an administrator who could write it
    if (fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner)) {
        if (demand) throw std::runtime_error("Cannot save XML DataBase!\n\rFile is readonly!");
        return false;
    }
    // Passwords found in plain text (older files) are written back protected.
    for (const QString& key : {QStringLiteral("db_server\\pass"), QStringLiteral("db_server\\adminpass"), QStringLiteral("SMTP_pass")}) {
        QDomElement e = find(key);
        if (e.isNull()) continue;
        const QString text = elementText(e);
        if (!text.isEmpty() && !SecretBox::isProtected(text)) {
            while (e.hasChildNodes()) e.removeChild(e.firstChild());
            e.appendChild(m_shared->doc.createTextNode(SecretBox::protect(text)));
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

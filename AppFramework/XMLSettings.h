#pragma once
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <memory>

// Workstation settings: an XML file with root "dataroot". A key is a path of
// element names separated by backslashes ("db_server\host"); its value is the
// text of the last element. A section object works on the same document below
// its own path (a window's settings live in its section).
class TSettings {
public:
    virtual ~TSettings() = default;
    virtual QString ReadString(const QString& key, const QString& def) const = 0;
    virtual void WriteString(const QString& key, const QString& value) = 0;
    int ReadInteger(const QString& key, int def) const;
    bool ReadBool(const QString& key, bool def) const;
    void WriteInteger(const QString& key, int value) { WriteString(key, QString::number(value)); }
    void WriteBool(const QString& key, bool value) { WriteString(key, value ? QStringLiteral("1") : QStringLiteral("0")); }
};

class TXMLSettings : public TSettings {
public:
    // Limits of a file that is read at all: the real file is 3-4 levels deep
    // and a few kilobytes, so anything past these is damage, not settings.
    static constexpr int kMaxDepth = 64;
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    // The global object: loads the file when it exists and parses. A file
    // that exists but cannot be read (damaged, empty, too deep or too big, a
    // folder in its place) leaves LoadFailed() set; a copy of it is kept as
    // "<file>.bad" (or "<file>.N.bad" when that name is taken) and the
    // original is never overwritten by Save().
    explicit TXMLSettings(const QString& fileName);
    ~TXMLSettings() override;

    QString ReadString(const QString& key, const QString& def) const override;
    void WriteString(const QString& key, const QString& value) override;
    QString ReadStringInherited(const QString& key, const QString& def) const;
    bool KeyExists(const QString& key) const;
    void DeleteKey(const QString& key);

    std::unique_ptr<TXMLSettings> Section(const QString& name) const;
    bool SectionExists(const QString& name) const;
    const QString& SectionPath() const { return m_path; }

    // Writes the whole document. A read-only file, or one that failed to
    // load, is left as it is; with demand set that raises std::runtime_error instead.
    bool Save(bool demand = false);
    const QString& FileName() const { return m_shared->fileName; }
    bool LoadedFromFile() const { return m_shared->loaded; }
    bool LoadFailed() const { return m_shared->loadFailed; }
    const QString& BadCopyPath() const { return m_shared->badCopy; }   // empty when no copy could be made
    const QString& LoadError() const { return m_shared->loadError; }    // why, in Bulgarian
    // The operator's message for a failed load: what happened and how to repair it.
    QString LoadFailureMessage() const;
    // Entries an older version wrote under names (or with characters) that
    // XML refuses are dropped at load; the rest of the file is kept. Repaired()
    // says so until the next load; the message tells the operator once.
    bool Repaired() const { return !m_shared->dropped.isEmpty(); }
    QString RepairMessage() const;

    // The element name a key's part is stored under: valid names as they are,
    // anything else escaped ("_xHHHH_"), so no key can make the file unreadable.
    static QString ElementName(const QString& key);
    static bool IsValidElementName(const QString& name);
    // The repair pass: the bytes without the unreadable elements, or empty
    // when that does not give a well-formed file.
    static QByteArray DropUnreadableElements(const QByteArray& bytes, QStringList* dropped);

private:
    struct Shared {
        QString fileName;
        QDomDocument doc;
        bool loaded = false;
        bool loadFailed = false;
        QString badCopy;
        QString loadError;
        QStringList dropped;
    };
    static bool parse(const QString& fileName, QDomDocument* doc, QString* error, QStringList* dropped);
    static bool parseBytes(const QByteArray& bytes, QDomDocument* doc, QString* error);
    static QString keepBadCopy(const QString& fileName);
    TXMLSettings(std::shared_ptr<Shared> shared, const QString& path);
    QDomElement find(const QString& fullPath) const;
    QDomElement ensure(const QString& fullPath);
    QString full(const QString& key) const;
    static bool isSecretKey(const QString& fullPath);

    std::shared_ptr<Shared> m_shared;
    QString m_path;
};

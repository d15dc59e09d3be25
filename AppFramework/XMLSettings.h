#pragma once
#include <QDomDocument>
#include <QString>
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
    // The global object: loads the file when it exists and parses.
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

    // Writes the whole document. A read-only file is left as it is; with
    // demand set that raises std::runtime_error instead.
    bool Save(bool demand = false);
    const QString& FileName() const { return m_shared->fileName; }
    bool LoadedFromFile() const { return m_shared->loaded; }

private:
    struct Shared {
        QString fileName;
        QDomDocument doc;
        bool loaded = false;
    };
    TXMLSettings(std::shared_ptr<Shared> shared, const QString& path);
    QDomElement find(const QString& fullPath) const;
    QDomElement ensure(const QString& fullPath);
    QString full(const QString& key) const;
    static bool isSecretKey(const QString& fullPath);

    std::shared_ptr<Shared> m_shared;
    QString m_path;
};

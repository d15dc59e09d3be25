#include "TestDb.h"
#include "DM.h"

#include <QFile>
#include <memory>
#include <stdexcept>

namespace TestDb {

FbConnectParams Embedded(const QString& path)
{
    FbConnectParams p;
    p.database = path;
    p.embedded = true;
    return p;
}

void MakeShopDatabase(const QString& path)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString templatePath;
    if (templatePath.isEmpty()) {
        dir = std::make_unique<QTemporaryDir>();
        templatePath = dir->filePath(QStringLiteral("template.fdb"));
        CreateShopDatabase(Embedded(templatePath));
    }
    QFile::remove(path);
    if (!QFile::copy(templatePath, path)) throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void MakeEmptyDatabase(const QString& path)
{
    QFile::remove(path);
    FbConnection::createDatabase(Embedded(path));
}

} // namespace TestDb

#include "TestDb.h"
#include "db/FbStatement.h"
#include "data/DM.h"

#include <QCoreApplication>
#include <QDate>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>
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

// Every test runs in a process of its own, so the template made from the
// creation script is kept in the temporary folder under the script's hash and
// shared by all of them; a changed script makes a new one.
static QString templateFor(const QString& script)
{
    const QByteArray hash = QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString path = QDir::temp().filePath(QStringLiteral("korvina-test-template-%1.fdb").arg(QString::fromLatin1(hash)));
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("template.fdb"));
    CreateShopDatabase(Embedded(fresh));
    // publish in one step: a parallel test sees the whole file or none
    const QString staged = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    if (!QFile::copy(fresh, staged)) throw std::runtime_error("cannot stage the template database");
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(staged);
        if (!QFile::exists(path)) throw std::runtime_error("cannot publish the template database");
    }
    return path;
}

void MakeShopDatabase(const QString& path)
{
    static QString templatePath;
    if (templatePath.isEmpty()) templatePath = templateFor(ShopSchemaScript());
    QFile::remove(path);
    if (!QFile::copy(templatePath, path)) throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void FillTill(TBaseDM& dm, double amount)
{
    dm.ExecSQL(QStringLiteral("update or insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, 1) matching (THE_DAY)"),
               {{QStringLiteral("D"), QDate::currentDate()}, {QStringLiteral("C"), amount}});
}

void MakeEmptyDatabase(const QString& path)
{
    QFile::remove(path);
    FbConnection::createDatabase(Embedded(path));
}

} // namespace TestDb

namespace TestDb {

OtherWorkstation::OtherWorkstation(const QString& dbPath, const QString& sql)
{
    m_conn.attach(Embedded(dbPath));
    m_tra = std::make_unique<FbTransaction>(m_conn);
    FbStatement st(*m_tra);
    st.prepare(sql);
    st.execute();
}

OtherWorkstation::~OtherWorkstation()
{
    try {
        m_tra->rollback();
        m_conn.detach();
    } catch (...) {
    }
}

} // namespace TestDb

namespace TestDb {

ShopSession::ShopSession()
{
    paths = AppPaths::resolve(dir.path(), dir.path());
    MakeShopDatabase(database());
    settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
    dm = std::make_unique<Tdm>(paths, settings.get());
}

bool ShopSession::connect()
{
    return dm->StartUp();
}

} // namespace TestDb

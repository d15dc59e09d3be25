#pragma once
#include "BaseDM.h"
#include "data/DM.h"
#include "db/FbConnection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Test databases: the shop schema is made once per test program and copied
// for each test, so every test starts from a fresh, complete database.
namespace TestDb {

FbConnectParams Embedded(const QString& path);
// A fresh copy of the shop database at path.
void MakeShopDatabase(const QString& path);
// An empty database (no schema) at path.
void MakeEmptyDatabase(const QString& path);

// Gives the shop's till money for today (a start cash counted by hand), so
// that the payouts of a test are not met by the question of a till that does
// not cover them (asked at a new shop, whose till is empty).
void FillTill(TBaseDM& dm, double amount = 1000000);

// A shop database made fresh in a temporary folder, with its settings file
// and the main data module; connect() runs the program's real start-up.
class ShopSession {
public:
    ShopSession();
    bool connect();
    QString database() const { return paths.file(QStringLiteral(".bvd000")); }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
};

// Another workstation in the middle of its own transaction: it has run a
// statement (an update or insert that takes rows) and not committed yet, so
// this program's writes to the same rows fail at once (transactions do not
// wait). Rolled back when it goes.
class OtherWorkstation {
public:
    OtherWorkstation(const QString& dbPath, const QString& sql);
    ~OtherWorkstation();
    OtherWorkstation(const OtherWorkstation&) = delete;
    OtherWorkstation& operator=(const OtherWorkstation&) = delete;

private:
    FbConnection m_conn;
    std::unique_ptr<FbTransaction> m_tra;
};

} // namespace TestDb

#pragma once
#include "BaseDM.h"
#include "db/FbConnection.h"

#include <QString>
#include <QTemporaryDir>

// Test databases: the shop schema is made once per test program and copied
// for each test, so every test starts from a fresh, complete database.
namespace TestDb {

FbConnectParams Embedded(const QString& path);
// A fresh copy of the shop database at path.
void MakeShopDatabase(const QString& path);
// An empty database (no schema) at path.
void MakeEmptyDatabase(const QString& path);

} // namespace TestDb

#pragma once

// The tariff tables as stored in TAXES: loading the rows, the look-up the
// contract entry runs against the database, the texts of the codes and the
// editable dataset of the tariffs register.

#include "money/Tariffs.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QObject;
class TBaseDM;
class TDataSet;

// Counter of TAXES.ID.
inline constexpr int TAXES_COUNTER = 201;

// The rows of one kind of charge (every kind when taxType is 0) for one kind
// of pledge together with the rows of kind 0 (every row when itemType is -1),
// ordered by FROM_RANGE and ID, in one query.
std::vector<TTaxRow> LoadTaxRows(TBaseDM& dm, int taxType = 0, int itemType = -1);

// LookupTariff against the stored rows: the rows of the pledge kind itself and
// of kind 0 are read in one query, then the largest threshold not above the
// amount wins, falling back to kind 0, else value -1 and way -1000.
TTariff LookupTariff(TBaseDM& dm, int taxType, int itemType, double amount);

using TCodeTexts = QList<std::pair<int, QString>>;

// Kinds of charge 1-7 with the captions of the register's filter box.
const TCodeTexts& TaxTypeCaptions();
QString TaxTypeText(int taxType);
// Kinds of pledge with the captions of the boxes ("<всички>" first).
const TCodeTexts& ItemTypeCaptions();
// The calculated text ITEM_TYPE_D ("Група вещи" where the boxes say "Група Вещи").
QString ItemTypeText(int itemType);
// TAX_PERIOD_TYPE_D and VALUE_TYPE_D.
QString TaxPeriodTypeText(int way);
QString ValueTypeText(int way);
// The ways a row of the kind of charge may use: six for kinds 1-4, two
// ("% от главница", "Сума лв") for the minimum kinds 5-7.
TCodeTexts TaxPeriodChoices(int taxType);
bool IsMinimumTaxType(int taxType);

// The register's dataset over TAXES: every row ("where (1=1)", which the
// register's filter replaces) by FROM_RANGE, with the calculated
// texts ITEM_TYPE_D, TAX_PERIOD_TYPE_D and VALUE_TYPE_D. A new record takes
// TAX_TYPE from currentTaxType; before it is posted a null ID is drawn from
// counter 201 and TAX_TYPE is set from currentTaxType again.
TDataSet* NewTaxesDataSet(TBaseDM& dm, std::function<int()> currentTaxType, QObject* owner = nullptr);

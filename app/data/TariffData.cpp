#include "data/TariffData.h"

#include "AppGlobals.h"

#include "BaseDM.h"
#include "db/DataSet.h"

namespace {

const QString kColumns = QStringLiteral("ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE");

QString textOf(const TCodeTexts& texts, int code)
{
    for (const auto& [c, t] : texts)
        if (c == code) return t;
    return QString();
}

}  // namespace

std::vector<TTaxRow> LoadTaxRows(TBaseDM& dm, int taxType, int itemType)
{
    // Rows stored before pledge kinds existed may hold no kind: they count as 0.
    QString sql = QStringLiteral("select ID, TAX_TYPE, coalesce(ITEM_TYPE, 0), FROM_RANGE, TAX_VALUE, "
                                 "TAX_PERIOD_TYPE from TAXES where (1=1)");
    SqlArgs args;
    if (taxType != 0) {
        sql += QStringLiteral(" and TAX_TYPE = :TAX_TYPE");
        args << std::pair{QStringLiteral("TAX_TYPE"), QVariant(taxType)};
    }
    if (itemType != -1) {
        sql += QStringLiteral(" and coalesce(ITEM_TYPE, 0) in (:ITEM_TYPE, 0)");
        args << std::pair{QStringLiteral("ITEM_TYPE"), QVariant(itemType)};
    }
    sql += QStringLiteral(" order by FROM_RANGE, ID");

    std::vector<TTaxRow> rows;
    for (const QVariantList& r : dm.SelectRows(sql, args)) {
        TTaxRow t;
        t.ID = r.value(0).toInt();
        t.TAX_TYPE = r.value(1).toInt();
        t.ITEM_TYPE = r.value(2).toInt();
        t.FROM_RANGE = r.value(3).toDouble();
        t.TAX_VALUE = r.value(4).toDouble();
        t.TAX_PERIOD_TYPE = r.value(5).toInt();
        rows.push_back(t);
    }
    return rows;
}

TTariff LookupTariff(TBaseDM& dm, int taxType, int itemType, double amount)
{
    const std::vector<TTaxRow> rows = LoadTaxRows(dm, taxType, itemType);
    return LookupTariff(rows, taxType, itemType, amount);
}

const TCodeTexts& TaxTypeCaptions()
{
    static const TCodeTexts texts = {
        {TAX_INTEREST, QStringLiteral("Лихва")},
        {TAX_STORAGE, QStringLiteral("Такса (съхранение)")},
        {TAX_MANAGEMENT, QStringLiteral("Такса управление")},
        {TAX_OVERDUE, QStringLiteral("Такса просрочие")},
        {TAX_MIN_INTEREST, QStringLiteral("Минимална лихва")},
        {TAX_MIN_STORAGE, QStringLiteral("Минимална такса (съхранение)")},
        {TAX_MIN_MANAGEMENT, QStringLiteral("Минимална такса управление")},
    };
    return texts;
}

QString TaxTypeText(int taxType)
{
    return textOf(TaxTypeCaptions(), taxType);
}

const TCodeTexts& ItemTypeCaptions()
{
    static const TCodeTexts texts = {
        {0, QStringLiteral("<всички>")},   {1, QStringLiteral("Техника")},
        {2, QStringLiteral("Автомобил")},  {3, QStringLiteral("Друго")},
        {4, QStringLiteral("Друго 2")},    {5, QStringLiteral("Ценности")},
        {10, QStringLiteral("Група Вещи")},
    };
    return texts;
}

QString ItemTypeText(int itemType)
{
    if (itemType == 10) return QStringLiteral("Група вещи");
    return textOf(ItemTypeCaptions(), itemType);
}

QString TaxPeriodTypeText(int way)
{
    static const TCodeTexts texts = {
        {0, QStringLiteral("За срока на договора")},
        {1, QStringLiteral("Месечна (30дни)")},
        {2, QStringLiteral("Дневна")},
        {3, QStringLiteral("Сложна (обл. период=срока)")},
        {4, QStringLiteral("%1/ден")},
        {5, QStringLiteral("Фиксирана %1")},
    };
    // the currency's symbol comes from the one place that knows it
    const QString t = textOf(texts, way);
    return way == 4 || way == 5 ? t.arg(CurrencySymbol()) : t;
}

QString ValueTypeText(int way)
{
    // way 4 is an amount per day, way 5 a fixed amount; the others are rates
    if (way == 4) return CurrencySymbol() + QStringLiteral("/ден");
    return way == 5 ? CurrencySymbol() : QStringLiteral("%");
}

bool IsMinimumTaxType(int taxType)
{
    return taxType >= TAX_MIN_INTEREST && taxType <= TAX_MIN_MANAGEMENT;
}

TCodeTexts TaxPeriodChoices(int taxType)
{
    if (IsMinimumTaxType(taxType))
        return {{0, QStringLiteral("% от главница")}, {5, QStringLiteral("Сума ") + CurrencySymbol()}};
    TCodeTexts out;
    for (int way = 0; way <= 5; ++way) out.append({way, TaxPeriodTypeText(way)});
    return out;
}

TDataSet* NewTaxesDataSet(TBaseDM& dm, std::function<int()> currentTaxType, QObject* owner)
{
    TDataSet* ds = dm.NewDataSet(QStringLiteral("select ") + kColumns
                                     + QStringLiteral(" from TAXES where (1=1) "
                                                      "order by FROM_RANGE"),
                                 owner);
    ds->setInsertSQL(QStringLiteral("insert into TAXES (") + kColumns
                     + QStringLiteral(") values (:ID, :TAX_TYPE, :ITEM_TYPE, :FROM_RANGE, :TAX_VALUE, :TAX_PERIOD_TYPE)"));
    ds->setModifySQL(QStringLiteral("update TAXES set ID = :ID, TAX_TYPE = :TAX_TYPE, ITEM_TYPE = :ITEM_TYPE, "
                                    "FROM_RANGE = :FROM_RANGE, TAX_VALUE = :TAX_VALUE, "
                                    "TAX_PERIOD_TYPE = :TAX_PERIOD_TYPE where ID = :OLD_ID"));
    ds->setDeleteSQL(QStringLiteral("delete from TAXES where ID = :OLD_ID"));
    ds->setRefreshSQL(QStringLiteral("select ") + kColumns + QStringLiteral(" from TAXES where ID = :ID"));
    ds->setCalcFields({QStringLiteral("ITEM_TYPE_D"), QStringLiteral("TAX_PERIOD_TYPE_D"), QStringLiteral("VALUE_TYPE_D")},
                      [](const TDataSet& d, const QVariantList& row, QVariantList& calc) {
                          const QVariant item = row.value(d.fieldIndex(QStringLiteral("ITEM_TYPE")));
                          const QVariant way = row.value(d.fieldIndex(QStringLiteral("TAX_PERIOD_TYPE")));
                          calc[0] = item.isNull() ? QVariant() : QVariant(ItemTypeText(item.toInt()));
                          calc[1] = way.isNull() ? QVariant() : QVariant(TaxPeriodTypeText(way.toInt()));
                          calc[2] = way.isNull() ? QVariant() : QVariant(ValueTypeText(way.toInt()));
                      });
    ds->onNewRecord = [currentTaxType](TDataSet& d) {
        d.setField(QStringLiteral("TAX_TYPE"), currentTaxType());
    };
    TBaseDM* module = &dm;
    ds->beforePost = [module, currentTaxType](TDataSet& d) {
        if (d.state() != TDataSet::State::Insert) return;
        if (d.field(QStringLiteral("ID")).isNull())
            d.setField(QStringLiteral("ID"), module->NextCounterValue(TAXES_COUNTER));
        d.setField(QStringLiteral("TAX_TYPE"), currentTaxType());
    };
    return ds;
}

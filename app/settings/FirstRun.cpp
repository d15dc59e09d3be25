#include "settings/FirstRun.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "data/ShopCurrency.h"
#include "data/ShopDetails.h"
#include "db/FbError.h"

namespace FirstRun {

namespace {
bool allDigits(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return !t.isEmpty();
}

struct Template { const char* name; int category; const char* description; };
// template categories (the entry window's menus): 1 "Ценности", 2 "GSM", 3 "Техника", 4 "Други";
// "{pos}" is where the caret waits after the choice
const Template kTemplates[] = {
    {"Златен пръстен", 1, "Златен пръстен, проба 585, тегло {pos} г"},
    {"Златна верижка", 1, "Златна верижка, проба 585, дължина ... см, тегло {pos} г"},
    {"Мобилен телефон", 2, "Мобилен телефон {pos}, IMEI ..., със зарядно"},
    {"Лаптоп", 3, "Лаптоп {pos}, сериен № ..., със зарядно"},
    {"Часовник", 4, "Часовник {pos}, в работно състояние"},
};
} // namespace

QStringList Problems(const TFirstRunValues& v)
{
    QStringList out;
    const QString admin = TBaseDM::StripApostrophes(v.adminPass);
    if (admin.isEmpty()) out << QStringLiteral("Въведете парола на администратора.");
    else if (v.adminPass != v.adminRepeated) out << QStringLiteral("Двете пароли на администратора се различават.");
    if (v.company.trimmed().isEmpty()) out << QStringLiteral("Полето \"Фирма\" трябва да бъде попълнено.");
    if (v.city.trimmed().isEmpty()) out << QStringLiteral("Полето \"Град\" трябва да бъде попълнено.");
    if (v.address.trimmed().isEmpty()) out << QStringLiteral("Полето \"Адрес\" трябва да бъде попълнено.");
    const QString eik = v.bulstat.trimmed();
    if (eik.isEmpty()) out << QStringLiteral("Полето \"ЕИК\" трябва да бъде попълнено.");
    else if (!allDigits(eik) || (eik.size() != 9 && eik.size() != 13)) out << QStringLiteral("ЕИК е от 9 или 13 цифри.");
    double vat = -1;
    if (!ParseNumber(v.vat.trimmed(), &vat) || vat < 0 || vat > 100)
        out << QStringLiteral("Полето \"ДДС ставка\" е число от 0 до 100.");
    if (v.workerName.trimmed().isEmpty()) out << QStringLiteral("Въведете името на първия оператор.");
    if (TBaseDM::StripApostrophes(v.workerPass).isEmpty()) out << QStringLiteral("Въведете парола на оператора.");
    else if (v.workerPass != v.workerRepeated) out << QStringLiteral("Двете пароли на оператора се различават.");
    return out;
}

int Apply(Tdm& dm, const TFirstRunValues& v)
{
    if (!Problems(v).isEmpty()) throw FbError(QStringLiteral("Първоначалните настройки са непълни."));
    const QString city = v.city.trimmed();
    const QString address = v.address.trimmed();
    // the hashes are made before the unit opens (they take a moment each)
    const QString workerHash = dm.PasswordTransform(TBaseDM::StripApostrophes(v.workerPass));
    int workerId = 0;
    TUnitOfWork unit(dm.IBTransaction);
    dm.SetAdminPassword(v.adminPass);
    // the rights window can unprotect every zone: it is protected itself
    dm.SetRight(0, 12, true);

    auto put = [&dm](const char* key, const QString& value) { dm.WriteConfig(QString::fromLatin1(key), value); };
    auto putIfEmpty = [&dm](const char* key, const QString& value) {
        if (dm.ReadConfig(QString::fromLatin1(key), QString()).trimmed().isEmpty()) dm.WriteConfig(QString::fromLatin1(key), value);
    };
    put(ShopDetails::kCompany, v.company.trimmed());
    put(ShopDetails::kCity, city);
    put(ShopDetails::kAddress, address);
    put("BULSTAT", v.bulstat.trimmed());
    put("VAT", v.vat.trimmed());
    const int currency = v.currency == CURRENCY_EURO ? CURRENCY_EURO : CURRENCY_LEVA;
    put(kShopCurrencyKey, QString::number(currency));
    put(kEuroConversionDateKey, currency == CURRENCY_EURO ? FormatDate(QDate::currentDate()) : QString());
    // what "Настройки" requires, ready so that its OK passes at once
    putIfEmpty("COMPANY_CITY", city);
    putIfEmpty("ADRES_OBEKT", city + QStringLiteral(", ") + address);
    putIfEmpty("OWN_AFTER_DAYS", QString::number(kOwnAfterDays));
    for (const char* key : {"SHEET_TYPE", "NUMCOPIES", "CONTRACT_TYPE", "PORDER_SHEET_TYPE", "RORDER_SHEET_TYPE"}) putIfEmpty(key, QStringLiteral("0"));
    for (const char* key : {"MIN_INTRS_CONTRACT", "MIN_INTRS2_CONTRACT"}) putIfEmpty(key, QStringLiteral("0"));
    for (const char* key : {"MIN_INTRS_TYPE", "MIN_INTRS2_TYPE"}) putIfEmpty(key, QStringLiteral("1"));
    if (!dm.RowExists(QStringLiteral("select 1 from CITIES where NAME = :N"), {{QStringLiteral("N"), city}}))
        dm.ExecSQL(QStringLiteral("insert into CITIES (NAME) values (:N)"), {{QStringLiteral("N"), city}});

    // the first operator
    workerId = dm.NextCounterValue(104);
    dm.ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (:ID, :NAME, :PASS)"),
               {{QStringLiteral("ID"), workerId}, {QStringLiteral("NAME"), v.workerName.trimmed()}, {QStringLiteral("PASS"), workerHash}});

    // a tariff for every kind of pledge: interest and storage fee a month, from the first lev
    if (!dm.RowExists(QStringLiteral("select 1 from TAXES"))) {
        const std::pair<int, double> rows[] = {{1, kInterestPerMonth}, {2, kStorageFeePerMonth}};
        for (const auto& [type, value] : rows)
            dm.ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) "
                                      "values (:ID, :T, 0, 0, :V, 1)"),
                       {{QStringLiteral("ID"), dm.NextCounterValue(201)}, {QStringLiteral("T"), type}, {QStringLiteral("V"), value}});
    }
    if (!dm.RowExists(QStringLiteral("select 1 from GOODS_TEMPLATES"))) {
        for (const Template& t : kTemplates)
            dm.ExecSQL(QStringLiteral("insert into GOODS_TEMPLATES (ID, NAME, ITEM_CATEGORY, ITEM_DESCRIPTION, OWN_DAYS) "
                                      "values (:ID, :N, :C, :D, :O)"),
                       {{QStringLiteral("ID"), dm.NextCounterValue(103)}, {QStringLiteral("N"), QString::fromUtf8(t.name)},
                        {QStringLiteral("C"), t.category}, {QStringLiteral("D"), QString::fromUtf8(t.description)},
                        {QStringLiteral("O"), kOwnAfterDays}});
    }
    unit.commit();
    dm.ReloadBusinessSettings();
    dm.ReopenDataSet(dm.qWorkers, QStringLiteral("ID"));
    return workerId;
}

bool Needed(Tdm& dm)
{
    return !dm.AdminPasswordSet() || dm.ReadConfig(QString::fromLatin1(ShopDetails::kCompany), QString()).trimmed().isEmpty()
           || !dm.RowExists(QStringLiteral("select 1 from WORKERS where ID > 0"));
}

} // namespace FirstRun

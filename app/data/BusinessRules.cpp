#include "data/BusinessRules.h"

#include "AppGlobals.h"
#include "BaseDM.h"

namespace {

// Captions and explanations are the dialog's own words.
const TBusinessRuleBox kBoxes[] = {
    {"Приключване", "Фиксирана дата на приключване", "", "DATE_COMP_FXD", TRuleStorage::OnWhenOne, &TBusinessRules::DATE_COMP_FXD,
     "Ако е избрано, датата на приключване на договора не може да се променя! Използва се текущо зададената при преключване на договора!"},
    {"Приключване", "Фиксирана дата на касовата операция", "", "DATE_COMP_CASH_FXD", TRuleStorage::OnWhenOne, &TBusinessRules::DATE_COMP_CASH_FXD,
     "Ако е отметнато, при приключване на договор, датата на касовата операция е фиксирана на текущата дата и не може да бъде променна."},
    {"Приключване", "Възможност за избор на текуща/крайна дата при приключване", "", "DATE_CASH_BTN", TRuleStorage::OnWhenOne, &TBusinessRules::DATE_CASH_BTN,
     "Бутона остава включен при забранена редакция на датите"},
    {"Каса и суми", "Фиксирана дата на касовата перация", "", "DATE_CASH_FXD", TRuleStorage::OnUnlessZero, &TBusinessRules::DATE_CASH_FXD,
     "Ако e отметнато, при извършване на операция с касата, датата на касовата операция е фиксирана на текущата дата и не може да бъде променна."},
    {"Каса и суми", "Невидими суми в активни договори и стока", "", "HIDDEN_CASH", TRuleStorage::OnWhenOne, &TBusinessRules::HIDDEN_CASH,
     "Ако e отметнато, при отваряне на картотеката с договори или придобити стоки, сумите намиращи се долу в дясно ще бъдат скрити."},
    {"Каса и суми", "Фиксирана дата на продажба", "", "SALE_DATE_FXD", TRuleStorage::InvertedUnlessOne, &TBusinessRules::SALE_DATE_FXD,
     "Ако e отметнато, при отваряне на придобита стока за редакция, датата на продажба ще бъде фиксирана като днешна."},
    {"Неизпълнен", "Фиксирано придобиване на залог", "", "OG_CHK_FXD", TRuleStorage::OnWhenOne, &TBusinessRules::OG_CHK_FXD,
     "Ако е избрано, при приключване на неизпълнен договор се блокира отметката за придобиване на залог (т.е. стоката ще бъде прехвърлена в придобити стоки)!"},
    {"Неизпълнен", "Фиксирана крайна сума по дата на неиздължаване", "", "FIX_INCOMP_DATE_CALC", TRuleStorage::OnWhenOne, &TBusinessRules::FIX_INCOMP_DATE_CALC,
     "Ако е избрано, при маркиране на договор като неизпълнен  ако той бъде достъпен след време и тази отметка е активна то крайната сума ще се пресметне до датата на неизпълнение + 7 дни (периода на придобиване)!"},
    {"Клиент", "Фиксирано ЕГН в режим на редакция", "", "CL_EGN_FXD", TRuleStorage::OnWhenOne, &TBusinessRules::CL_EGN_FXD,
     "Ако е избрано, при редакция на клиент не може да се променя ЕГН-то!"},
    {"Част.връщане", "Разрешено връщане на суми по малки от дължимите лихви!!!", "", "PART_RETURN_SMALL", TRuleStorage::OnWhenOne, &TBusinessRules::PART_RETURN_SMALL,
     "При частично връщане се ивършва приключване на сделката към момента на операцията и неизплатените лихви към този момент се добавят към главницата. Това води до ефект на сложна лихва поради нарастване на главницата!"},
    {"Лихви/Такси", "Поддръжка на такса за управление", "", "USE_INTEREST3", TRuleStorage::OnWhenOne, &TBusinessRules::USE_INTEREST3,
     "Включва поддръжка на такса за управление и такса за съхранение отделно."},
    {"Лихви/Такси", "Поддръжка на такса просрочие", "", "USE_INTEREST4", TRuleStorage::OnWhenOne, &TBusinessRules::USE_INTEREST4,
     ""},
    {"Лихви/Такси", "Наказателна лихва се начислява с", "дни гратисен период след  падежа.", "LIHVA4_DAYS_GRATIS", TRuleStorage::Text, nullptr,
     ""},
    {"Придобити", "Търсена цена >= продажна цена в листата", "", "OBSCURE_SALE_PRICE", TRuleStorage::OnWhenOne, &TBusinessRules::OBSCURE_SALE_PRICE,
     "Елиминира положителните разлики в листата на регистъра на придобитите стоки."},
    {"Сигурност", "Следене на часовника", "", "CHECK_CLOCK", TRuleStorage::OnWhenOne, &TBusinessRules::CHECK_CLOCK,
     "Ако часовника на компютъра се върне назад изисква административна парола."},
    {"Екстри", "Бланка договор", "", "BLANK_ON", TRuleStorage::OnWhenOne, &TBusinessRules::BLANK_ON,
     "Включва бутона за работа с празни бланки."},
};

double readNumber(TBaseDM& dm, const char* key, double def)
{
    double v = def;
    if (!ParseNumber(dm.ReadConfig(QLatin1String(key), QString()), &v)) return def;
    return v;
}

int readType(TBaseDM& dm, const char* key)
{
    bool ok = false;
    const int t = dm.ReadConfig(QLatin1String(key), QStringLiteral("1")).trimmed().toInt(&ok);
    return ok ? t : 1;
}

}  // namespace

std::span<const TBusinessRuleBox> BusinessRuleBoxes()
{
    return kBoxes;
}

bool RuleIsOn(TRuleStorage storage, const QString& stored)
{
    switch (storage) {
    case TRuleStorage::OnWhenOne: return stored == QLatin1String("1");
    case TRuleStorage::OnUnlessZero: return stored != QLatin1String("0");
    case TRuleStorage::InvertedUnlessOne: return stored != QLatin1String("1");
    case TRuleStorage::Text: break;
    }
    return false;
}

QString RuleValue(TRuleStorage storage, bool on)
{
    if (storage == TRuleStorage::InvertedUnlessOne) on = !on;
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

TBusinessRules TBusinessRules::Read(TBaseDM& dm)
{
    TBusinessRules r;
    for (const TBusinessRuleBox& b : kBoxes) {
        if (b.flag) {
            r.*b.flag = RuleIsOn(b.storage, dm.ReadConfig(QLatin1String(b.key), QString()));
        } else {
            // A key without a value shows its default as well.
            const QString v = dm.ReadConfig(QLatin1String(b.key), QStringLiteral("0"));
            r.LIHVA4_DAYS_GRATIS = v.isEmpty() ? QStringLiteral("0") : v;
        }
    }
    return r;
}

void TBusinessRules::Write(TBaseDM& dm) const
{
    for (const TBusinessRuleBox& b : kBoxes) {
        if (b.flag)
            dm.WriteConfig(QLatin1String(b.key), RuleValue(b.storage, this->*b.flag));
        else
            dm.WriteConfig(QLatin1String(b.key), LIHVA4_DAYS_GRATIS.isEmpty() ? QStringLiteral("0") : LIHVA4_DAYS_GRATIS);
    }
}

TMinInterestSettings ReadMinInterestSettings(TBaseDM& dm)
{
    if (dm.ReadConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QString()).isEmpty())
        dm.WriteConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QStringLiteral("2"));
    TMinInterestSettings s;
    s.MIN_INTRS_TYPE = readType(dm, "MIN_INTRS_TYPE");
    s.MIN_INTRS2_TYPE = readType(dm, "MIN_INTRS2_TYPE");
    s.MIN_INTRS3_TYPE = readType(dm, "MIN_INTRS3_TYPE");
    s.MIN_INTRS_CONTRACT = readNumber(dm, "MIN_INTRS_CONTRACT", 2);
    s.MIN_INTRS_PERCENT = readNumber(dm, "MIN_INTRS_PERCENT", 0);
    s.MIN_INTRS2_CONTRACT = readNumber(dm, "MIN_INTRS2_CONTRACT", 0);
    s.MIN_INTRS2_PERCENT = readNumber(dm, "MIN_INTRS2_PERCENT", 0);
    s.MIN_INTRS3_CONTRACT = readNumber(dm, "MIN_INTRS3_CONTRACT", 0);
    s.MIN_INTRS3_PERCENT = readNumber(dm, "MIN_INTRS3_PERCENT", 0);
    return s;
}

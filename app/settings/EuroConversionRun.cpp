#include "settings/EuroConversionRun.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "data/ShopCurrency.h"
#include "ui/MessageForm.h"

#include <QGuiApplication>
#include <QCursor>

namespace {
const QString kCurrencyKey = QString::fromLatin1(kShopCurrencyKey);
const QString kDateKey = QString::fromLatin1(kEuroConversionDateKey);
} // namespace

void RunEuroConversion(Tdm& dm, QWidget* parent, const std::function<bool(QWidget*)>& backup)
{
    const QDate day = QDate::currentDate();
    const QString refusal = EuroConversionRefusal(dm, day);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, mtWarning, mbOK);
        return;
    }
    const QString question =
        QStringLiteral("Сметките на обекта ще преминат от лева в евро по фиксирания курс %1 за 1 евро.\n\n"
                       "Ще бъдат превалутирани всички отворени суми: главниците и таксите на активните "
                       "договори, стоките на склад, откритите кредити, тарифите в пари и минималните такси, "
                       "началната каса за днес. Приключените договори и движенията до днес остават в лева.\n\n"
                       "Преди това ще бъде направен архив на базата данни. Продължавате ли?")
            .arg(QStringLiteral("1.95583 ") + CurrencySymbolOf(CURRENCY_LEVA));
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes) return;
    if (!backup) {
        ShowMessageBox(QStringLiteral("Архивирането не е достъпно: преминаването към евро е отказано."), mtError, mbOK);
        return;
    }
    if (!backup(parent)) {
        ShowMessageBox(QStringLiteral("Архивът не беше направен: преминаването към евро е отказано."), mtError, mbOK);
        return;
    }
    TEuroConversion r;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        r = ConvertShopToEuro(dm, day);
        QGuiApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return;
    }
    ShowMessageBox(QStringLiteral("Обектът води сметките си в евро от %1.\n\n"
                                  "Превалутирани договори: %2\nСтоки на склад: %3\nКредитни заеми: %4\n"
                                  "Активни главници: %5 → %6 (сбор по договори)\nНачална каса: %7 → %8")
                       .arg(FormatDocumentDate(day))
                       .arg(r.contracts)
                       .arg(r.goods)
                       .arg(r.creditLoans)
                       .arg(MoneyWithSymbolOf(CURRENCY_LEVA, r.activePrincipalLeva),
                            MoneyWithSymbolOf(CURRENCY_EURO, r.activePrincipalEuro),
                            MoneyWithSymbolOf(CURRENCY_LEVA, r.startCashLeva),
                            MoneyWithSymbolOf(CURRENCY_EURO, r.startCashEuro)),
                   mtInformation, mbOK);
}

void ProposeShopCurrency(Tdm& dm, QWidget*)
{
    if (!dm.ReadConfig(kCurrencyKey, QString()).trimmed().isEmpty()) return;
    // a shop with money of its own keeps it in the currency it was written in
    if (ShopHasOwnMoney(dm)) return;
    const int answer = ShowMessageBox(
        QStringLiteral("Новият обект ще води сметките си в евро (€)?\n\n"
                       "\"Да\" - в евро; \"Не\" - в лева. Изборът може да се промени в \"Настройки\", "
                       "докато в базата няма договори."),
        mtConfirmation, mbYesNo);
    const int code = answer == mrNo ? CURRENCY_LEVA : CURRENCY_EURO;
    dm.WriteConfig(kCurrencyKey, QString::number(code));
    if (code == CURRENCY_EURO) dm.WriteConfig(kDateKey, FormatDate(QDate::currentDate()));
    dm.ReloadBusinessSettings();
}

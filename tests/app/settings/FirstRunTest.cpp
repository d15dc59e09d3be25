// A new shop set up in minutes: the first-run window, driven by the keyboard.
#include "AppGlobals.h"
#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "cash/ChangeShiftForm.h"
#include "settings/ClientDataForm.h"
#include "settings/FirstRunForm.h"
#include "data/ShopDetails.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Typed as keys, Cyrillic too (QTest::keyClicks takes ASCII only).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128) QTest::keyClick(w, ch.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

class FirstRunWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return int(mrOk);
        });
        ASSERT_TRUE(shop.connect());
        SetAppSettings(shop.settings.get());
    }
    void TearDown() override
    {
        SetMessageBoxHook(previous);
        SetAppSettings(nullptr);
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
    }
    QVariant value(const QString& sql) { return shop.dm->SelectValue(sql); }
    QString config(const char* key) { return shop.dm->ReadConfig(QLatin1String(key), QStringLiteral("<absent>")); }
    TestDb::ShopSession shop;
    TMessageBoxHook previous;
    QStringList seen;
};

TEST_F(FirstRunWindow, EveryMissingValueIsToldAtOnceAndNothingIsWritten)
{
    Tdm& dm = *shop.dm;
    ASSERT_TRUE(FirstRun::Needed(dm));
    TfrmFirstRun w(&dm);
    w.show();
    w.eAdminPass->setText(QStringLiteral("a1"));
    w.eAdminRePass->setText(QStringLiteral("a2"));
    w.eBulstat->setText(QStringLiteral("1234"));
    w.btnOK->click();
    ASSERT_EQ(seen.size(), 1);
    const char* const expected[] = {
        "Двете пароли на администратора се различават.",
        "Полето \"Фирма\" трябва да бъде попълнено.",
        "Полето \"Град\" трябва да бъде попълнено.",
        "Полето \"Адрес\" трябва да бъде попълнено.",
        "ЕИК е от 9 или 13 цифри.",
        "Въведете името на първия оператор.",
        "Въведете парола на оператора.",
    };
    QString all = QStringLiteral("Първоначалните настройки не са записани. Попълнете или поправете:\n");
    for (const char* e : expected) all += QStringLiteral("\n• ") + QString::fromUtf8(e);
    EXPECT_EQ(seen[0], all);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORKERS where ID > 0")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from TAXES")).toInt(), 0);
    EXPECT_FALSE(dm.AdminPasswordSet());
    EXPECT_EQ(config("SHOP_COMPANY"), QStringLiteral("<absent>"));
}

TEST_F(FirstRunWindow, TypedWithTheKeyboardTheShopIsReadyForItsFirstLoan)
{
    Tdm& dm = *shop.dm;
    TfrmFirstRun w(&dm);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Първоначални настройки на обекта"));
    EXPECT_EQ(w.btnOK->text(), QStringLiteral("Запис"));
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("По-късно"));
    // the boxes in the order Tab walks them, and what is typed into each
    struct Step { QWidget* box; const char* typed; };
    const Step steps[] = {
        {w.eAdminPass, "Шеф-2027"}, {w.eAdminRePass, "Шеф-2027"}, {w.eCompany, "Залог Експрес ООД"},
        {w.eCity, "Пловдив"},        {w.eAddress, "ул. Иван Вазов 12"},  {w.eBulstat, "203040506"},
        {w.eVat, nullptr},           {w.cbCurrency, nullptr},             {w.eWorker, "Мария Петрова"},
        {w.eWorkerPass, "мп-1"},     {w.eWorkerRePass, "мп-1"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(QApplication::focusWidget(), s.box) << (s.typed ? s.typed : "");
        if (s.typed) typeText(s.box, QString::fromUtf8(s.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), w.btnOK);
    QTest::keyClick(w.btnOK, Qt::Key_Return);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'\n').toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(FirstRun::Needed(dm));

    // the administrator's password guards the protected zone and the rights window
    for (int id : {0, 1}) {
        const QString stored = value(QStringLiteral("select PASS from USERS where ID = %1").arg(id)).toString();
        EXPECT_TRUE(TBaseDM::IsPasswordHash(stored)) << id;
        EXPECT_TRUE(TBaseDM::PasswordMatches(stored, QStringLiteral("Шеф-2027"))) << id;
    }
    EXPECT_TRUE(dm.RightAllowed(0, 12));
    // the shop's description, for every workstation
    const std::pair<const char*, const char*> keys[] = {
        {"SHOP_COMPANY", "Залог Експрес ООД"}, {"SHOP_CITY", "Пловдив"}, {"SHOP_ADDRESS", "ул. Иван Вазов 12"},
        {"BULSTAT", "203040506"},              {"VAT", "20"},            {"COMPANY_CITY", "Пловдив"},
        {"ADRES_OBEKT", "Пловдив, ул. Иван Вазов 12"}, {"OWN_AFTER_DAYS", "30"}, {"SHEET_TYPE", "0"},
    };
    for (const auto& [k, v] : keys) EXPECT_EQ(config(k), QString::fromUtf8(v)) << k;
    const int currency = QDate::currentDate().year() >= 2026 ? CURRENCY_EURO : CURRENCY_LEVA;
    EXPECT_EQ(config("SHOP_CURRENCY"), QString::number(currency));
    EXPECT_EQ(ShopCurrency(), currency);
    // the first operator, with its password hashed
    const int worker = dm.IdentifyWorker(QStringLiteral("Мария Петрова"), QStringLiteral("мп-1"));
    EXPECT_GT(worker, 0);
    EXPECT_FALSE(dm.WorkerPasswordEmpty(worker));
    // a ready tariff and a few templates, all the owner's to change
    const auto taxes = dm.SelectRows(QStringLiteral("select TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE from TAXES order by TAX_TYPE"));
    ASSERT_EQ(taxes.size(), 2);
    EXPECT_EQ(taxes[0], (QVariantList{1, 0, 0.0, 5.0, 1}));
    EXPECT_EQ(taxes[1], (QVariantList{2, 0, 0.0, 1.0, 1}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from GOODS_TEMPLATES")).toInt(), 5);
    // one in each menu of the entry window
    EXPECT_EQ(value(QStringLiteral("select count(distinct ITEM_CATEGORY) from GOODS_TEMPLATES")).toInt(), 4);
    EXPECT_EQ(value(QStringLiteral("select count(*) from GOODS_TEMPLATES where OWN_DAYS = 30 and ITEM_CATEGORY between 1 and 4")).toInt(), 5);

    // "Настройки" is satisfied as it opens, and the shift change offers the operator
    {
        TfrmClientData settingsWindow(&dm);
        EXPECT_EQ(settingsWindow.eCompany->text(), QStringLiteral("Залог Експрес ООД"));
        EXPECT_TRUE(settingsWindow.CheckValues()) << seen.join(u'\n').toStdString();
    }
    TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
        EXPECT_GE(dlg.cbWorkerBegining->findText(QStringLiteral("Мария Петрова")), 0);
        return int(QDialog::Rejected);
    };
    TfrmChangeShift::Execute(&dm);
    TfrmChangeShift::ExecHook = nullptr;
    // an administrator-only entry now asks for the password set here
    dm.CloseProtectedSession();
    QStringList answers = {QString(), QStringLiteral("Шеф-2027")};
    dm.ZonePasswordPrompt = [&](QString* p) {
        if (answers.isEmpty()) return false;
        *p = answers.takeFirst();
        return true;
    };
    EXPECT_TRUE(dm.CheckRight(1, true));
    EXPECT_TRUE(answers.isEmpty());
}

} // namespace

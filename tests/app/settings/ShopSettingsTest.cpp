#include "AppGlobals.h"
#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "documents/RepRender.h"
#include "documents/RepSource.h"
#include "documents/dmRep.h"
#include "settings/ClientDataForm.h"
#include "data/ShopDetails.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Answers message boxes with OK and keeps each request for as long as it lives. The hook captures
// this, so a recorder must stay where it was built and not be copied. The destructor puts back the
// hook it replaced, so nested recorders must end in reverse order.
struct MessageRecorder {
    QList<TMessageRequest> seen;
    TMessageBoxHook previous;
    MessageRecorder()
    {
        previous = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r;
            return int(mrOk);
        });
    }
    ~MessageRecorder() { SetMessageBoxHook(previous); }
};

class ShopSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same temporary directory serves as both roots, so nothing outside it is read or
        // written through these paths.
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        // Saved before any handler is replaced; TearDown runs even when the assertion on StartUp
        // fails, so the old handlers come back either way.
        saved = Messages();
        // Installed before StartUp so that a system error during start-up also fails the test.
        Messages().systemError = [](const QString& c, const QString& t) { ADD_FAILURE() << qPrintable(c + u'|' + t); };
        ASSERT_TRUE(dm->StartUp());
    }
    void TearDown() override { Messages() = saved; }

    // Every stored configuration value, by name.
    QMap<QString, QString> allConfig()
    {
        QMap<QString, QString> out;
        // The left join keeps names that have no stored value. They appear as "<null>", so a key
        // that changes between no value and an empty text shows up as a difference.
        for (const QVariantList& r : dm->SelectRows(QStringLiteral(
                 "select k.NAME, c.KEY_VALUE from APP_CONFIG_KEYS k left join APP_CONFIG c on c.KEY_ID = k.KEY_ID")))
            out.insert(r.value(0).toString(), r.value(1).isNull() ? QStringLiteral("<null>") : r.value(1).toString());
        return out;
    }
    // The default "<absent>" keeps a key that was not found apart from one stored as an empty
    // text, which some tests expect.
    QString config(const char* key) { return dm->ReadConfig(QLatin1String(key), QStringLiteral("<absent>")); }

    // A window whose every check passes.
    void fillValid(TfrmClientData& w)
    {
        w.eOwnAfterDays->setText(QStringLiteral("30"));
        w.MinInterest.rbAmount->setChecked(true);
        w.MinInterest.eAmount->setText(QStringLiteral("3.50"));
        w.MinFee.rbPercent->setChecked(true);
        w.MinFee.ePercent->setText(QStringLiteral("1.5"));
        w.cbSheetType->setCurrentIndex(2);
        w.cbNumCopies->setCurrentIndex(1);
        w.cbContractType->setCurrentIndex(0);
        w.eBulstat->setText(QStringLiteral("203040506"));
        w.cbPOrderSheet->setCurrentIndex(1);
        w.cbROrderSheet->setCurrentIndex(0);
        w.eVat->setText(QStringLiteral("20"));
        w.eCompany->setText(QStringLiteral("Златен Залог ЕООД"));
        w.eAddress->setText(QStringLiteral("бул. Мария Луиза 44"));
        w.eCity->setText(QStringLiteral("Варна"));
        w.eSiteAddress->setText(QStringLiteral("Варна, ул. Шипка 3"));
    }

    // Members are destroyed in reverse order: the data module goes before the settings it points
    // to, and the directory is removed last, after its users are gone.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    MessageSink saved;
};

// One failing check of each page: its message, its page and its control, and
// not one stored value changed (the checks run before anything is written).
TEST_F(ShopSettings, AFailingCheckOfAnyPageLeavesEveryKeyAsItWas)
{
    struct Case {
        const char* name;
        // Breaks exactly one field of a window that fillValid has just made acceptable, so the
        // message can come from that field only.
        std::function<void(TfrmClientData&)> spoil;
        const char* message;
        const char* page;
        // Looks the control up in the window it is given, because each case builds a new one.
        std::function<QWidget*(TfrmClientData&)> focus;
    };
    const Case cases[] = {
        {"own days", [](TfrmClientData& w) { w.eOwnAfterDays->setText(QStringLiteral("  ")); },
         "Полето \"Става собств. след\" трябва да бъде попълнено !", "Финансови", [](TfrmClientData& w) { return w.eOwnAfterDays; }},
        {"minimum interest", [](TfrmClientData& w) { w.MinInterest.eAmount->clear(); },
         "Полето \"минимална лихва по договор ЛВ\" трябва да бъде попълнено !", "Финансови",
         [](TfrmClientData& w) { return w.MinInterest.eAmount; }},
        {"minimum fee percent", [](TfrmClientData& w) { w.MinFee.ePercent->setText(QStringLiteral(".")); },
         "Полето \"минимална такса по договор %\" трябва да бъде попълнено !", "Финансови",
         [](TfrmClientData& w) { return w.MinFee.ePercent; }},
        {"sheet", [](TfrmClientData& w) { w.cbSheetType->setCurrentIndex(-1); },
         "Моля, изберете формат на бланка за документ за залог!", "Договор / Билет", [](TfrmClientData& w) { return w.cbSheetType; }},
        {"copies", [](TfrmClientData& w) { w.cbNumCopies->setCurrentIndex(-1); },
         "Моля, изберете брой копия на документ за залог!", "Договор / Билет", [](TfrmClientData& w) { return w.cbNumCopies; }},
        {"bulstat", [](TfrmClientData& w) { w.eBulstat->setText(QStringLiteral(" ")); },
         "Полето \"ЕИК по Булстат\" трябва да има стойност !", "Документи", [](TfrmClientData& w) { return w.eBulstat; }},
        {"expense order", [](TfrmClientData& w) { w.cbROrderSheet->setCurrentIndex(-1); },
         "Моля, изберете тип бланка за разходен ордер!", "Документи", [](TfrmClientData& w) { return w.cbROrderSheet; }},
        {"vat", [](TfrmClientData& w) { w.eVat->setText(QStringLiteral("1.2.3")); },
         "Полето \"ДДС\" съдържа невалидна стойност !", "Финансови", [](TfrmClientData& w) { return w.eVat; }},
    };
    // Taken once, before the loop, so a value leaked by one case also fails the cases after it.
    const QMap<QString, QString> before = allConfig();
    const TMinInterestSettings minBefore = dm->Business.minInterest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case keeps one spoiled field from carrying over into the next.
        TfrmClientData w(dm.get());
        w.show();
        fillValid(w);
        c.spoil(w);
        MessageRecorder rec;
        w.btnOK->click();
        // Must stop the test here: the next lines index the first request.
        ASSERT_EQ(rec.seen.size(), 1);
        // The table spells the currency as "ЛВ"; it is swapped for the upper-case symbol in use,
        // so the texts hold for another currency too.
        EXPECT_EQ(rec.seen[0].text, QString::fromUtf8(c.message).replace(QStringLiteral("ЛВ"), CurrencySymbol().toUpper()));
        EXPECT_EQ(rec.seen[0].kind, mtError);
        EXPECT_EQ(w.Pages->tabText(w.Pages->currentIndex()), QString::fromUtf8(c.page));
        // focusWidget() gives the child that would hold the focus within this window, so the check
        // does not need the window to be active on the desktop.
        EXPECT_EQ(w.focusWidget(), c.focus(w));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(allConfig(), before);
        w.close();
    }
    // The copy in memory must stay as it was too, not just the stored keys.
    EXPECT_EQ(dm->Business.minInterest.MIN_INTRS_CONTRACT, minBefore.MIN_INTRS_CONTRACT);
}

// A good OK writes every key, the minimums of new contracts follow at once,
// and the next printed contract carries the shop's own name and address.
TEST_F(ShopSettings, GoodOkStoresEveryKeyAndThePrintedContractShowsTheShop)
{
    dm->WriteConfig(QStringLiteral("MANAGER"), QStringLiteral("Стар МОЛ"));
    dm->WriteConfig(QStringLiteral("DEFAULT_ITEM_TYPE"), QStringLiteral("x1"));   // not a whole number: no choice
    dm->WriteConfig(QStringLiteral("SHEET_TYPE"), QStringLiteral("1.5"));
    {
        TfrmClientData w(dm.get());
        EXPECT_EQ(w.cbDefaultItemType->currentIndex(), 2);
        EXPECT_EQ(w.cbSheetType->currentIndex(), -1);
        EXPECT_EQ(w.cbDrive->currentIndex(), -1);   // nothing stored: no drive
        EXPECT_EQ(w.eKeyValue->echoMode(), QLineEdit::Password);
        w.show();
        fillValid(w);
        w.eManager->setText(QStringLiteral("   "));   // blank: the stored one stays
        w.eRONumber->clear();                         // blank: "1"
        w.eCsvRow->setText(QStringLiteral("   "));    // blank: CR LF
        w.eCsvColumn->setText(QStringLiteral(" "));    // one blank: empty
        w.eKeyValue->setText(QStringLiteral("тайна"));
        MessageRecorder rec;
        w.btnOK->click();
        EXPECT_TRUE(rec.seen.isEmpty());
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    const std::pair<const char*, const char*> expected[] = {
        {"OWN_AFTER_DAYS", "30"},    {"MIN_INTRS_CONTRACT", "3.50"}, {"MIN_INTRS_TYPE", "1"},
        {"MIN_INTRS2_PERCENT", "1.5"}, {"MIN_INTRS2_TYPE", "2"},     {"MIN_INTRS3_TYPE", "1"},
        {"MIN_INTRS3_PERCENT", "0"}, {"SHEET_TYPE", "2"},            {"NUMCOPIES", "1"},
        {"CONTRACT_TYPE", "0"},      {"BULSTAT", "203040506"},       {"PORDER_SHEET_TYPE", "1"},
        {"RORDER_SHEET_TYPE", "0"},  {"VAT", "20"},                  {"MANAGER", "Стар МОЛ"},
        {"RO_NUMBER", "1"},          {"CSV_ROW_DELIMITER", "\r\n"},  {"CSV_COLUMN_DELIMITER", ""},
        {"ADRES_OBEKT", "Варна, ул. Шипка 3"}, {"DEFAULT_ITEM_TYPE", "2"}, {"BackupFloppyDrive", ""},
        {"SHOP_COMPANY", "Златен Залог ЕООД"}, {"SHOP_CITY", "Варна"}, {"SHOP_ADDRESS", "бул. Мария Луиза 44"},
        // the database's copy of the upload key is other workstations' and is not touched
        {"webrep_post_keyvalue", "<absent>"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(config(key), QString::fromUtf8(value)) << key;
    // the upload key is kept sealed in the settings file, never in plain text
    EXPECT_EQ(settings->ReadString(QStringLiteral("webrep_post_keyvalue"), QString()), QStringLiteral("тайна"));
    QFile xdb(paths.file(QStringLiteral(".xdb")));
    ASSERT_TRUE(xdb.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(xdb.readAll()).contains(QStringLiteral("тайна")));

    EXPECT_EQ(dm->Business.minInterest.MIN_INTRS_TYPE, 1);
    EXPECT_DOUBLE_EQ(dm->Business.minInterest.MIN_INTRS_CONTRACT, 3.5);
    EXPECT_EQ(dm->Business.minInterest.MIN_INTRS2_TYPE, 2);
    EXPECT_DOUBLE_EQ(dm->Business.minInterest.MIN_INTRS2_PERCENT, 1.5);

    TDbRepSource source(dm.get());
    TdmRep rep(&source);
    QString error;
    const auto doc = rep.BuildDocument(QStringLiteral("REP_LOANTICKET"), QVariant(), &error);
    ASSERT_TRUE(doc.has_value()) << error.toStdString();
    const QString pdf = dir.filePath(QStringLiteral("ticket.pdf"));
    ASSERT_TRUE(RenderDocumentToPdf(*doc, pdf, &error)) << error.toStdString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(text.contains(QStringLiteral("Златен Залог ЕООД"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("бул. Мария Луиза 44"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Варна, ул. Шипка 3"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("companiqta")));
}

// Without the management fee its minimum is stored as an amount, whatever the boxes show.
TEST_F(ShopSettings, WithoutManagementFeeItsMinimumIsAnAmount)
{
    // Set before the window is built, so the boxes of the third minimum come up disabled.
    dm->WriteConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("0"));
    dm->WriteConfig(QStringLiteral("MIN_INTRS3_CONTRACT"), QStringLiteral("7"));
    TfrmClientData w(dm.get());
    EXPECT_FALSE(w.MinManagement.rbAmount->isEnabled());
    EXPECT_FALSE(w.MinManagement.eAmount->isEnabled());
    fillValid(w);
    // setText works on a disabled field as well, so the 9 is really in the box; the stored
    // percentage must still be 0, while the earlier amount 7 survives.
    w.MinManagement.ePercent->setText(QStringLiteral("9"));
    EXPECT_TRUE(w.StoreValues());
    EXPECT_EQ(config("MIN_INTRS3_TYPE"), QStringLiteral("1"));
    EXPECT_EQ(config("MIN_INTRS3_PERCENT"), QStringLiteral("0"));
    EXPECT_EQ(config("MIN_INTRS3_CONTRACT"), QStringLiteral("7"));
}

// A logo that names no file is emptied with the message, and keeps the focus.
TEST_F(ShopSettings, LogoThatIsNoFileIsEmptied)
{
    TfrmClientData w(dm.get());
    w.show();
    w.Pages->setCurrentWidget(w.tsContract);
    w.eLogoFile->setText(dir.filePath(QStringLiteral("няма.jpg")));
    MessageRecorder rec;
    // setText does not raise editingFinished, so the signal is emitted by hand to run the check.
    emit w.eLogoFile->editingFinished();
    ASSERT_EQ(rec.seen.size(), 1);
    EXPECT_EQ(rec.seen[0].kind, mtInformation);
    EXPECT_TRUE(rec.seen[0].text.startsWith(QStringLiteral("Въведеният файл не съществува!")));
    EXPECT_TRUE(w.eLogoFile->text().isEmpty());
    QFile logo(dir.filePath(QStringLiteral("logo.png")));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    // One byte that is no picture is enough: the file only has to exist.
    logo.write("x");
    logo.close();
    w.eLogoFile->setText(logo.fileName());
    emit w.eLogoFile->editingFinished();
    // Still the one message from the missing file, so the existing one passed silently.
    EXPECT_EQ(rec.seen.size(), 1);
    EXPECT_EQ(w.eLogoFile->text(), logo.fileName());
}

// A new shop's "Настройки": OK lists every missing value in one message and
// brings the first one's page and box to the front.
TEST_F(ShopSettings, EveryMissingFieldIsListedAtOnce)
{
    TfrmClientData w(dm.get());
    w.show();
    w.eOwnAfterDays->clear();
    w.MinInterest.rbAmount->setChecked(true);
    w.MinInterest.eAmount->clear();
    w.cbSheetType->setCurrentIndex(-1);
    w.cbNumCopies->setCurrentIndex(-1);
    w.eBulstat->clear();
    w.cbPOrderSheet->setCurrentIndex(-1);
    w.cbROrderSheet->setCurrentIndex(-1);
    w.Pages->setCurrentWidget(w.tsUpload);
    const QMap<QString, QString> before = allConfig();
    MessageRecorder rec;
    w.btnOK->click();
    ASSERT_EQ(rec.seen.size(), 1);
    const QString text = rec.seen[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Настройките не са записани. Попълнете или поправете:"))) << text.toStdString();
    const char* const lines[] = {
        "Полето \"Става собств. след\" трябва да бъде попълнено !",
        "Моля, изберете формат на бланка за документ за залог!",
        "Моля, изберете брой копия на документ за залог!",
        "Полето \"ЕИК по Булстат\" трябва да има стойност !",
        "Моля, изберете тип бланка за приходен ордер!",
        "Моля, изберете тип бланка за разходен ордер!",
    };
    int at = 0;
    for (const char* l : lines) {
        const int found = int(text.indexOf(QStringLiteral("• ") + QString::fromUtf8(l)));
        EXPECT_GT(found, at) << l;   // each once, in the order of the pages' checks
        at = std::max(at, found);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("минимална лихва по договор ")));
    EXPECT_EQ(w.Pages->currentWidget(), w.tsFinance);
    EXPECT_EQ(w.focusWidget(), w.eOwnAfterDays);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(allConfig(), before);
}

// The branch code is checked where it is typed: a whole number, as the head office looks it up.
TEST_F(ShopSettings, BranchCodeIsAWholeNumberWithoutLeadingZeros)
{
    struct Case { const char* typed; bool stored; };
    const Case cases[] = {{"7", true}, {" 12 ", true}, {"", true}, {"07", false}, {"0", false}, {"7a", false}, {"-3", false}, {"7.0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TfrmClientData w(dm.get());
        w.show();
        fillValid(w);
        w.eBranchCode->setText(QString::fromUtf8(c.typed));
        MessageRecorder rec;
        w.btnOK->click();
        EXPECT_EQ(w.result() == QDialog::Accepted, c.stored);
        if (c.stored) {
            EXPECT_EQ(config("OBEKT_ID"), QString::fromUtf8(c.typed).trimmed());
        } else {
            ASSERT_EQ(rec.seen.size(), 1);
            EXPECT_TRUE(rec.seen[0].text.startsWith(QStringLiteral("Полето \"Код на Обект\": "))) << rec.seen[0].text.toStdString();
            EXPECT_EQ(w.Pages->currentWidget(), w.tsExport);
            EXPECT_EQ(w.focusWidget(), w.eBranchCode);
        }
        w.close();
    }
    EXPECT_EQ(ShopDetails::BranchCodeProblem(QStringLiteral("07")),
              QStringLiteral("Кодът на обект се пише без водещи нули: \"7\", а не \"07\"."));
}

// What describes the shop is the database's: another workstation (its own
// settings file) shows and prints it, an older workstation's file hands its
// values over at start, and OK leaves the upload key of the others alone.
TEST_F(ShopSettings, TheShopsDescriptionIsTheSameAtEveryWorkstation)
{
    dm->WriteConfig(QStringLiteral("webrep_post_keyvalue"), QStringLiteral("ключ-на-сайта"));
    {
        TfrmClientData w(dm.get());
        w.show();
        fillValid(w);
        w.eSite->setText(QStringLiteral("Централен"));
        w.chkHeadOffice->setChecked(true);
        ASSERT_TRUE(w.StoreValues());
    }
    EXPECT_EQ(config("webrep_post_keyvalue"), QStringLiteral("ключ-на-сайта"));
    EXPECT_TRUE(settings->ReadString(QStringLiteral("clientinfo\\company"), QString()).isEmpty());
    EXPECT_TRUE(ShopDetails::IsHeadOffice(*dm));
    dm.reset();

    // the second workstation: a settings file of its own, the same database
    QTemporaryDir other;
    const AppPaths otherPaths = AppPaths::resolve(other.path(), other.path());
    QFile::copy(paths.file(QStringLiteral(".bvd000")), otherPaths.file(QStringLiteral(".bvd000")));
    {
        TXMLSettings otherSettings(otherPaths.file(QStringLiteral(".xdb")));
        // its file still holds what an older version typed there: the database wins
        otherSettings.WriteString(QStringLiteral("clientinfo\\company"), QStringLiteral("companiqta"));
        Tdm second(otherPaths, &otherSettings);
        ASSERT_TRUE(second.StartUp());
        TfrmClientData w(&second);
        EXPECT_EQ(w.eCompany->text(), QStringLiteral("Златен Залог ЕООД"));
        EXPECT_EQ(w.eCity->text(), QStringLiteral("Варна"));
        EXPECT_EQ(w.eAddress->text(), QStringLiteral("бул. Мария Луиза 44"));
        EXPECT_EQ(w.eSite->text(), QStringLiteral("Централен"));
        EXPECT_TRUE(w.chkHeadOffice->isChecked());
        EXPECT_EQ(w.eKeyValue->text(), QStringLiteral("ключ-на-сайта"));
        TDbRepSource source(&second);
        EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\company")).value_or(QString()), QStringLiteral("Златен Залог ЕООД"));
        EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\city")).value_or(QString()), QStringLiteral("Варна"));
    }

    // an older shop: the description only in the settings file moves into the database at start
    QTemporaryDir old;
    const AppPaths oldPaths = AppPaths::resolve(old.path(), old.path());
    TestDb::MakeShopDatabase(oldPaths.file(QStringLiteral(".bvd000")));
    TXMLSettings oldSettings(oldPaths.file(QStringLiteral(".xdb")));
    oldSettings.WriteString(QStringLiteral("clientinfo\\company"), QStringLiteral("Стара Фирма ООД"));
    oldSettings.WriteString(QStringLiteral("clientinfo\\city"), QStringLiteral("Русе"));
    oldSettings.WriteString(QStringLiteral("clientinfo\\address"), QStringLiteral("ул. Борисова 5"));
    oldSettings.WriteString(QStringLiteral("clientinfo\\bulstat"), QStringLiteral("117012345"));
    Tdm third(oldPaths, &oldSettings);
    ASSERT_TRUE(third.StartUp());
    EXPECT_EQ(third.ReadConfig(QStringLiteral("SHOP_COMPANY"), QString()), QStringLiteral("Стара Фирма ООД"));
    EXPECT_EQ(third.ReadConfig(QStringLiteral("SHOP_CITY"), QString()), QStringLiteral("Русе"));
    EXPECT_EQ(third.ReadConfig(QStringLiteral("SHOP_ADDRESS"), QString()), QStringLiteral("ул. Борисова 5"));
    EXPECT_TRUE(third.ReadConfig(QStringLiteral("SHOP_SITE"), QString()).isEmpty());
    EXPECT_EQ(third.ReadConfig(QStringLiteral("BULSTAT"), QString()), QStringLiteral("117012345"));
    EXPECT_FALSE(ShopDetails::IsHeadOffice(third));
}

// The expected texts are built from CurrencySymbol(), so only the "/ден" suffix and the percent
// sign are fixed here.
TEST(TariffTexts, WayFourIsAnAmountPerDay)
{
    EXPECT_EQ(ValueTypeText(4), CurrencySymbol() + QStringLiteral("/ден"));
    EXPECT_EQ(ValueTypeText(5), CurrencySymbol());
    EXPECT_EQ(ValueTypeText(1), QStringLiteral("%"));
}

}  // namespace

namespace {

// In user mode an ordinary user whose clock went back is asked for an
// administrator's name and password instead of being closed without a word;
// the session stays the user's.
TEST_F(ShopSettings, ClockMovedBackAsksAnAdministratorInUserMode)
{
    // The password is stored in its transformed form, while the prompt below hands over the plain
    // text.
    dm->ExecSQL(QStringLiteral("insert into USERS (ID, NAME, LOGIN, PASS, USER_TYPE) values (901, 'Шеф', 'shef', :P, 1)"),
                {{QStringLiteral("P"), dm->PasswordTransform(QStringLiteral("tajna"))}});
    dm->UserMode = true;
    dm->UserIsAdmin = false;
    dm->UserId = 5;
    // Larger than a signed 32-bit number can hold, hence the 64-bit type.
    const qint64 base = 4'000'000'000LL;
    // Answers are used up in pairs, log-in name then password; closes tells whether the program
    // must be told to shut down.
    struct Case { QStringList answers; bool closes; };
    const Case cases[] = {
        {{QStringLiteral("shef"), QStringLiteral("tajna")}, false},
        {{QStringLiteral("shef"), QStringLiteral("greshna"), QStringLiteral("shef"), QStringLiteral("tajna")}, false},
        {{}, true},   // the administrator's log-in cancelled
    };
    for (const Case& c : cases) {
        // The flag is static and would otherwise carry the result of the previous case.
        Tdm::ForceClose = false;
        dm->ClockCheck(base);
        // A working copy, since the prompt takes answers off the front and the case itself is
        // const.
        QStringList answers = c.answers;
        int asked = 0;
        dm->LoginPrompt = [&](QString* login, QString* password) {
            ++asked;
            // Fewer than two answers left means cancel. In the second case the list goes from 4 to
            // 2 with the wrong password and to 0 with the right one; a third question would be
            // cancelled, not repeated forever.
            if (answers.size() < 2) return false;
            *login = answers.takeFirst();
            *password = answers.takeFirst();
            return true;
        };
        QStringList told;
        Messages().message = [&told](MsgKind, const QString& t) { told << t; };
        // Goes back 3601 from the time given just before, which is the step that must bring up the
        // prompt.
        dm->ClockCheck(base - 3601);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(Tdm::ForceClose, c.closes);
        // A message is expected exactly when the program closes: a successful log-in leaves the
        // list empty, a cancelled one does not.
        EXPECT_EQ(told.isEmpty(), !c.closes);
        // The administrator only approves; taking over the session would change this id from 5 to
        // 901.
        EXPECT_EQ(dm->UserId, 5);
        EXPECT_FALSE(dm->UserIsAdmin);
    }
    // Being static, the flag outlives the fixture and would reach later tests.
    Tdm::ForceClose = false;
    dm->LoginPrompt = nullptr;
}

}  // namespace

#include "MainForm.h"
#include "data/ShopCurrency.h"
#include "settings/EuroConversionRun.h"
#include "help/HelpActions.h"
#include "exchange/ExchangeActions.h"
#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "MessageSink.h"
#include "ui/MessageForm.h"
#include "ui/NetworkSettingsDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/SecuritySettingsForm.h"
#include "clients/ClientsForm.h"
#include "clients/ClientsLogic.h"
#include "contracts/ContractsForm.h"
#include "contracts/EditContractForm.h"
#include "contracts/BlankContractForm.h"
#include "credits/CreditsForm.h"
#include "goods/InvoicesForm.h"
#include "goods/ObtainedGoodsForm.h"
#include "goods/EditGoodsForm.h"
#include "credits/EditCreditForm.h"
#include "grid/ListForm.h"
#include "settings/BusinessLogicForm.h"
#include "settings/SettingsActions.h"
#include "settings/TaxesForm.h"
#include "data/CashBook.h"
#include "cash/CashInfoForm.h"
#include "cash/CashListForm.h"
#include "cash/ChangeShiftForm.h"
#include "cash/EditCashRecalcForm.h"
#include "cash/PayBackCashForm.h"
#include "cash/EditExpenseForm.h"
#include "cash/EditStartCashForm.h"
#include "cash/MoneyJournalForm.h"
#include "cash/WorkersForm.h"
#include "maintenance/MaintenanceActions.h"
#include "reports/windows/ReportCommand.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Kept percent-encoded, so the literal is pure ASCII and can go through fromLatin1 into QUrl
// without loss.
const char* const kLessonsUrl = "https://www.youtube.com/results?search_query=%D0%9A%D0%BE%D1%80%D0%B2%D0%B8%D0%BD%D0%B0";
}

TMainForm::TMainForm(Tdm* dm, QWidget* parent) : TBaseMainForm(dm, parent), m_tdm(dm)
{
    // the contract window picks its client from the clients register
    TfrmEditContract::DefaultPickClient = [this] {
        Clients::RequestSelection();
        TfrmClients picker(m_tdm, this);
        picker.ShowPickButton = true;
        picker.exec();
        const int id = Clients::TakeSelection();
        return id > 0 ? id : 0;
    };
    TfrmEditCredit::DefaultPickClient = TfrmEditContract::DefaultPickClient;
    // the goods window chooses and shows its contract through the contracts register
    TfrmEditGoods::PickContract = [](Tdm* dm, QWidget* parent) {
        PutCallParam(QStringLiteral("PICK_CONTRACT::RETURN_SELECTION"), QStringLiteral("1"));
        TfrmContracts w(dm, parent);
        w.SettingsPrefix = QStringLiteral("PICK_CONTRACT");
        w.CanInsert = w.CanEdit = w.CanDelete = false;
        w.ShowPickButton = true;
        w.exec();
        return TakeCallParam(QStringLiteral("PICK_CONTRACT::SELECTION"), -1).toInt();
    };
    TfrmEditGoods::ShowContract = [](Tdm* dm, int contractId, QWidget* parent) {
        PutCallParam(QStringLiteral("PICK_CONTRACT::SHOWCMD"), QStringLiteral("EDIT"));
        PutCallParam(QStringLiteral("PICK_CONTRACT::KEY"), contractId);
        TfrmContracts w(dm, parent);
        w.SettingsPrefix = QStringLiteral("PICK_CONTRACT");
        w.CanInsert = w.CanDelete = false;
        w.setModal(true);
        w.ShowAndProcess();
        w.exec();
    };
    // and pays a difference back through the cash book's window
    TfrmEditGoods::PayOutCash = TfrmPayBackCash::Execute;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ProgramTitle());
    setWindowIcon(QIcon(QStringLiteral(":/icons/contracts.svg")));
    buildActions();
    buildToolbar();
    InstallMaintenanceActions(this, dm);
    Exchange::InstallExchangeActions(this, m_tdm);
    InstallSettingsActions(this, dm);
    InstallHelpActions(this, dm);
    InstallBlankContractAction(this, dm);

    // the central area stays quiet: the work happens in the windows the toolbar opens
    auto* central = new QFrame(this);
    central->setObjectName(QStringLiteral("mainBackground"));
    central->setStyleSheet(QStringLiteral("#mainBackground { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fb, stop:1 #dfe7f1); }"));
    auto* lay = new QVBoxLayout(central);
    lay->addStretch(3);
    auto* title = new QLabel(ProgramTitle(), central);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #3b5a7a; font-size: 30pt; font-weight: 600;"));
    auto* sub = new QLabel(QStringLiteral("Информационна система за заложни къщи"), central);
    sub->setAlignment(Qt::AlignCenter);
    sub->setStyleSheet(QStringLiteral("color: #5f7893; font-size: 13pt;"));
    lay->addWidget(title);
    lay->addWidget(sub);
    lay->addStretch(4);
    setCentralWidget(central);

    // Permanent widgets: a status tip of the toolbar only borrows the bar's left side
    // and cannot wipe the day, the user and the database.
    auto permanent = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, statusBar());
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);   // the user name as typed
        l->setContentsMargins(6, 0, 6, 0);
        statusBar()->addPermanentWidget(l);
        return l;
    };
    permanent("lblStatusDate", FormatDate(QDate::currentDate()));
    permanent("lblStatusUser", QStringLiteral("Потребител: ") + dm->UserName);
    permanent("lblStatusDatabase", dm->LocalMode ? QStringLiteral("Локална база данни")
                                                 : QStringLiteral("Сървър: ") + dm->ServerName);
    connect(dm, &Tdm::CurrentWorkerChanged, this, [this] { RefreshOperator(); });

    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        if (!Tdm::ForceClose) return;
        Timer1.stop();
        ConfirmClose = nullptr;   // the clock check ends the program without asking
        close();
        qApp->quit();
    });
}

void TMainForm::buildActions()
{
    auto na = [this](const QString& caption) { return [this, caption] { NotAvailable(caption); }; };
    struct Def { const char* name; const char* caption; const char* hint; int right; bool admin; const char* icon; };
    const Def defs[] = {
        {"actnNewContract", "Нов Заем", "Нов договор за заем", 6, false, "new_loan"},
        {"actnContracts", "Сделки", "Договори", 6, false, "contracts"},
        {"actnBlank", "Бланка", "Заложен билет [бланка]", 0, false, "blank"},
        {"actnClients", "Клиенти", "Картотека на клиентите", 7, false, "clients"},
        {"actnGoods", "Придобити", "Придобити стоки", 20, false, "goods"},
        {"actnCredits", "Кредити", "Кредити", 25, false, "credits"},
        {"actnNewCredit", "Нов Кредит", "Нов кредит", 25, false, "credits"},
        {"actnNewInvoice", "Нова фактура", "", 0, false, ""},
        {"actnInvoices", "Издадени фактури", "", 0, false, ""},
        {"actnCashCheck", "Касова наличност", "", 0, false, ""},
        {"actnExpense", "Отчитане на разход", "", 36, false, ""},
        {"actnCashIn", "Внасяне в касата", "", 17, false, ""},
        {"actnCashOut", "Изнасяне от касата", "", 17, false, ""},
        {"actnCashOps", "Операции с касата", "", 17, false, ""},
        {"actnStartCash", "Начална каса", "", 16, false, ""},
        {"actnRecalcCash", "Преизчисляване на каса", "", 16, false, ""},
        {"actnDayReport", "Обща Справка", "", 13, false, ""},
        {"actnDailyRegister", "Дневен Регистър", "", 44, false, ""},
        {"actnDayFlow", "Дневна справка", "", 27, false, ""},
        {"actnShiftFlow", "Дневна справка за работна смяна", "", 28, false, ""},
        {"actnDocFlow", "Парични операции по документи", "", 14, false, ""},
        {"actnCashOpsReport", "Операции с касата", "Операции с касата за деня", 19, false, ""},
        {"actnSoldGoods", "Продадени придобити стоки", "", 21, false, ""},
        {"actnStoredGoods", "Придобити стоки на склад", "", 21, false, ""},
        {"actnActiveGoods", "Стока по активни договори", "", 21, false, ""},
        {"actnShiftsReport", "Справка Работни Смени", "", 22, false, ""},
        {"actnExpensesReport", "Справка Разходи", "", 19, false, ""},
        {"actnOverdue", "Просрочени заеми", "", 15, false, ""},
        {"actnMoneyJournal", "Журнал на паричните операции", "Всяко движение на пари и поправките му", 1, true, ""},
        {"actnShiftChange", "Смяна на оператор", "Смяна на потребител", 0, false, ""},
        {"actnWorkerPass", "Промяна на парола на оператор", "", 0, false, ""},
        {"actnWorkers", "Оператори", "", 12, false, ""},
        {"actnTemplates", "Шаблони за залог", "", 0, false, ""},
        {"actnCities", "Картотека \"Населени места\"", "", 0, false, ""},
        {"actnBrands", "Картотека \"Марки\"", "", 0, false, ""},
        {"actnBankAccounts", "Банкови сметки", "", 0, false, ""},
        {"actnBranches", "Обекти", "", 0, false, ""},
        {"actnShopSettings", "Настройки", "", 1, true, ""},
        {"actnBusinessLogic", "Бизнес логика", "", 1, true, ""},
        {"actnClauses", "Документи-Клаузи", "", 1, true, ""},
        {"actnTaxes", "Лихви и такси", "", 1, true, ""},
        {"actnEuro", "Преминаване към евро", "Сметките на обекта от лева в евро", 1, true, ""},
        {"actnExportMail", "Експорт по Емайл", "", 0, false, ""},
        {"actnExportFile", "Експорт във Файл", "", 0, false, ""},
        {"actnExportFloppy", "Експорт на Дискета", "", 0, false, ""},
        {"actnImport", "Импорт на данни от обект", "", 0, false, ""},
        {"actnBackup", "Архивиране", "", 10, false, ""},
        {"actnBackupTo", "Архивиране в ...", "", 10, false, ""},
        {"actnRestore", "Възстановяване", "", 11, false, ""},
        {"actnChangePass", "Смяна на парола", "", 0, false, ""},
        {"actnMaintenancePass", "Парола за поддръжка", "", 0, false, ""},
        {"actnRights", "Потребителски права", "", 12, false, ""},
        {"actnNetworkSettings", "Настройки на мрежа", "", 0, false, ""},
        {"actnAbout", "За програмата", "", 0, false, ""},
        {"actnHelp", "Помощна информация", "", 0, false, ""},
        {"actnNewVersion", "Нова версия - проверка", "", 0, false, ""},
        {"actnVideoLessons", "Видео уроци", "", 0, false, ""},
        {"actnCloseYear", "Приключване", "", 6, true, ""},
        {"actnCloseToYear", "Прикл. до тек. година", "", 6, true, ""},
        {"actnRenumber", "Преномериране на договори ...", "", 6, true, ""},
        {"actnSqlPad", "SQL Pad", "", 0, true, ""},
        {"actnEmptyDb", "Empty DB", "", 0, true, ""},
        {"actnResetPass", "Reset Pass", "", 0, true, ""},
        {"actnAdjustCounters", "Adjust Counters", "", 0, true, ""},
    };
    for (const Def& d : defs) {
        const QString caption = QString::fromUtf8(d.caption);
        // administrator-only entries without a rights item still ask for an administrator
        const int right = (d.admin && d.right == 0) ? 1 : d.right;
        MakeAction(QString::fromLatin1(d.name), caption, QString::fromUtf8(d.hint), right, d.admin, na(caption),
                   QString::fromLatin1(d.icon));
    }
    // what works in this version
    SetHandler(QStringLiteral("actnNewContract"), [this] { newLoan(); });
    SetHandler(QStringLiteral("actnContracts"), [this] { openContracts(); });
    SetHandler(QStringLiteral("actnCredits"), [this] {
        ShowKept(QStringLiteral("credits"), [this] { return new TfrmCredits(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnNewCredit"), [this] {
        PutCallParam(QStringLiteral("CREDITS::SHOWCMD"), QStringLiteral("NEW"));
        ShowKept(QStringLiteral("credits"), [this] { return new TfrmCredits(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnGoods"), [this] {
        ShowKept(QStringLiteral("goods"), [this] { return new TfrmObtainedGoods(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnNewInvoice"), [this] {
        PutCallParam(QStringLiteral("INVOICES::SHOWCMD"), QStringLiteral("NEW"));
        ShowKept(QStringLiteral("invoices"), [this] { return new TfrmInvoices(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnInvoices"), [this] {
        ShowKept(QStringLiteral("invoices"), [this] { return new TfrmInvoices(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnNetworkSettings"), [this] {
        TfrmNetworkSettings dlg(m_tdm->Settings(), m_tdm->Paths().file(QStringLiteral(".fdb")), this, m_tdm->DbRole);
        dlg.exec();
    });
    SetHandler(QStringLiteral("actnClients"), [this] {
        ShowKept(QStringLiteral("clients"), [this] { return new TfrmClients(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnBusinessLogic"), [this] { TfrmBusinessLogic::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnTaxes"), [this] { TfrmTaxes::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnEuro"), [this] { RunEuroConversion(*m_tdm, this, ConversionBackup()); });
    SetHandler(QStringLiteral("actnMoneyJournal"), [this] {
        ShowKept(QStringLiteral("moneyjournal"), [this] { return new TfrmMoneyJournal(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnCities"), [this] { TfrmList::Open(this, m_tdm->qCities, CitiesListSpec()); });
    SetHandler(QStringLiteral("actnBrands"), [this] { TfrmList::Open(this, m_tdm->qBrands, BrandsListSpec()); });
    SetHandler(QStringLiteral("actnRights"), [this] {
        TfrmSecuritySettings dlg(m_tdm, this);
        dlg.exec();
    });
    SetHandler(QStringLiteral("actnChangePass"), [this] { m_tdm->ChangeOwnPassword(); });
    SetHandler(QStringLiteral("actnMaintenancePass"), [this] { m_tdm->ChangeMaintenancePassword(); });
    SetHandler(QStringLiteral("actnWorkerPass"), [this] { m_tdm->ChangeWorkerPassword(m_tdm->CurrentWorker()); });
    // the cash desk
    SetHandler(QStringLiteral("actnCashOps"), [this] { openCash(); });
    SetHandler(QStringLiteral("actnCashIn"), [this] {
        PutCallParam(QStringLiteral("CASH::SHOWCMD"), QStringLiteral("NEW_ADD"));
        openCash();
    });
    SetHandler(QStringLiteral("actnCashOut"), [this] {
        PutCallParam(QStringLiteral("CASH::SHOWCMD"), QStringLiteral("NEW_SUB"));
        openCash();
    });
    SetHandler(QStringLiteral("actnExpense"), [this] { TfrmEditExpense::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnCashCheck"), [this] { TfrmCashInfo::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnStartCash"), [this] { TfrmEditStartCash::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnRecalcCash"), [this] { TfrmEditCashRecalc::Execute(m_tdm, this); });
    SetHandler(QStringLiteral("actnWorkers"), [this] {
        ShowKept(QStringLiteral("workers"), [this] { return new TfrmWorkers(m_tdm, this); });
    });
    SetHandler(QStringLiteral("actnShiftChange"), [this] {
        try {
            TfrmChangeShift::Execute(m_tdm, 0, this);
        } catch (...) {
            RefreshOperator();
            throw;
        }
        RefreshOperator();
    });
    SetHandler(QStringLiteral("actnAdjustCounters"), [this] {
        m_tdm->ResyncCounters();
        ShowMessageBox(QStringLiteral("Броячите са синхронизирани."), mtInformation, mbOK);
    });
    SetHandler(QStringLiteral("actnResetPass"), [this] {
        // new passwords are typed here: the program keeps no reset password of its own
        QString userPass, maintenancePass, a, b;
        auto ask = [](const QString& title, QString* out) {
            TfrmChangePass dlg(false);
            dlg.setWindowTitle(title);
            if (dlg.exec() != QDialog::Accepted) return false;
            *out = TBaseDM::StripApostrophes(dlg.ePass->text());
            return true;
        };
        if (!ask(QStringLiteral("Reset Pass: ") + m_tdm->UserName, &userPass)) return;
        if (!ask(QStringLiteral("Reset Pass: Парола за поддръжка"), &maintenancePass)) return;
        m_tdm->ResetPasswords(userPass, maintenancePass);
        m_tdm->ShowSystemMessage(QStringLiteral("Паролата е успешно сменена."));
    });
    QAction* exitAct = MakeAction(QStringLiteral("actnExit"), QStringLiteral("Изход"), QStringLiteral("Изход от програмата"), 0,
                                  false, [this] { close(); }, QStringLiteral("exit"));
    Q_UNUSED(exitAct);
    QAction* leaveZone = MakeAction(QStringLiteral("actnLeaveZone"), QStringLiteral("Изход от защитена зона"), QString(), 0, false,
                                    [this] { m_tdm->CloseProtectedSession(); });
    Q_UNUSED(leaveZone);
    MakeAction(QStringLiteral("actnLessons"), QStringLiteral("Уроци"), QStringLiteral("Видео уроци"), 0, false,
               [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kLessonsUrl))); }, QStringLiteral("lessons"));
    Action(QStringLiteral("actnWorkerPass"))->setEnabled(false);
    InstallReportActions(this, m_tdm);
}

// Builds a drop-down from action names, where "-" stands for a separator: {"actnCashCheck", "-",
// "actnExpense"} gives an entry, a line and another entry. The names must already have been made
// by buildActions. The menu belongs to this window and is deleted with it.
QMenu* TMainForm::menu(const QString& title, const QStringList& actions)
{
    auto* m = new QMenu(title, this);
    for (const QString& a : actions) {
        if (a == QLatin1String("-")) m->addSeparator();
        else m->addAction(Action(a));
    }
    return m;
}

void TMainForm::buildToolbar()
{
    auto* bar = new QToolBar(QStringLiteral("Основни"), this);
    bar->setObjectName(QStringLiteral("MainToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 4px; padding: 4px; border-bottom: 1px solid #b8c4d2; }"
                                      "QToolButton { padding: 4px 6px; font-weight: 500; }"));
    addToolBar(Qt::TopToolBarArea, bar);

    QMenu* invoices = menu(QStringLiteral("Фактури"), {QStringLiteral("actnNewInvoice"), QStringLiteral("actnInvoices")});
    QMenu* goodsReports = menu(QStringLiteral("Стоки"), {QStringLiteral("actnSoldGoods"), QStringLiteral("actnStoredGoods"),
                                                        QStringLiteral("actnActiveGoods")});
    QMenu* reports = new QMenu(QStringLiteral("Справки"), this);
    for (const char* a : {"actnDayReport", "actnDailyRegister", "actnDayFlow", "actnShiftFlow", "actnDocFlow", "actnCashOpsReport"})
        reports->addAction(Action(QString::fromLatin1(a)));
    reports->addMenu(goodsReports);
    reports->addAction(Action(QStringLiteral("actnShiftsReport")));
    reports->addAction(Action(QStringLiteral("actnExpensesReport")));
    reports->addAction(Action(QStringLiteral("actnMoneyJournal")));
    reports->addSeparator();
    reports->addAction(Action(QStringLiteral("actnOverdue")));
    // "Просрочени заеми" works and is offered with the other reports
    for (const char* hidden : {"actnDayFlow", "actnShiftFlow"}) Action(QString::fromLatin1(hidden))->setVisible(false);

    QMenu* cash = menu(QStringLiteral("Каса"), {QStringLiteral("actnCashCheck"), QStringLiteral("-"), QStringLiteral("actnExpense"),
                                              QStringLiteral("-"), QStringLiteral("actnCashIn"), QStringLiteral("actnCashOut"),
                                              QStringLiteral("actnCashOps"), QStringLiteral("-"), QStringLiteral("actnStartCash"),
                                              QStringLiteral("actnRecalcCash")});
    QMenu* docs = menu(QStringLiteral("Ръководство"), {QStringLiteral("actnAbout"), QStringLiteral("actnHelp"),
                                                       QStringLiteral("actnNewVersion"), QStringLiteral("-"),
                                                       QStringLiteral("actnVideoLessons")});
    Action(QStringLiteral("actnHelp"))->setVisible(false);
    Action(QStringLiteral("actnHelp"))->setShortcut(QKeySequence(Qt::Key_F1));
    Action(QStringLiteral("actnNewVersion"))->setVisible(false);

    // One "Системни" menu: the shop's daily entries first, then the settings,
    // passwords and archives (two buttons of the same name confused operators).
    m_sysSettingsMenu = menu(QStringLiteral("Системни"), {QStringLiteral("actnShiftChange"), QStringLiteral("-"),
                                                          QStringLiteral("actnWorkerPass"), QStringLiteral("-"),
                                                          QStringLiteral("actnBackup")});
    m_sysSettingsMenu->setObjectName(QStringLiteral("SystemSettingsMenu"));
    QMenu* sendToHq = menu(QStringLiteral("Изпращане към централа"), {QStringLiteral("actnExportMail"),
                                                                     QStringLiteral("actnExportFile"),
                                                                     QStringLiteral("actnExportFloppy")});
    m_sysSettingsMenu->addMenu(sendToHq);
    m_sysSettingsMenu->addAction(Action(QStringLiteral("actnImport")));
    Action(QStringLiteral("actnImport"))->setVisible(false);
    m_sysSettingsMenu->addSeparator();
    for (const char* a : {"actnTemplates", "actnCities", "actnBrands", "actnBankAccounts"})
        m_sysSettingsMenu->addAction(Action(QString::fromLatin1(a)));
    m_sysSettingsMenu->addSeparator();
    for (const char* a : {"actnNewCredit", "actnCredits"}) m_sysSettingsMenu->addAction(Action(QString::fromLatin1(a)));
    m_sysSettingsMenu->addSeparator();
    for (const char* a : {"actnBranches", "actnShopSettings", "actnWorkers", "actnBusinessLogic", "actnClauses", "actnTaxes", "actnEuro"})
        m_sysSettingsMenu->addAction(Action(QString::fromLatin1(a)));
    Action(QStringLiteral("actnBranches"))->setVisible(false);
    m_sysSettingsMenu->addSeparator();
    for (const char* a : {"actnChangePass", "actnMaintenancePass", "actnRights", "actnLeaveZone"})
        m_sysSettingsMenu->addAction(Action(QString::fromLatin1(a)));
    m_sysSettingsMenu->addSeparator();
    m_sysSettingsMenu->addAction(Action(QStringLiteral("actnNetworkSettings")));
    m_sysSettingsMenu->addSeparator();
    QMenu* archives = menu(QStringLiteral("Архиви"), {QStringLiteral("actnBackup"), QStringLiteral("actnBackupTo"),
                                                     QStringLiteral("actnRestore")});
    archives->setObjectName(QStringLiteral("ArchivesMenu"));
    archives->menuAction()->setEnabled(m_tdm->LocalMode && !m_tdm->EmbeddedServer);
    m_sysSettingsMenu->addMenu(archives);
    m_maintenanceSeparator = m_sysSettingsMenu->addSeparator();
    m_maintenanceMenu = menu(QStringLiteral("Mainternance"), {QStringLiteral("actnEmptyDb"), QStringLiteral("actnResetPass"),
                                                             QStringLiteral("actnAdjustCounters"), QStringLiteral("actnSqlPad"),
                                                             QStringLiteral("-"), QStringLiteral("actnCloseYear"),
                                                             QStringLiteral("actnCloseToYear"), QStringLiteral("actnRenumber")});
    m_maintenanceMenu->setObjectName(QStringLiteral("MaintenanceMenu"));
    m_sysSettingsMenu->addMenu(m_maintenanceMenu);
    connect(m_sysSettingsMenu, &QMenu::aboutToShow, this, [this] {
        const Qt::KeyboardModifiers m = Modifiers ? Modifiers() : Qt::NoModifier;
        const bool show = (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
        m_maintenanceSeparator->setVisible(show);
        m_maintenanceMenu->menuAction()->setVisible(show);
        Action(QStringLiteral("actnLeaveZone"))->setEnabled(m_tdm->ProtectedSessionActive());
    });

    auto menuAction = [this](const QString& name, const QString& caption, const QString& icon) {
        auto* a = new QAction(AppIcon(icon), caption, this);
        a->setObjectName(name);
        m_actions.insert(name, a);
        return a;
    };
    AddToolButton(bar, Action(QStringLiteral("actnNewContract")));
    QAction* blank = AddToolButton(bar, Action(QStringLiteral("actnBlank")));
    blank->setVisible(m_tdm->ReadConfig(QStringLiteral("BLANK_ON"), QString()) == QLatin1String("1"));
    AddToolButton(bar, Action(QStringLiteral("actnContracts")));
    AddToolButton(bar, Action(QStringLiteral("actnNewCredit")))->setVisible(false);
    AddToolButton(bar, Action(QStringLiteral("actnCredits")))->setVisible(false);
    AddToolButton(bar, Action(QStringLiteral("actnClients")));
    AddToolButton(bar, Action(QStringLiteral("actnGoods")));
    AddToolButton(bar, menuAction(QStringLiteral("mnuInvoices"), QStringLiteral("Фактури"), QStringLiteral("invoices")), invoices);
    AddToolButton(bar, menuAction(QStringLiteral("mnuReports"), QStringLiteral("Справки"), QStringLiteral("reports")), reports);
    AddToolButton(bar, menuAction(QStringLiteral("mnuCash"), QStringLiteral("Каса"), QStringLiteral("cash")), cash);
    AddToolButton(bar, menuAction(QStringLiteral("mnuSysSettings"), QStringLiteral("Системни"), QStringLiteral("system")),
                  m_sysSettingsMenu);

    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    auto* opPanel = new QFrame(bar);
    opPanel->setObjectName(QStringLiteral("OperatorPanel"));
    opPanel->setFrameShape(QFrame::StyledPanel);
    opPanel->setStyleSheet(QStringLiteral("#OperatorPanel { background: #ffffff; border: 1px solid #b8c4d2; border-radius: 4px; }"));
    auto* opLay = new QVBoxLayout(opPanel);
    opLay->setContentsMargins(10, 2, 10, 2);
    auto* opCaption = new QLabel(QStringLiteral("Оператор"), opPanel);
    opCaption->setStyleSheet(QStringLiteral("color: #5f7893;"));
    m_operatorName = new QLabel(opPanel);
    m_operatorName->setTextFormat(Qt::PlainText);   // a worker's name as typed
    m_operatorName->setObjectName(QStringLiteral("lblOperator"));
    m_operatorName->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 11pt;"));
    m_operatorName->setMinimumWidth(120);
    opLay->addWidget(opCaption);
    opLay->addWidget(m_operatorName);
    bar->addWidget(opPanel);

    AddToolButton(bar, Action(QStringLiteral("actnLessons")));
    AddToolButton(bar, Action(QStringLiteral("actnExit")));
    AddToolButton(bar, menuAction(QStringLiteral("mnuDocs"), QStringLiteral("Ръководство"), QStringLiteral("manual")), docs);
}

// Brings the operator panel and the worker-password action in line with the data module. With id 0
// no query is run: the invalid QVariant turns into an empty text, which clears the name, and the
// action is disabled. With another id the name is read from WORKERS again, so a renamed worker
// appears correctly at the next refresh.
void TMainForm::RefreshOperator()
{
    const int id = m_tdm->CurrentWorker();
    const QVariant name = id == 0 ? QVariant()
                                  : m_tdm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"), {{QStringLiteral("ID"), id}});
    m_operatorName->setText(name.toString());
    Action(QStringLiteral("actnWorkerPass"))->setEnabled(id != 0);
}

// Qt can send this event many times, for instance when a minimised window is restored. The base
// class gets each one, while the operator's name and the forced-close timer are set going only on
// the first.
void TMainForm::showEvent(QShowEvent* e)
{
    TBaseMainForm::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    RefreshOperator();
    Timer1.start();
}

void TMainForm::newLoan()
{
    PutCallParam(QStringLiteral("CONTRACTS::SHOWCMD"), QStringLiteral("NEW"));
    auto* w = qobject_cast<TfrmContracts*>(MakeKept(QStringLiteral("contracts"), [this] { return new TfrmContracts(m_tdm, this); }));
    if (!w) return;
    // a register not on screen stays hidden: "Нов Заем" opens the contract (and its
    // client picker) only; one on screen comes to the front under it
    if (w->isVisible()) openContracts();
    QTimer::singleShot(0, w, [w] { w->TakeShowCommand(); });
}

void TMainForm::openCash()
{
    // the register takes "CASH::SHOWCMD" from the board each time it is shown
    auto* w = qobject_cast<TfrmCashList*>(ShowKept(QStringLiteral("cash"), [this] { return new TfrmCashList(m_tdm, this); }));
    // The cast gives null when ShowKept returned nothing or a window of another type, and then
    // nothing is processed. The explicit call handles the command even when the register was
    // already open.
    if (w) w->ShowAndProcess();
}

void TMainForm::openContracts()
{
    // the register takes "CONTRACTS::SHOWCMD" from the board when it is shown
    auto* w = qobject_cast<TfrmContracts*>(ShowKept(QStringLiteral("contracts"), [this] { return new TfrmContracts(m_tdm, this); }));
    Q_UNUSED(w);
}

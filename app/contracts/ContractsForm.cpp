#include "AppGlobals.h"
#include "ContractsForm.h"
#include "ContractRow.h"
#include "ui/DateBox.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "EditContractForm.h"
#include "money/Words.h"
#include "XMLSettings.h"
#include "money/ChargeRules.h"
#include "data/BranchScope.h"
#include "clients/ClientFilters.h"
#include "grid/RegisterParts.h"
#include "data/ShopDetails.h"
#include "data/EuroViews.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QShowEvent>
#include <QSplitter>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------
// Pure rules

namespace ContractsRegister {

// Packs a way and a term into one int, so a row stores a number instead of a text. The term is
// shifted by one to leave 0 for a missing term: way 2 with term 30 gives 200031, way 2 without a
// term gives 200000.
int TypeKey(int way, const std::optional<int>& term) { return way * 100000 + (term ? *term + 1 : 0); }

QString TypeTextOf(int key)
{
    // Undoes TypeKey: 200031 splits into way 2 and 31, which is term 30, while a remainder of 0
    // passes an empty term text. The shifted term has to stay below 100000, or it would spill into
    // the way.
    const int term = key % 100000;
    return ChargeTypeText(key / 100000, term > 0 ? QString::number(term - 1) : QString());
}

QString CreationMark(int creationType)
{
    // plain, continued, prolonged
    switch (creationType) {
    case 1: return QStringLiteral("↳");
    case 2: return QStringLiteral("⟳");
    default: return {};
    }
}

QString ExportFileName(const QDate& from, const QDate& to)
{
    // The %2d fields pad with a blank, not a zero: 1 to 31 March 2024 gives "Dokovori_ 1-
    // 3-2024_31- 3-2024.xml". An invalid date just leaves its part out.
    QString name = QStringLiteral("Dokovori");
    for (const QDate& d : {from, to})
        if (d.isValid()) name += QString::asprintf("_%2d-%2d-%4d", d.day(), d.month(), d.year());
    return name + QStringLiteral(".xml");
}

std::pair<QDate, QDate> DefaultPeriod(const QDate& storedFrom, const QDate& storedTo, const QDate& today)
{
    // A missing stored bound falls back to the edge of the current year. The start is then pulled
    // back to the first of the previous month at the latest, and the end forward to today at the
    // earliest. With nothing stored on 15 January 2024 the start would be 1 January, but becomes 1
    // December 2023; a stored end of 31 December 2023 becomes 15 January 2024.
    QDate from = storedFrom.isValid() ? storedFrom : QDate(today.year(), 1, 1);
    QDate to = storedTo.isValid() ? storedTo : QDate(today.year(), 12, 31);
    const QDate prevMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
    if (from > prevMonth) from = prevMonth;
    if (today > to) to = today;
    return {from, to};
}

QColor RowColor(const QVariant& status, const QDate& contractDate, const QVariant& term, const QVariant& ownAfter,
                const QVariant& passedTo, const QDate& today, const QColor& window)
{
    // A null status gives an invalid colour, which differs from returning the window colour: no
    // colour is chosen for the row at all.
    if (status.isNull()) return {};
    QColor c = window;
    switch (status.toInt()) {
    case 1: c = BlendColor(window, QColor(176, 176, 176), 0.3); break;
    case 2:
        // An active contract starts blue and changes colour only when its date, term and grace
        // days are all known. Concluded on 1 March with term 30 and 5 grace days it falls due on
        // 31 March: yellow from 31 March to 5 April, red from 6 April.
        c = BlendColor(window, QColor(0, 0, 255), 0.2);
        if (contractDate.isValid() && !term.isNull() && !ownAfter.isNull()) {
            const QDate due = contractDate.addDays(term.toInt());
            // Red is tested first because a contract past its grace days also satisfies the yellow
            // condition below.
            if (today > due.addDays(ownAfter.toInt())) c = BlendColor(window, QColor(255, 0, 0), 0.3);
            else if (due <= today) c = BlendColor(window, QColor(255, 255, 0), 0.6);
        }
        break;
    case 4: c = BlendColor(window, QColor(0, 255, 0), 0.4); break;
    default: break;
    }
    // Blended over the colour chosen so far, not over the window, so a contract passed on to a
    // successor still shows a trace of its status colour.
    if (!passedTo.isNull()) c = BlendColor(c, QColor(0, 128, 0), 0.4);
    return c;
}

// Day 0 of the numbers in which the period is stored in the configuration: 1 January 2024 is day
// 45292. Both conversions must share this date, otherwise a stored period would come back shifted.
static const QDate kDayZero(1899, 12, 30);
int DayNumber(const QDate& d) { return int(kDayZero.daysTo(d)); }
QDate FromDayNumber(int n) { return kDayZero.addDays(n); }

}   // namespace ContractsRegister

// ---------------------------------------------------------------------------

std::function<bool(Tdm*, int, QWidget*)> TfrmContracts::OpenEntry = [](Tdm* dm, int id, QWidget* parent) {
    // Held in a replaceable function object, so another entry window can be put in without
    // touching runEntry. An id of 0 asks for a new contract, and the result tells whether
    // something was saved.
    return TfrmEditContract::Execute(dm, id, parent);
};

namespace {
const QString kActiveSumCaption = QStringLiteral("Сума във всички активни договори:");
const QString kGoodsSumCaption = QStringLiteral("Сума във всички стоки на склад:");
} // namespace

namespace {

// The contract columns the register reads, in the order of the index table
// below (REMARKS is left to qMoreInfo: one blob per row would slow the register).
const char* const kMoreColumns[] = {"DOC_TYPE", "ITEM_TYPE", "ITEM_DESCRIPTION", "ITEM_BRAND", "ITEM_MODEL",
                                    "ITEM_YEAR", "ITEM_SERNUM", "AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO",
                                    "AUTO_LOAD", "AUTO_TIRES", "AUTO_MILEAGE", "ITEM_STATUS", "STORAGE_INFO",
                                    "TRANSFER_NOTES", "CONTINUATION_NOTES"};


// Calculated fields, in this order.
const QStringList kCalcFields = {
    QStringLiteral("CREATION_TYPE"), QStringLiteral("CONTRACT_END_DISPLAY"), QStringLiteral("ACTUAL_TERM"),
    QStringLiteral("LAST_PAID_DATE_D"), QStringLiteral("LAST_PAID_LOAN_D"), QStringLiteral("LAST_PAID_INTEREST_D"),
    QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("INTEREST2_TYPE_D"), QStringLiteral("INTEREST3_TYPE_D"),
    QStringLiteral("INTEREST4_TYPE_D"), QStringLiteral("INTEREST_SUM"), QStringLiteral("INTEREST2_SUM"),
    QStringLiteral("INTEREST3_SUM"), QStringLiteral("INTEREST4_SUM"), QStringLiteral("INTEREST_ALL"),
    QStringLiteral("OWN_SALE_PRICE"), QStringLiteral("SUM_ALL"), QStringLiteral("CREATION_MARK")};

QString selectSql()
{
    QStringList cols;
    for (const char* c : ContractRow::Columns()) cols << QStringLiteral("c.") + QLatin1String(c);
    for (const char* c : kMoreColumns) cols << QStringLiteral("c.") + QLatin1String(c);
    return QStringLiteral("select ") + cols.join(QStringLiteral(", "))
           + QStringLiteral(
               ", coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '') as CLIENT_NAME"
               ", coalesce(c.CONTRACT_END, c.CONTRACT_DATE + c.CONTRACT_TERM) as DATE_ENDING"
               ", cl.EGN as CLIENT_EGN, cl.CITY as CLIENT_CITY, cl.ADDRESS as CLIENT_ADDRESS, cl.PASS_NUMBER as CLIENT_PASS_NO"
               ", cl.PASS_ISSUER as CLIENT_PASS_ISSUER, cl.PASS_CITY as CLIENT_PASS_CITY, cl.PASS_DATE as CLIENT_PASS_DATE"
               ", cs.NAME as STATUS_DISPLAY, b.NAME as BRANCH_NAME"
               " from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID"
               " left join CONTRACT_STATUSES cs on cs.ID = c.STATUS"
               " left join BRANCHES b on b.CODE_INT = c.BRANCH_ID"
               " where (1=1) order by c.Branch_ID, c.CONTRACT_NO, c.ID");
}

// Status tabs: caption, condition, parameter prefix, description.
const RegisterParts::TPeriodTab kTabs[6] = {
    {"Всички", "", "CONTR_DATE", "Всички създадени в периода от "},
    {"Предварителни", "c.STATUS = 1", "CONTR_END", "статус Предварителни, създадени в периода от "},
    {"Активни", "c.STATUS = 2", "CONTR_END", "статус Активни, създадени в периода от "},
    {"Приключени", "c.STATUS = 3", "CONTR_DATE", "статус Приключени, създадени в периода от "},
    {"Неизпълнени", "c.STATUS = 4", "CONTR_END", "статус Неиздължили се, създадени в периода от "},
    {"За приключване", "c.STATUS = 2 and current_date > c.CONTRACT_DATE + c.CONTRACT_TERM + c.OWN_AFTER_DAYS",
     "CONTR_END", "статус За приключване, създадени в периода от "},
};

}   // namespace

TfrmContracts::TfrmContracts(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmContracts"));
    setWindowTitle(QStringLiteral("Договори"));
    BaseCaption = QStringLiteral("Регистър на сключените сделки");
    DM = dm;
    SettingsPrefix = QStringLiteral("CONTRACTS");
    CanDelete = true;
    CanFind = true;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = true;
    ShowCommentsButton = true;
    InPlaceEditing = false;
    GridLayoutVersion = 26;
    m_today = QDate::currentDate();
    m_dues.FIX_INCOMP_DATE_CALC = dm->Business.fixIncompDateCalc;

    qContracts = dm->NewDataSet(selectSql(), this);
    qContracts->setObjectName(QStringLiteral("qContracts"));
    // a head office holds millions of contracts: the rows shown, exported or
    // searched are read a page at a time and their dues computed as they come;
    // the client, the status and the branch (a code names one branch) are one
    // row each, so the count leaves them out unless a filter reads them
    qContracts->setPaged(QStringLiteral("c.ID"), 200, 40, {QStringLiteral("cl"), QStringLiteral("cs"), QStringLiteral("b")});
    // the count of a tab grows with the history: the first screen does not wait for it
    qContracts->setCountLater(true);
    qContracts->setDeleteSQL(QStringLiteral("delete from CONTRACTS where ID = :OLD_ID"));
    // the register is never written back: a shop that went over to euro sees
    // its leva contracts (and the leva paid out on the converted ones) in euro,
    // and the dues are worked out on the converted figures
    EuroViews::ShowContractRowsInEuro(qContracts);
    qContracts->setCalcFields(kCalcFields, [this](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
        calcRow(ds, row, calc);
    });
    qMoreInfo = dm->NewDataSet(QStringLiteral(
        "select c.ID, c.ITEM_DESCRIPTION, c.CLIENT_ID, c.REMARKS, cl.ADDRESS as CLIENT_ADDRESS "
        "from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID where c.ID = :CONTRACT_ID"), this);
    SetQuery(qContracts);
    defineColumns();

    ServerSideSort = MarkSortableTitles = true;
    SetSortableFields({QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTRACT_DATE"), QStringLiteral("CONTRACT_END_DISPLAY"),
                       QStringLiteral("CLIENT_NAME")},
                      // the client's name kept on the contract (and indexed with the key):
                      // the first page by name is read along the index, not after a sort of all
                      {QStringLiteral("c.CONTRACT_NO"), QStringLiteral("c.CONTRACT_DATE"), QStringLiteral("DATE_ENDING"),
                       QStringLiteral("c.CLIENT_NAME_SORT")});

    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetRowColor([this](const TDataSet& ds, int row) {
        using namespace ContractRow;
        const auto v = [&](Column c) { return m_contractRows.Value(ds, row, c); };
        return ContractsRegister::RowColor(v(iSTATUS), v(iCONTRACT_DATE).toDate(), v(iCONTRACT_TERM), v(iOWN_AFTER_DAYS),
                                           v(iPASSED_TO_ID), m_today, palette().color(QPalette::Base));
    });

    actnEdit->setText(QStringLiteral("Преглед"));
    actnEdit->setToolTip(QStringLiteral("Преглед"));
    btnCommentPanel->setToolTip(QStringLiteral("Допълнителна информация (Показване/Скриване)"));

    const RegisterParts::TExportMenu exp = RegisterParts::MakeExportMenu(this, QStringLiteral("Contracts"), 31, 32);
    btnExport = exp.button;
    actnExpCSV = exp.csv;
    actnExpXML = exp.xml;
    actnExpUpload = exp.upload;

    buildFilterPanel();
    buildSummary();
    buildBottom();

    connect(qContracts, &TDataSet::currentChanged, this, [this] { recordChanged(); });
    connect(qContracts, &TDataSet::reset, this, [this] { recordChanged(); });
    connect(qContracts, &TDataSet::counted, this, [this] { if (!qContracts->isEmpty()) updateRecordLabel(); });
    connect(btnCommentPanel, &QToolButton::toggled, this, [this](bool on) { if (on) recordChanged(); });
    connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& idx) {
        if (idx.isValid() && Model->Columns().value(idx.column()).field == QLatin1String("CLIENT_EGN"))
            CopyEgnToFilter(idx.row());
    });
    Grid->installEventFilter(this);
}

bool TfrmContracts::eventFilter(QObject* o, QEvent* e)
{
    if (o == eContractNo && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out; Enter
        // with Shift, Ctrl or Alt is left to the normal handling.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & ~Qt::KeypadModifier)) {
            Guarded([this] { FindContractNo(); });
            // Returning true consumes the key, so Enter goes no further and cannot set off a
            // default action of the window.
            return true;
        }
    }
    if (o == Grid && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Takes plain digits only; with Ctrl or Alt held, the key goes on to the base class as a
        // possible shortcut.
        if (t.size() == 1 && t[0].isDigit() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // the first digit starts a new number; the scanner's next ones follow it
            if (!eContractNo->hasFocus()) {
                eContractNo->clear();
                eContractNo->setFocus();
            }
            // The key event is consumed here, so the digit has to be put into the field by hand.
            // Later digits arrive at the focused field itself and do not pass through this branch.
            eContractNo->insert(t);
            return true;
        }
    }
    return TIBGridForm::eventFilter(o, e);
}

TfrmContracts::~TfrmContracts() = default;

void TfrmContracts::defineColumns()
{
    using F = TDataSetModel::Format;
    auto add = [this](const char* f, const char* t, F fmt = F::Auto, int w = 0, bool vis = true) -> TGridColumn& {
        // "{C}": the shop's currency symbol
        return AddColumn(QLatin1String(f), QString::fromUtf8(t).replace(QStringLiteral("{C}"), CurrencySymbol()), fmt, w,
                         vis);
    };
    const auto typeCell = [this](const QVariant& v) { return v.isNull() ? QString() : typeText(v); };
    add("STATUS_DISPLAY", "Статус", F::Text, 90);
    {
        TGridColumn& mark = add("CREATION_MARK", " ", F::Text, 23);
        mark.alignment = Qt::AlignCenter;
        mark.text = [](const QVariant& v) { return v.isNull() ? QString() : ContractsRegister::CreationMark(v.toInt()); };
    }
    add("CONTRACT_NO", "Заложен билет №", F::Integer, 118);
    add("CONTRACT_DATE", "Дата на сключване", F::Date, 130);
    add("CONTRACT_TERM", "Срок", F::Integer, 45);
    add("CONTRACT_END_DISPLAY", "Крайна Дата", F::Date, 100);
    add("CLIENT_NAME", "Залогодател|Име", F::Text, 190);
    add("CLIENT_EGN", "Залогодател|ЕГН", F::Text, 95);
    add("LOAN", "Заем ({C})", F::Money, 75);
    add("LAST_PAID_DATE_D", "Натрупани плащания|Дата на посл. плащане", F::Date, 160);
    add("LAST_PAID_LOAN_D", "Натрупани плащания|По главница", F::Money, 130);
    add("LAST_PAID_INTEREST_D", "Натрупани плащания|По лихви и такси", F::Money, 130);
    add("ACTIVE_AMOUNT", "Активна сума", F::Money, 90);
    add("INTEREST", "Лихви и Такси|Лихва| %", F::Auto, 90);
    add("INTEREST_TYPE_D", "Лихви и Такси|Лихва|тип", F::Text, 75).text = typeCell;
    add("INTEREST_SUM", "Лихви и Такси|Лихва|{C}.", F::Money, 60);
    add("INTEREST2", "Лихви и Такси|Такса| %", F::Auto, 90);
    add("INTEREST2_TYPE_D", "Лихви и Такси|Такса|тип", F::Text, 75).text = typeCell;
    add("INTEREST2_SUM", "Лихви и Такси|Такса|{C}.", F::Money, 60);
    add("INTEREST3", "Лихви и Такси|Такса упр.| %", F::Auto, 90);
    add("INTEREST3_TYPE_D", "Лихви и Такси|Такса упр.|тип", F::Text, 75).text = typeCell;
    add("INTEREST3_SUM", "Лихви и Такси|Такса упр.|{C}.", F::Money, 60);
    add("INTEREST4", "Лихви и Такси|Так. просрочие| %", F::Auto, 90);
    add("INTEREST4_TYPE_D", "Лихви и Такси|Так. просрочие|тип", F::Text, 75).text = typeCell;
    add("INTEREST4_SUM", "Лихви и Такси|Так. просрочие|{C}.", F::Money, 60);
    add("INTEREST_ALL", "Лихви и Такси|Общо {C}.", F::Money, 90);
    add("ITEM_DESCRIPTION", "Описание на залога", F::Text, 270);
    add("ITEM_SERNUM", "Сериен №", F::Text, 90);
    add("STORAGE_INFO", "Съхранение", F::Text, 90);
    add("TRANSFER_NOTES", "Данни за прехвърлени права по зал. билет", F::Text, 150);
    add("CONTINUATION_NOTES", "Данни за удълж. на срока и условия", F::Text, 150);
    // hidden, for the column chooser
    add("ID", "ID", F::Integer, 50, false);
    // shown at a head office, whose register holds its branches' contracts too
    add("BRANCH_NAME", "Обект", F::Text, 90, ShopDetails::IsHeadOffice(*DM));
    add("STATUS", "Статус (код)", F::Integer, 40, false);
    add("CONTRACT_TIME", "Час на сключване", F::DateTime, 110, false);
    add("CONTRACT_END", "Дата на приключване", F::Date, 80, false);
    add("PO_NUMBER", "Прих. ордер №", F::Integer, 60, false);
    add("ACTUAL_TERM", "Действителен срок", F::Integer, 60, false);
    add("CLIENT_ID", "Клиент №", F::Integer, 60, false);
    add("CLIENT_ADDRESS", "Залогодател|Адрес", F::Text, 180, false);
    add("CLIENT_PASS_NO", "Залогодател|ЛК №", F::Text, 90, false);
    add("CLIENT_PASS_ISSUER", "Залогодател|ЛК издадена от", F::Text, 90, false);
    add("CLIENT_PASS_DATE", "Залогодател|ЛК дата", F::Date, 80, false);
    add("OWN_SALE_PRICE", "Търсена цена", F::Money, 70, false);
    add("CLIENT_CITY", "Залогодател|Град", F::Text, 90, false);
    add("CURRENCY", "Валута", F::Integer, 40, false);
    add("OWN_AFTER_DAYS", "Присвояване (дни)", F::Integer, 60, false);
    add("ITEM_BRAND", "Марка", F::Integer, 60, false);
    add("OVERPAID_INTEREST", "Надвнесени лихви", F::Money, 70, false);
    add("ITEM_STATUS", "Състояние на заложената вещ", F::Text, 150, false);
}

void TfrmContracts::buildFilterPanel()
{
    auto* v = new QVBoxLayout(FilterPanel);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    tcStatus = RegisterParts::MakeTabs(FilterPanel, QStringLiteral("tcStatus"), RegisterParts::Captions(kTabs), false);
    v->addWidget(tcStatus);

    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    auto label = [&](const char* text) { h->addWidget(new QLabel(QString::fromUtf8(text), FilterPanel)); };
    auto dateEdit = [&](const char* name) {
        auto* d = new QDateEdit(FilterPanel);
        d->setObjectName(QLatin1String(name));
        SetupDateBox(d);
        h->addWidget(d);
        return d;
    };
    label("Дата от");
    dtFrom = dateEdit("dtFrom");
    label("до");
    dtTo = dateEdit("dtTo");
    const TQuickPeriodButtons quick = AddQuickPeriodButtons(FilterPanel, h, [this](int which) { QuickPeriod(which); });
    btnToday = quick.today;
    btnYesterday = quick.yesterday;
    btnWeek = quick.week;
    btnMonth = quick.month;
    // the search fields go on a second row so the register fits a 1280-pixel monitor
    h->addStretch(1);
    v->addLayout(h);
    h = new QHBoxLayout;
    h->setSpacing(4);
    auto edit = [&](const char* caption, const char* name, int width) {
        label(caption);
        auto* e = new QLineEdit(FilterPanel);
        e->setObjectName(QLatin1String(name));
        e->setClearButtonEnabled(true);
        e->setFixedWidth(width);
        connect(e, &QLineEdit::returnPressed, this, [this] { if (PeriodValid()) Guarded([this] { Refresh(); }); });
        h->addWidget(e);
        return e;
    };
    eContractNo = edit("Дог. №", "eContractNo", 70);
    eContractNo->setValidator(new QIntValidator(0, 2147483647, eContractNo));
    eContractNo->setToolTip(QStringLiteral("Номер на договор; четецът на баркод го въвежда с Enter"));
    // a number read by a barcode scanner (digits and Enter) finds its contract wherever it is
    // (its Enter is taken in eventFilter: the focus stays for the next scan)
    disconnect(eContractNo, &QLineEdit::returnPressed, this, nullptr);
    eContractNo->installEventFilter(this);
    eClient = edit("Клиент ", "eClient", 150);
    eEGN = edit("ЕГН ", "eEGN", 115);
    eEGN->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    eEGN->setMaxLength(20);
    eAddress = edit("Адрес ", "eAddress", 130);
    // a head office: its own contracts, a branch's or all
    cbBranch = KeyedCombo::Make(BranchScope::Choices(*DM), FilterPanel);
    if (cbBranch) {
        label("Обект ");
        h->addWidget(cbBranch);
        connect(cbBranch, &QComboBox::currentIndexChanged, this, [this] {
            if (isVisible() && PeriodValid()) Guarded([this] { Refresh(); });
        });
    }
    auto* refresh = new QToolButton(FilterPanel);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    refresh->setDefaultAction(actnRefresh);
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    refresh->setAutoRaise(true);
    h->addWidget(refresh);
    h->addStretch(1);
    v->addLayout(h);
    FilterPanel->show();

    connect(tcStatus, &QTabBar::currentChanged, this, [this] {
        if (isVisible() && PeriodValid()) Guarded([this] { Refresh(); });
    });
    connect(dtFrom, &QDateEdit::dateChanged, this, [this] { UpdateActions(); });
    connect(dtTo, &QDateEdit::dateChanged, this, [this] { UpdateActions(); });
}

void TfrmContracts::buildBottom()
{
    // the comments panel: pledge and address, then the remarks
    auto* cv = new QVBoxLayout(CommentsPanel);
    cv->setContentsMargins(4, 2, 4, 2);
    cv->setSpacing(2);
    lblMoreInfo = new QLabel(CommentsPanel);
    lblMoreInfo->setTextFormat(Qt::PlainText);   // description and address as typed, never as markup
    lblMoreInfo->setObjectName(QStringLiteral("lblMoreInfo"));
    lblMoreInfo->setWordWrap(true);
    cv->addWidget(lblMoreInfo);
    cv->addWidget(new QLabel(QStringLiteral("<b>Бележки</b>"), CommentsPanel));
    mRemarks = new QPlainTextEdit(CommentsPanel);
    mRemarks->setObjectName(QStringLiteral("mRemarks"));
    mRemarks->setReadOnly(true);
    cv->addWidget(mRemarks, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("StatusBar"));
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(4, 2, 4, 2);
    lblRecord = new QLabel(bottom);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    h->addWidget(lblRecord);
    h->addStretch(1);

    const QColor w = palette().color(QPalette::Base);
    pnlLegend = RegisterParts::MakeLegend(
        bottom, {QStringLiteral("Легенда:"), 12, true,
                 {{"Предварителен", BlendColor(w, QColor(176, 176, 176), 0.3)}, {"Активен", BlendColor(w, QColor(0, 0, 255), 0.2)},
                  {"Приключен", w}, {"НЕ Изпълнен", BlendColor(w, QColor(0, 255, 0), 0.4)},
                  {"Изтекъл срок", BlendColor(w, QColor(255, 0, 0), 0.4)}, {"Удължен", BlendColor(w, QColor(0, 128, 0), 0.4)}}});
    h->addWidget(pnlLegend);
    h->addSpacing(12);
    // the sums are of the whole shop, whatever the tab and filter show: the captions say so
    const RegisterParts::TSumsPanel sums = RegisterParts::MakeSums(
        bottom, QStringLiteral("pnlSums"),
        {{kActiveSumCaption, QStringLiteral("lblActiveSum"), {}}, {kGoodsSumCaption, QStringLiteral("lblGoodsSum"), {}}});
    pnlSums = sums.panel;
    lblActiveSum = sums.values[0];
    lblGoodsSum = sums.values[1];
    h->addWidget(pnlSums);
    static_cast<QVBoxLayout*>(layout())->addWidget(bottom);
}

void TfrmContracts::buildSummary()
{
    pnlSummary = new QWidget(this);
    pnlSummary->setObjectName(QStringLiteral("pnlSummary"));
    pnlSummary->setAutoFillBackground(true);
    QPalette pal = pnlSummary->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xE6));
    pnlSummary->setPalette(pal);
    auto* g = new QGridLayout(pnlSummary);
    g->setContentsMargins(8, 2, 8, 2);
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(0);
    lblSummaryTitle = new QLabel(pnlSummary);
    lblSummaryTitle->setTextFormat(Qt::PlainText);   // shows the searched text
    lblSummaryTitle->setObjectName(QStringLiteral("lblSummaryTitle"));
    QFont bold = lblSummaryTitle->font();
    bold.setBold(true);
    lblSummaryTitle->setFont(bold);
    g->addWidget(lblSummaryTitle, 0, 0);
    const char* const cols[4] = {"Взети", "Платени", "За плащане", "Неизпълнени"};
    const char* const rows[3] = {"Договори (бр):", "Заеми ({C}.):", "Лихви и такси:"};
    for (int c = 0; c < 4; ++c) {
        auto* t = new QLabel(QString::fromUtf8(cols[c]), pnlSummary);
        t->setFont(bold);
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(t, 0, c + 1);
    }
    for (int r = 0; r < 3; ++r) {
        g->addWidget(new QLabel(QString::fromUtf8(rows[r]).replace(QStringLiteral("{C}"), CurrencySymbol()), pnlSummary),
                     r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            auto* l = new QLabel(pnlSummary);
            l->setObjectName(QStringLiteral("lblSummary%1%2").arg(r).arg(c));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setMinimumWidth(80);
            g->addWidget(l, r + 1, c + 1);
            // First index is the row (count, loans, charges), second the column (taken, paid, to
            // be paid, unpaid). fillSummary addresses the labels by the same pair.
            lblSummary[size_t(r)][size_t(c)] = l;
        }
    }
    auto* hide = new QPushButton(QStringLiteral("Скрий"), pnlSummary);
    hide->setObjectName(QStringLiteral("btnHideSummary"));
    hide->setAutoDefault(false);
    connect(hide, &QPushButton::clicked, pnlSummary, &QWidget::hide);
    g->addWidget(hide, 0, 6, Qt::AlignRight);
    // The empty column 5 takes up the spare width, which pushes the hide button in column 6 to the
    // right edge.
    g->setColumnStretch(5, 1);
    pnlSummary->hide();
    auto* lay = static_cast<QVBoxLayout*>(layout());
    // Placed just before the splitter, so the summary appears directly above the grid and takes no
    // room while hidden.
    lay->insertWidget(lay->indexOf(Splitter), pnlSummary);
}

void TfrmContracts::fillSummary(const QVariantList& r)
{
    // Expects 11 values in a flat row: 0 to 3 the counts, 4 to 7 the loans, 8 to 10 the charges. A
    // value missing at the end of a shorter row reads as 0.
    for (int c = 0; c < 4; ++c) {
        lblSummary[0][size_t(c)]->setText(QString::number(r.value(c).toInt()));
        lblSummary[1][size_t(c)]->setText(QString::asprintf("%.2f", r.value(4 + c).toDouble()));
        // no interest figure for the unpaid contracts
        lblSummary[2][size_t(c)]->setText(c < 3 ? QString::asprintf("%.2f", r.value(8 + c).toDouble()) : QString());
    }
}

namespace {

// The figures of GET_USER_DETAILS / GET_CONTRACT_DETAILS over the contracts
// picked by `where`, per contract: every charge the till takes at the
// redemption (the procedures leave the management and overdue fees out), and
// in a shop that went over to euro each leva contract's principal, carried
// charges and charges converted before they are added.
QVariantList SummaryInEuro(TBaseDM& dm, const QString& from, const SqlArgs& args)
{
    const QList<QVariantList> rows = dm.SelectRows(
        QStringLiteral("select C.STATUS, coalesce(C.ACTIVE_AMOUNT, 0), coalesce(C.OVERDUE_INTEREST, 0), "
                       "CALCULATE_INTEREST(coalesce(C.ACTIVE_AMOUNT, 0), C.INTEREST, "
                       "coalesce(C.CONTRACT_END, current_date) - C.ACTIVE_AMOUNT_DATE, C.CONTRACT_TERM, C.INTEREST_TYPE, "
                       "coalesce(C.MIN_INTEREST, 0)) + "
                       "CALCULATE_INTEREST(coalesce(C.ACTIVE_AMOUNT, 0), C.INTEREST2, "
                       "coalesce(C.CONTRACT_END, current_date) - C.ACTIVE_AMOUNT_DATE, C.CONTRACT_TERM, C.INTEREST2_TYPE, "
                       "coalesce(C.MIN_INTEREST2, 0)) + "
                       // the management fee and the overdue fee are charged with them (the till takes them at
                       // the redemption): a summary without them said less than the client paid
                       "CALCULATE_INTEREST(coalesce(C.ACTIVE_AMOUNT, 0), C.INTEREST3, "
                       "coalesce(C.CONTRACT_END, current_date) - C.ACTIVE_AMOUNT_DATE, C.CONTRACT_TERM, C.INTEREST3_TYPE, "
                       "coalesce(C.MIN_INTEREST3, 0)) + "
                       "case when coalesce(C.CONTRACT_END, current_date) - (C.CONTRACT_DATE + C.CONTRACT_TERM) "
                       ">= coalesce(C.OWN_AFTER_DAYS, 0) then CALCULATE_PENALTY(coalesce(C.ACTIVE_AMOUNT, 0), C.INTEREST4, "
                       "coalesce(C.CONTRACT_END, current_date) - (C.CONTRACT_DATE + C.CONTRACT_TERM), C.CONTRACT_TERM, "
                       "C.INTEREST4_TYPE) else 0 end, C.CURRENCY ")
            + from + QStringLiteral(" and C.STATUS + 0 > 1"),
        args);
    int n[4] = {};        // total, paid, active, unpaid
    double loans[4] = {};
    double interest[3] = {};   // total, paid, active
    for (const QVariantList& r : rows) {
        const bool leva = EuroViews::ContractValuesInLeva(r.value(4));
        const auto shown = [leva](const QVariant& v) { return EuroViews::Shown(v.isNull() ? QVariant(0.0) : v, leva).toDouble(); };
        const double a = shown(r.value(1)), b = shown(r.value(2)), i = shown(r.value(3));
        const int st = r.value(0).toInt();
        if (st == 2 || st == 3) {
            const int k = st == 2 ? 2 : 1;
            ++n[k];
            loans[k] += a + b;
            interest[0] += i;
            interest[k == 2 ? 2 : 1] += i;
        } else {
            ++n[3];
            loans[3] += a;
        }
        ++n[0];
        loans[0] += a + b;
    }
    QVariantList out;
    for (int c : n) out << c;
    for (double l : loans) out << roundx(2, l);
    for (double i : interest) out << roundx(2, i);
    return out;
}

} // namespace

void TfrmContracts::UpdateSummary()
{
    const QString egn = eEGN->text();
    const QString no = eContractNo->text().trimmed();
    QList<QVariantList> rows;
    // the figures per contract by the charge rules of the till, in a leva shop too
    if (egn.size() == 10) {
        rows = {SummaryInEuro(*DM, QStringLiteral("from CLIENTS CL join CONTRACTS C on C.CLIENT_ID = CL.ID where CL.EGN = :EGN"),
                              {{QStringLiteral("EGN"), egn}})};
        lblSummaryTitle->setText(QStringLiteral("ЕГН ") + egn);
    } else if (!no.isEmpty() && qContracts->isOpen() && !qContracts->isEmpty()) {
        rows = {SummaryInEuro(*DM, QStringLiteral("from CONTRACTS C where C.CONTRACT_NO = :NO"), {{QStringLiteral("NO"), no.toInt()}})};
        lblSummaryTitle->setText(QStringLiteral("Дог. № ") + no);
    }
    if (rows.isEmpty()) {
        pnlSummary->hide();
        return;
    }
    fillSummary(rows.first());
    pnlSummary->show();
}

void TfrmContracts::BuildToolbar()
{
    // The base class lays out its own buttons first; the export button is then added to the
    // finished layout and made visible.
    TIBGridForm::BuildToolbar();
    btnExport->hide();
    ToolbarLayout.Add(btnExport, 4);
    btnExport->show();
}

void TfrmContracts::UpdateActions()
{
    TIBGridForm::UpdateActions();
    // The actions can be updated before buildFilterPanel has made the date boxes; there is no
    // period to judge then.
    if (!dtFrom) return;
    actnRefresh->setEnabled(PeriodValid());
}

bool TfrmContracts::PeriodValid() const
{
    // Equal dates are valid and mean a period of one day. The pointers are tested first because
    // the method may be asked before the boxes exist.
    return dtFrom && dtTo && dtFrom->date().isValid() && dtTo->date().isValid() && dtTo->date() >= dtFrom->date();
}

// ---------------------------------------------------------------------------
// Dues of every fetched row

const QString& TfrmContracts::typeText(const QVariant& key)
{
    // a handful of distinct texts; every row shares them
    const int k = key.toInt();
    // Each distinct key is turned into text once and looked up afterwards. The returned reference
    // points into the cache, so it should be copied, as typeCell does, and not kept across another
    // call that may insert.
    auto it = m_typeTexts.find(k);
    if (it == m_typeTexts.end()) it = m_typeTexts.insert(k, ContractsRegister::TypeTextOf(k));
    return *it;
}

void TfrmContracts::calcRow(const TDataSet& ds, const QVariantList& row, QVariantList& calc)
{
    // This Read also resolves the column positions of m_contractRows, on which the row colours
    // depend.
    const TContract c = m_contractRows.Read(ds, row);

    TContractDues d;
    ContractDues(c, m_today, m_dues, d);
    // When loan, rate or term was missing, nothing was computed; the cell then stays null and
    // empty instead of showing a misleading 0.00.
    const auto money = [&d](double x) { return d.chargesSet ? QVariant(x) : QVariant(); };
    const auto date = [](const QDate& x) { return x.isValid() ? QVariant(x) : QVariant(); };
    // The indexes follow kCalcFields: 0 to 5 dates and past payments, 6 to 9 the type keys, 10 to
    // 16 the money, 17 the mark.
    calc[0] = d.CREATION_TYPE;
    calc[1] = date(d.CONTRACT_END_DISPLAY);
    calc[2] = d.ACTUAL_TERM ? QVariant(*d.ACTUAL_TERM) : QVariant();
    calc[3] = date(d.LAST_PAID_DATE_D);
    calc[4] = d.LAST_PAID_LOAN_D ? QVariant(*d.LAST_PAID_LOAN_D) : QVariant();
    calc[5] = d.LAST_PAID_INTEREST_D ? QVariant(*d.LAST_PAID_INTEREST_D) : QVariant();
    // the type texts are made when a cell is shown (TypeTextOf); a row keeps only their key
    for (int k = 0; k < 4; ++k) calc[6 + k] = ContractsRegister::TypeKey(d.SLOT_WAY[size_t(k)], c.CONTRACT_TERM);
    calc[10] = money(d.INTEREST_SUM);
    calc[11] = money(d.INTEREST2_SUM);
    calc[12] = money(d.INTEREST3_SUM);
    calc[13] = money(d.INTEREST4_SUM);
    calc[14] = money(d.INTEREST_ALL);
    calc[15] = money(d.OWN_SALE_PRICE);
    calc[16] = money(d.SUM_ALL);
    calc[17] = d.CREATION_TYPE;   // shown as a mark (CreationMark)
}

// ---------------------------------------------------------------------------
// Filter, refresh, sums

void TfrmContracts::PrepareQuery()
{
    // closed here so that the new text and parameters open the query only once
    if (qContracts->isOpen()) {
        RememberPosition();
        qContracts->close();
    }
    m_today = QDate::currentDate();
    TFilterBuilder f;
    Clients::AddClientFilters(f, QStringLiteral("cl"), eClient->text(), eEGN->text(), eAddress->text());
    if (!eContractNo->text().trimmed().isEmpty())
        f.Add(QStringLiteral("c.CONTRACT_NO = :CONTRACT_NO"), {{QStringLiteral("CONTRACT_NO"), eContractNo->text().trimmed().toInt()}});
    const int scope = KeyedCombo::Chosen(cbBranch, BranchScope::kEvery);
    if (scope != BranchScope::kEvery)
        f.Add(BranchScope::Condition(QStringLiteral("c.BRANCH_ID"), scope),
              scope == BranchScope::kOwn ? QList<std::pair<QString, QVariant>>{}
                                         : QList<std::pair<QString, QVariant>>{{QLatin1String(BranchScope::kParam), scope}},
              QStringLiteral("обект ") + cbBranch->currentText());
    const QDate from = dtFrom->date(), to = dtTo->date();
    RegisterParts::AddPeriodTab(f, kTabs[std::clamp(tcStatus->currentIndex(), 0, 5)], QStringLiteral("c.CONTRACT_DATE"), from, to,
                                ShortDateText(from) + QStringLiteral(" до ") + ShortDateText(to));
    ApplyFilter(f);
    TIBGridForm::PrepareQuery();
}

void TfrmContracts::RefreshData()
{
    TIBGridForm::RefreshData();
    // the first screen does not wait for the sums: they follow once the
    // events queued by the refresh (the grid's paint among them) are done
    if (!m_sumsPending) {
        m_sumsPending = true;
        QTimer::singleShot(0, this, [this] {
            try {
                SumsNow();
            } catch (const std::exception& e) {
                m_sumsPending = false;   // the next refresh tries again
                ShowErrorMessage(e);
            }
        });
    }
    UpdateSummary();
}

QList<TfrmBaseGridForm::TSumLine> TfrmContracts::SumsUnderGrid()
{
    SumsNow();
    return {{kActiveSumCaption, m_activeSum}, {kGoodsSumCaption, m_goodsSum}};
}

void TfrmContracts::UpdateSums()
{
    // each leva row converted as the register shows it, so the sums are the
    // sums of what is shown
    const QString active = EuroViews::ContractValuesInLevaSql(QStringLiteral("c"));
    m_activeSum = EuroViews::SumShown(
        *DM, QStringLiteral("select c.ACTIVE_AMOUNT, %1 from CONTRACTS c where c.STATUS = 2").arg(active));
    m_goodsSum = EuroViews::SumShown(
        *DM, QStringLiteral("select c.ACTIVE_AMOUNT, %1 from OBTAINED_GOODS g join CONTRACTS c on c.ID = g.CONTRACT_ID "
                            "where g.ITEM_VALUE is null and g.SOLD_PRICE is null and g.IS_SCRAPPED = 0 "
                            "union all "
                            "select g.ITEM_VALUE, %2 from OBTAINED_GOODS g "
                            "where g.ITEM_VALUE is not null and g.SOLD_PRICE is null and g.IS_SCRAPPED = 0")
                 .arg(active, EuroViews::GoodsPricesInLevaSql(QStringLiteral("g"))));
    lblActiveSum->setText(QString::asprintf("%.2f", m_activeSum));
    lblGoodsSum->setText(QString::asprintf("%.2f", m_goodsSum));
    m_sumsPending = false;
}

void TfrmContracts::SetPeriod(const QDate& from, const QDate& to, bool refresh)
{
    dtFrom->setDate(from);
    dtTo->setDate(to);
    UpdateActions();
    // Callers that change more of the filter, or refresh later themselves, pass false to avoid a
    // second query.
    if (refresh && PeriodValid()) Refresh();
}

void TfrmContracts::QuickPeriod(int which, const QDate& today)
{
    std::pair<QDate, QDate> p{today, today};
    if (which == 1) p = {today.addDays(-1), today.addDays(-1)};
    else if (which == 2) p = RegisterParts::WeekOf(today);
    else if (which == 3) p = RegisterParts::MonthOf(today);
    SetPeriod(p.first, p.second);
}

bool TfrmContracts::FindContractNo()
{
    // Finds a scanned or typed contract wherever it is, by adapting tab, search fields and period
    // until its row must be in the register. The result is true only when the row was located; an
    // empty number just refreshes and gives false.
    const QString typed = eContractNo->text().trimmed();
    if (typed.isEmpty()) {
        if (PeriodValid()) Refresh();
        return false;
    }
    bool ok = false;
    const int number = typed.toInt(&ok);
    if (!ok) return false;
    // the newest contract of the number: a prolongation's successor outranks the closed one
    const QVariantList r = DM->SelectValues(
        QStringLiteral("select first 1 c.ID, c.STATUS, c.CONTRACT_DATE, "
                       "case when current_date > c.CONTRACT_DATE + c.CONTRACT_TERM + c.OWN_AFTER_DAYS then 1 else 0 end "
                       "from CONTRACTS c where c.CONTRACT_NO = :NO order by c.ID desc"),
        {{QStringLiteral("NO"), number}});
    if (r.isEmpty()) {
        // nothing of that number anywhere: the register says so in its record line
        if (PeriodValid()) Refresh();
        eContractNo->selectAll();
        return false;
    }
    const int id = r.value(0).toInt();
    const int status = r.value(1).toInt();
    const QDate date = r.value(2).toDate();
    const bool forClosing = status == 2 && r.value(3).toInt() == 1;
    // the tab that shows its status; "Всички" when no tab of a status does
    const int tab = tcStatus->currentIndex();
    // The current tab is kept when it would show the contract: tab 0 does for any status, tabs 1
    // to 4 for the equal status, tab 5 only for active contracts past their grace days.
    const bool shown = tab == 0 || (tab >= 1 && tab <= 4 && tab == status) || (tab == 5 && forClosing);
    if (!shown) {
        // Without the blocker, changing the tab would start a refresh at once, with the old search
        // fields and period still in force.
        const QSignalBlocker block(tcStatus);
        tcStatus->setCurrentIndex(status >= 1 && status <= 4 ? status : 0);
    }
    // the number names the contract: a client, personal number or address
    // typed before would only hide it
    for (QLineEdit* e : {eClient, eEGN, eAddress}) e->clear();
    // the period grows to take in its date, keeping what was shown before
    if (date.isValid() && (!PeriodValid() || date < dtFrom->date() || date > dtTo->date())) {
        // With 1 to 31 March shown and a contract of 10 January, the period becomes 10 January to
        // 31 March. If the shown period is not valid, the contract's own day becomes the whole
        // period.
        const QDate from = PeriodValid() ? std::min(dtFrom->date(), date) : date;
        const QDate to = PeriodValid() ? std::max(dtTo->date(), date) : date;
        SetPeriod(from, to, false);
    }
    // The number is still in its field, so the register now holds the contracts of that number;
    // the one with the found ID is then made current.
    Refresh();
    const bool found = LocateRecord(qContracts, KeyFieldName, {id});
    // the next scan replaces the number
    eContractNo->selectAll();
    return found;
}

void TfrmContracts::CopyEgnToFilter(int row)
{
    const int i = qContracts->fieldIndex(QStringLiteral("CLIENT_EGN"));
    // Guards against a column that is not in the select and against a row that is gone since the
    // click.
    if (i < 0 || row < 0 || row >= qContracts->recordCount()) return;
    eEGN->setText(qContracts->value(row, i).toString());
    if (PeriodValid()) Guarded([this] { Refresh(); });
}

void TfrmContracts::updateRecordLabel()
{
    // the total follows once the rows are counted, after the first screen
    if (qContracts->countDue())
        lblRecord->setText(QString::asprintf(" Запис № %d", qContracts->currentIndex() + 1));
    else
        lblRecord->setText(QString::asprintf(" Запис № %d от общо %d", qContracts->currentIndex() + 1, qContracts->recordCount()));
}

void TfrmContracts::recordChanged()
{
    if (!qContracts->isOpen() || qContracts->isEmpty()) {
        lblRecord->setText(QStringLiteral(" Няма намерени записи."));
        lblMoreInfo->clear();
        mRemarks->clear();
        return;
    }
    updateRecordLabel();
    // the notes are read only while their panel is shown
    if (!CommentsPanel->isVisible()) return;
    Guarded([this] {
        DM->SetParamAndRefresh(qMoreInfo, QStringLiteral("ID"), qContracts->field(QStringLiteral("ID")), QStringLiteral("CONTRACT_ID"));
        if (qMoreInfo->isEmpty()) return;
        lblMoreInfo->setText(qMoreInfo->field(QStringLiteral("ITEM_DESCRIPTION")).toString() + QStringLiteral("  —  ")
                             + qMoreInfo->field(QStringLiteral("CLIENT_ADDRESS")).toString());
        mRemarks->setPlainText(qMoreInfo->field(QStringLiteral("REMARKS")).toString());
    });
}

// ---------------------------------------------------------------------------
// Entry window, delete

void TfrmContracts::runEntry(int contractId)
{
    // Remembered before the entry window opens, so that a contract added there can be told from
    // those already present.
    const QVariant lastId = DM->SelectValue(QStringLiteral("select max(ID) from CONTRACTS"));
    const bool saved = OpenEntry(m_tdm, contractId, this);
    if (!saved) return;
    if (PeriodValid()) Refresh();
    if (contractId == 0) {
        // the new contract drew the highest key
        const QVariant id = DM->SelectValue(QStringLiteral("select max(ID) from CONTRACTS"));
        // An unchanged highest key means no new contract was added, so there is nothing to move
        // to.
        if (id != lastId) LocateRecord(qContracts, KeyFieldName, {id});
    }
}

void TfrmContracts::InsertRecord() { runEntry(0); }

void TfrmContracts::TakeShowCommand()
{
    const QString cmd = TakeCallParam(SettingsPrefix + QStringLiteral("::SHOWCMD"), QString()).toString();
    if (cmd == QLatin1String("NEW")) Guarded([this] { InsertRecord(); });
}

void TfrmContracts::EditRecord()
{
    if (!qContracts->isOpen() || qContracts->isEmpty()) return;
    runEntry(qContracts->field(QStringLiteral("ID")).toInt());
}

void TfrmContracts::DeleteRecord()
{
    if (!qContracts->isOpen() || qContracts->isEmpty()) return;
    // The right is checked before the base class starts the deletion.
    if (!DM->CheckRight(39, false)) return;
    TIBGridForm::DeleteRecord();
    // Deleting a contract also removes its goods in BeforeDelete, so both sums can change.
    UpdateSums();
}

bool TfrmContracts::RefuseDelete()
{
    const QVariant id = qContracts->field(QStringLiteral("ID"));
    // True from this method means "do not delete". Contracts in other statuses pass without the
    // question about sold goods.
    if (qContracts->field(QStringLiteral("STATUS")).toInt() != CONTRACT_STATUS_DEFAULTED) return false;
    // Counts only goods with a real sale date; the zero date 30.12.1899 stands for none. The
    // coalesce gives 0 when there are no such goods, and the deletion then goes on without a
    // question.
    const double sold = DM->SelectValue(QStringLiteral("select coalesce(sum(SOLD_PRICE), 0) from OBTAINED_GOODS "
                                                       "where CONTRACT_ID = :ID and SOLD_DATE > '1899-12-30'"),
                                        {{QStringLiteral("ID"), id}})
                            .toDouble();
    if (sold <= 0) return false;
    // Anything but a clear Yes refuses the deletion, closing the message included.
    return ShowMessageBox(QStringLiteral("Стока придобита по този договор вече е продадена!\r\nПри изтриване на сделката ще "
                                         "се изтрие и продажбата!\r\nЖелаете ли да продължите ?"),
                          mtConfirmation, mbYes | mbNo)
           != mrYes;
}

void TfrmContracts::BeforeDelete()
{
    // One parameter set serves all the deletes below. The rows that refer to the contract are
    // removed here, while the contract itself is deleted by the dataset's own delete statement set
    // in the constructor.
    const SqlArgs id{{QStringLiteral("ID"), qContracts->field(QStringLiteral("ID"))}};
    DM->ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("delete from CONTRACT_PAYMENTS where CONTRACT_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), id);
    // the additional loans and photos have no meaning without their contract
    DM->ExecSQL(QStringLiteral("delete from CONTRACT_ADDONS where CONTRACT_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("delete from PHOTOS where ACT_ID = :ID"), id);
}

// ---------------------------------------------------------------------------
// Export, settings, show and close

QString TfrmContracts::ExportFileName(TDataSet*)
{
    return ContractsRegister::ExportFileName(dtFrom->date(), dtTo->date());
}

bool TfrmContracts::ExportInfo(TDataSet*, GridExport::NameValues& info)
{
    info.append({QStringLiteral("date"), FormatDateTime(QDateTime::currentDateTime())});
    info.append({QStringLiteral("start_period"), ShortDateText(dtFrom->date())});
    info.append({QStringLiteral("end_period"), ShortDateText(dtTo->date())});
    return true;
}

void TfrmContracts::LoadSettings()
{
    TIBGridForm::LoadSettings();
    // Reads the switch again, replacing the value taken in the constructor; a missing entry counts
    // as off.
    m_dues.FIX_INCOMP_DATE_CALC = DM->ReadConfig(QStringLiteral("FIX_INCOMP_DATE_CALC"), QStringLiteral("0")) == QLatin1String("1");
}

void TfrmContracts::SaveSettings() { TIBGridForm::SaveSettings(); }

void TfrmContracts::applyVisibilityConfig()
{
    // The sums show unless the configuration value is exactly "1"; a missing entry leaves them
    // visible.
    pnlSums->setVisible(DM->ReadConfig(QStringLiteral("HIDDEN_CASH"), QStringLiteral("0")) != QLatin1String("1"));
    const bool use3 = DM->ReadConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("0")) == QLatin1String("1");
    const bool use4 = DM->ReadConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("0")) == QLatin1String("1");
    for (const char* f : {"INTEREST3", "INTEREST3_TYPE_D", "INTEREST3_SUM"}) {
        // Columns are found by field name, and one that is not in the grid is skipped. The rate,
        // type and sum of a charge are hidden or shown together.
        const int c = Model->ColumnOf(QLatin1String(f));
        if (c >= 0) Grid->setColumnHidden(c, !use3);
    }
    for (const char* f : {"INTEREST4", "INTEREST4_TYPE_D", "INTEREST4_SUM"}) {
        const int c = Model->ColumnOf(QLatin1String(f));
        if (c >= 0) Grid->setColumnHidden(c, !use4);
    }
}

void TfrmContracts::showEvent(QShowEvent* e)
{
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and must not reset the period the user has chosen. The flag limits this block to
    // once per opening; done() clears it.
    if (!e->spontaneous() && !m_periodApplied) {
        m_periodApplied = true;
        m_closingSaved = false;
        // Under the settings prefix PICK_CONTRACT the stored period is not applied, so dates set
        // beforehand remain.
        if (SettingsPrefix != QLatin1String("PICK_CONTRACT")) {
            const auto stored = [this](const char* key) {
                bool ok = false;
                const int n = DM->ReadConfig(QLatin1String(key), QString()).toInt(&ok);
                // Text that is not a number, an empty value and numbers below 1 all count as no
                // stored date, and DefaultPeriod then fills in the year's bound.
                return ok && n > 0 ? ContractsRegister::FromDayNumber(n) : QDate();
            };
            const auto p = ContractsRegister::DefaultPeriod(stored("CONTRACTS_DATE_FROM"), stored("CONTRACTS_DATE_TO"),
                                                            QDate::currentDate());
            SetPeriod(p.first, p.second, false);
        }
        applyVisibilityConfig();
        // A register already open holds rows of the earlier period, so it is loaded again with the
        // new one.
        if (qContracts->isOpen() && PeriodValid()) Guarded([this] { Refresh(); });
    }
    // Runs after the period and the column visibility are set, so what the base class does on
    // showing already finds them in place.
    TIBGridForm::showEvent(e);
}

void TfrmContracts::AfterShow()
{
    TIBGridForm::AfterShow();
    // the main window shows the register without a modal loop: "Нов Заем" arrives on the board
    if (!isModal()) ProcessCallParams();
    // Fills the record line and the notes for the row that is current at opening, even if no
    // change of row has been signalled.
    recordChanged();
}

void TfrmContracts::done(int result)
{
    const bool wasVisible = isVisible();
    TIBGridForm::done(result);
    // Still visible after the base call means the window did not close, so the period is not
    // stored and the flag stays set.
    if (wasVisible && isVisible()) return;
    if (PeriodValid()) {
        // Stored as day numbers, the form showEvent reads back through FromDayNumber. An invalid
        // period is not written, which leaves the last good one in the configuration.
        DM->WriteConfig(QStringLiteral("CONTRACTS_DATE_FROM"), QString::number(ContractsRegister::DayNumber(dtFrom->date())));
        DM->WriteConfig(QStringLiteral("CONTRACTS_DATE_TO"), QString::number(ContractsRegister::DayNumber(dtTo->date())));
    }
    // Lets the next showing apply the stored period and the visibility settings again.
    m_periodApplied = false;
}

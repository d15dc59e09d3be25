#include "CreditsForm.h"
#include "clients/ClientFilters.h"
#include "grid/RegisterParts.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "money/CreditFigures.h"
#include "data/DM.h"
#include "EditCreditForm.h"
#include "money/ContractDues.h"
#include "money/Words.h"
#include "money/ChargeRules.h"
#include "data/EuroViews.h"
#include "data/ShopDetails.h"
#include "data/BranchScope.h"
#include "ui/KeyedCombo.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace CreditsRegister {

QColor RowColor(const QVariant& status, const QDate& dueDate, const QDate& today, const QColor& window)
{
    if (status.isNull()) return {};
    switch (status.toInt()) {
    case CREDIT_STATUS_DRAFT: return BlendColor(window, QColor(176, 176, 176), 0.3);
    case CREDIT_STATUS_ACTIVE:
        // red is an active credit past a loan's term, not every credit a day after signing
        if (dueDate.isValid() && today > dueDate) return BlendColor(window, QColor(255, 0, 0), 0.3);
        return BlendColor(window, QColor(0, 0, 255), 0.2);
    case CREDIT_STATUS_DEFAULTED: return BlendColor(window, QColor(0, 128, 0), 0.4);
    default: return window;
    }
}

} // namespace CreditsRegister

// Held in a std::function so that the window opened for a credit can be replaced. It takes ID 0
// for a new credit and returns whether something was saved, which runEntry uses to decide about
// rereading.
std::function<bool(Tdm*, int, QWidget*)> TfrmCredits::OpenEntry = [](Tdm* dm, int id, QWidget* parent) {
    return TfrmEditCredit::Execute(dm, id, parent);
};

namespace {
const QString kActiveSumCaption = QStringLiteral("Сума във всички активни кредити:");
const QString kGoodsSumCaption = QStringLiteral("Сума в стоките на склад от кредити:");
} // namespace

namespace {

// "За приключване" reads the credit's open loans: a loan past its own term
// makes the credit due (the credit has no term of its own).
const RegisterParts::TPeriodTab kTabs[6] = {
    {"Всички", "", "CREDIT_DATE", "Всички създадени в периода от "},
    {"Предварителни", "(C.STATUS = 1)", "CREDIT_END", "статус Предварителни, създадени в периода от "},
    {"Активни", "(C.STATUS = 2)", "CREDIT_END", "статус Активни, създадени в периода от "},
    {"Приключени", "(C.STATUS = 3)", "CREDIT_DATE", "статус Приключени, създадени в периода от "},
    {"Неизпълнени", "(C.STATUS = 4)", "CREDIT_END", "статус Неиздължили се, създадени в периода от "},
    {"За приключване",
     "(C.STATUS = 2) and exists (select 1 from CREDIT_LOANS L where L.CREDIT_ID = C.ID and L.LOAN_STATUS = 0 "
     "and CURRENT_DATE > L.LOAN_DATE + L.LOAN_TERM)",
     "CREDIT_END", "статус За приключване, създадени в периода от "},
};

// Builds a read-only grid over a detail dataset. The view has no parent yet and gets one when it
// is added to its group box, while the model belongs to the owner passed in, because setModel does
// not take ownership.
QTableView* detailView(const char* name, TDataSet* ds, const QList<TDataSetModel::Column>& cols, QObject* owner)
{
    auto* v = new QTableView;
    v->setObjectName(QLatin1String(name));
    auto* m = new TDataSetModel(ds, owner);
    m->setColumns(cols);
    v->setModel(m);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(20);
    // Widths can be set only after the model is attached, since the header has no sections before
    // that. A width of 0 keeps the default.
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].width > 0) v->setColumnWidth(i, cols[i].width);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace

TfrmCredits::TfrmCredits(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmCredits"));
    setWindowTitle(QStringLiteral("Кредити"));
    BaseCaption = QStringLiteral("Кредити");
    DM = dm;
    SettingsPrefix = QStringLiteral("CREDITS");
    CanFind = true;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = true;
    ShowCommentsButton = true;
    InPlaceEditing = false;
    GridLayoutVersion = 1;
    m_today = QDate::currentDate();

    qCredits = dm->NewDataSet(QStringLiteral(
        "select C.BRANCH_ID, C.USER_ID, C.ID, C.CLIENT_ID, C.CREDIT_DATE, C.CREDIT_TIME, C.REMARKS, C.STATUS, C.CREDIT_NO, "
        "coalesce(CL.FIRST_NAME, '') || ' ' || coalesce(CL.MIDDLE_NAME, '') || ' ' || coalesce(CL.LAST_NAME, '') as CLIENT_NAME, "
        "CL.EGN as CLIENT_EGN, CL.CITY as CLIENT_CITY, CL.ADDRESS as CLIENT_ADDRESS, CL.PASS_NUMBER as CLIENT_PASS_NO, "
        "CL.PASS_ISSUER as CLIENT_PASS_ISSUER, CL.PASS_CITY as CLIENT_PASS_CITY, C.CONTRACT_END, "
        "B.NAME as BRANCH_NAME, CS.NAME as STATUS_DISPLAY, "
        "(select min(L.LOAN_DATE + L.LOAN_TERM) from CREDIT_LOANS L where L.CREDIT_ID = C.ID and L.LOAN_STATUS = 0) as DUE_DATE "
        "from CREDITS C left join CLIENTS CL on CL.ID = C.CLIENT_ID left join CONTRACT_STATUSES CS on CS.ID = C.STATUS "
        "left join BRANCHES B on B.CODE_INT = C.BRANCH_ID "
        "where (1=1) order by C.BRANCH_ID, C.CREDIT_NO, C.ID"), this);
    qCredits->setObjectName(QStringLiteral("qCredits"));
    qCredits->setPaged(QStringLiteral("C.ID"));   // rows read a page at a time as they are shown
    qCredits->setDeleteSQL(QStringLiteral("delete from CREDITS where ID = :OLD_ID"));
    SetQuery(qCredits);

    qItems = dm->NewDataSet(QStringLiteral(
        "select I.ID, I.ITEM_DESCRIPTION, B.NAME as BRAND_D from CREDIT_ITEMS I left join BRANDS B on B.ID = I.BRAND_ID "
        "where I.CREDIT_ID = :THECREDIT_ID order by I.ID"), this);
    qLoans = dm->NewDataSet(QStringLiteral(
        "select L.ID, L.LOAN_DATE, L.LOAN_AMOUNT, L.LOAN_ACTIVE_AMOUNT, L.LOAN_TERM, L.INTEREST_TYPE, L.INTEREST, "
        "L.TOTAL_INTEREST, L.LOAN_STATUS, L.LOAN_END_DATE, C.STATUS as CREDIT_STATUS, C.CONTRACT_END as CREDIT_END, C.BRANCH_ID "
        "from CREDIT_LOANS L join CREDITS C on C.ID = L.CREDIT_ID where L.CREDIT_ID = :THECREDIT_ID order by L.ID"), this);
    // Shown only (the credit window edits its own rows): in a shop that went
    // over to euro, a loan paid out before the change keeps its leva (a draft's
    // was converted), and a credit closed before the change kept all its
    // figures in leva. A branch's credit at a head office follows the
    // branch's own day of the change.
    qLoans->setRowTransform([](const TDataSet& d, QVariantList& row) {
        if (!EuroViews::Active()) return;
        const auto convert = [&](const char* name) {
            const int i = d.fieldIndex(QLatin1String(name));
            if (i >= 0 && !row[i].isNull()) row[i] = LevaToEuro(row[i].toDouble());
        };
        const auto value = [&](const char* name) { return row.value(d.fieldIndex(QLatin1String(name))); };
        const QVariant branch = value("BRANCH_ID");
        if (EuroViews::DayInLeva(value("LOAN_DATE").toDate(), branch) && value("CREDIT_STATUS").toInt() != CONTRACT_STATUS_DRAFT)
            convert("LOAN_AMOUNT");
        if (!EuroViews::DayInLeva(value("CREDIT_END").toDate(), branch)) return;
        convert("LOAN_ACTIVE_AMOUNT");
        convert("TOTAL_INTEREST");
        const int way = value("INTEREST_TYPE").toInt();
        if (way == CHARGE_LEVA_PER_DAY || way == CHARGE_FIXED) convert("INTEREST");
    });
    // the loan's interest and due today by the one rule of the credit window and its dialogs
    qLoans->setCalcFields({QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("GROSS_SUM"), QStringLiteral("INTEREST_SUM")},
                          [](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
                              const TCreditLoanRow l = CreditLoanRowOf(
                                  [&](const char* f) { return row.value(ds.fieldIndex(QLatin1String(f))); });
                              calc[0] = CreditInterestTypeText(l.way);
                              if (!l.date.isValid()) return;
                              const TCreditLoanColumns c = CreditLoanColumns(l, QDate::currentDate());
                              calc[1] = c.ownSalePrice;
                              calc[2] = c.interest;
                          });
    qReturns = dm->NewDataSet(QStringLiteral(
        "select R.ID, R.RETURN_DATE, R.RETURN_AMOUNT, R.RETURN_INTEREST, C.BRANCH_ID from CREDIT_RETURNS R "
        "join CREDITS C on C.ID = R.CREDIT_ID where R.CREDIT_ID = :THECREDIT_ID order by R.ID"), this);
    // movements: leva before the change (a branch's by its own day)
    EuroViews::ShowDayRowsInEuro(qReturns, QStringLiteral("RETURN_DATE"), {QStringLiteral("RETURN_AMOUNT"), QStringLiteral("RETURN_INTEREST")});
    for (TDataSet* d : {qItems, qLoans, qReturns}) d->setParam(QStringLiteral("THECREDIT_ID"), 0);

    using F = TDataSetModel::Format;
    // a head office holds its branches' credits too
    AddColumn(QStringLiteral("BRANCH_NAME"), QStringLiteral("Обект"), F::Text, 90, ShopDetails::IsHeadOffice(*dm));
    AddColumn(QStringLiteral("CREDIT_NO"), QStringLiteral("№"), F::Integer, 70);
    AddColumn(QStringLiteral("CREDIT_DATE"), QStringLiteral("Дата"), F::Date, 90);
    AddColumn(QStringLiteral("CREDIT_TIME"), QStringLiteral("Час"), F::DateTime, 130);
    AddColumn(QStringLiteral("CLIENT_NAME"), QStringLiteral("Клиент"), F::Text, 260);
    AddColumn(QStringLiteral("CLIENT_EGN"), QStringLiteral("ЕГН"), F::Text, 100);
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Статус"), F::Text, 110);
    ServerSideSort = MarkSortableTitles = true;
    SetSortableFields({QStringLiteral("CREDIT_NO"), QStringLiteral("CREDIT_DATE"), QStringLiteral("CLIENT_NAME")},
                      {QStringLiteral("C.CREDIT_NO"), QStringLiteral("C.CREDIT_DATE"), QStringLiteral("CLIENT_NAME")});
    SetRowColor([this](const TDataSet& ds, int row) {
        return CreditsRegister::RowColor(ds.value(row, ds.fieldIndex(QStringLiteral("STATUS"))),
                                         ds.value(row, ds.fieldIndex(QStringLiteral("DUE_DATE"))).toDate(), m_today,
                                         palette().color(QPalette::Base));
    });
    actnEdit->setText(QStringLiteral("Преглед"));
    actnEdit->setToolTip(QStringLiteral("Преглед"));

    buildFilterPanel();
    buildBottom();
    connect(qCredits, &TDataSet::currentChanged, this, [this] { recordChanged(); });
    connect(qCredits, &TDataSet::reset, this, [this] { recordChanged(); });
    resize(1000, 640);
}

TfrmCredits::~TfrmCredits() = default;

void TfrmCredits::buildFilterPanel()
{
    auto* v = new QVBoxLayout(FilterPanel);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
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
    eClient = edit("Клиент ", "eClient", 140);
    eEGN = edit("ЕГН ", "eEGN", 100);
    eEGN->setMaxLength(20);
    eAddress = edit("Адрес ", "eAddress", 120);
    // a head office: its own credits, a branch's or all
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
    connect(dtFrom, &QDateEdit::dateChanged, this, [this] { UpdateActions(); });
    connect(dtTo, &QDateEdit::dateChanged, this, [this] { UpdateActions(); });
}

void TfrmCredits::buildBottom()
{
    auto* cv = new QVBoxLayout(CommentsPanel);
    cv->setContentsMargins(4, 2, 4, 2);
    cv->addWidget(new QLabel(QStringLiteral("<b>Бележки</b>"), CommentsPanel));
    mRemarks = new QPlainTextEdit(CommentsPanel);
    mRemarks->setObjectName(QStringLiteral("mRemarks"));
    mRemarks->setReadOnly(true);
    cv->addWidget(mRemarks, 1);

    using F = TDataSetModel::Format;
    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("pnlDetails"));
    auto* dh = new QHBoxLayout(details);
    dh->setContentsMargins(2, 0, 2, 0);
    auto group = [&](const char* title, QTableView* view, int stretch) {
        auto* gb = new QGroupBox(QString::fromUtf8(title), details);
        auto* l = new QVBoxLayout(gb);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(view);
        dh->addWidget(gb, stretch);
    };
    gridItems = detailView("gridItems", qItems,
                           {{QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание"), F::Text, 200},
                            {QStringLiteral("BRAND_D"), QStringLiteral("Марка"), F::Text, 80}},
                           this);
    gridLoans = detailView("gridLoans", qLoans,
                           {{QStringLiteral("LOAN_DATE"), QStringLiteral("Дата"), F::Date, 80},
                            {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Взето"), F::Money, 70},
                            {QStringLiteral("LOAN_ACTIVE_AMOUNT"), QStringLiteral("Активна сума"), F::Money, 80},
                            {QStringLiteral("LOAN_TERM"), QStringLiteral("Период"), F::Integer, 50},
                            {QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("Тип лихва"), F::Text, 110},
                            {QStringLiteral("INTEREST"), QStringLiteral("Лихва"), F::Auto, 50},
                            {QStringLiteral("INTEREST_SUM"), QStringLiteral("Лихва бруто"), F::Money, 70},
                            {QStringLiteral("GROSS_SUM"), QStringLiteral("Търсена сума"), F::Money, 70}},
                           this);
    gridReturns = detailView("gridReturns", qReturns,
                             {{QStringLiteral("RETURN_DATE"), QStringLiteral("Дата на връщане"), F::Date, 90},
                              {QStringLiteral("RETURN_AMOUNT"), QStringLiteral("Върнато (%1)").arg(CurrencySymbol()), F::Money, 80},
                              {QStringLiteral("RETURN_INTEREST"), QStringLiteral("Лихва (%1)").arg(CurrencySymbol()), F::Money, 70}},
                             this);
    group(" Стоки по заем", gridItems, 3);
    group("Дадени заеми", gridLoans, 6);
    group(" Върнато по заем", gridReturns, 3);
    details->setFixedHeight(150);

    auto* tabs = new QWidget(this);
    auto* th = new QHBoxLayout(tabs);
    th->setContentsMargins(4, 0, 4, 0);
    tcStatus = RegisterParts::MakeTabs(tabs, QStringLiteral("tcStatus"), RegisterParts::Captions(kTabs), true);
    th->addWidget(tcStatus);
    th->addStretch(1);
    connect(tcStatus, &QTabBar::currentChanged, this, [this] {
        if (isVisible() && PeriodValid()) Guarded([this] { Refresh(); });
    });

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("StatusBar"));
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(4, 2, 4, 2);
    lblRecord = new QLabel(bottom);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    h->addWidget(lblRecord);
    h->addStretch(1);
    const QColor w = palette().color(QPalette::Base);
    h->addWidget(RegisterParts::MakeLegend(bottom, {QString(), 14, false,
                                                    {{"Предварителен", BlendColor(w, QColor(176, 176, 176), 0.3)},
                                                     {"Активен", BlendColor(w, QColor(0, 0, 255), 0.2)},
                                                     {"Активен, с изтекъл срок на заем", BlendColor(w, QColor(255, 0, 0), 0.3)},
                                                     {"Приключен", w},
                                                     {"НЕ Изпълнен", BlendColor(w, QColor(0, 128, 0), 0.4)}}}));
    h->addSpacing(12);
    // of every credit, whatever the tab and filter show: the captions say so
    const RegisterParts::TSumsPanel sums = RegisterParts::MakeSums(
        bottom, QStringLiteral("pnlSums"),
        {{kActiveSumCaption, QStringLiteral("lblActiveSum"), {}}, {kGoodsSumCaption, QStringLiteral("lblGoodsSum"), {}}});
    lblActiveSum = sums.values[0];
    lblGoodsSum = sums.values[1];
    h->addWidget(sums.panel);

    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->addWidget(details);
    lay->addWidget(tabs);
    lay->addWidget(bottom);
}

// A single day is a valid period, as both dates may be equal. Missing date edits count as not
// valid.
bool TfrmCredits::PeriodValid() const
{
    return dtFrom && dtTo && dtFrom->date().isValid() && dtTo->date().isValid() && dtTo->date() >= dtFrom->date();
}

void TfrmCredits::UpdateActions()
{
    TIBGridForm::UpdateActions();
    // Runs after the base so that its own setting of the refresh action does not override this
    // one.
    if (dtFrom) actnRefresh->setEnabled(PeriodValid());
}

// Each setDate may already trigger UpdateActions while only one date is new, and from may then be
// later than to. The call after both settles the state, even when neither date changed.
void TfrmCredits::SetPeriod(const QDate& from, const QDate& to, bool refresh)
{
    dtFrom->setDate(from);
    dtTo->setDate(to);
    UpdateActions();
    if (refresh && PeriodValid()) Refresh();
}

void TfrmCredits::QuickPeriod(int which, const QDate& today)
{
    std::pair<QDate, QDate> p{today, today};
    if (which == 1) p = {today.addDays(-1), today.addDays(-1)};
    else if (which == 2) p = RegisterParts::WeekOf(today);
    else if (which == 3) p = RegisterParts::MonthOf(today);
    SetPeriod(p.first, p.second);
}

void TfrmCredits::PrepareQuery()
{
    if (qCredits->isOpen()) {
        RememberPosition();
        qCredits->close();
    }
    m_today = QDate::currentDate();
    TFilterBuilder f;
    Clients::AddClientFilters(f, QStringLiteral("CL"), eClient->text(), eEGN->text(), eAddress->text());
    const int scope = KeyedCombo::Chosen(cbBranch, BranchScope::kEvery);
    if (scope != BranchScope::kEvery)
        f.Add(BranchScope::Condition(QStringLiteral("C.BRANCH_ID"), scope),
              scope == BranchScope::kOwn ? QList<std::pair<QString, QVariant>>{}
                                         : QList<std::pair<QString, QVariant>>{{QLatin1String(BranchScope::kParam), scope}},
              QStringLiteral("обект ") + cbBranch->currentText());
    const QDate from = dtFrom->date(), to = dtTo->date();
    RegisterParts::AddPeriodTab(f, kTabs[std::clamp(tcStatus->currentIndex(), 0, 5)], QStringLiteral("C.CREDIT_DATE"), from, to,
                                ShortDateText(from) + QStringLiteral(" до ") + ShortDateText(to));
    ApplyFilter(f);
    TIBGridForm::PrepareQuery();
}

// The sums and the details are not part of the list's query, so they are reread after it.
void TfrmCredits::RefreshData()
{
    TIBGridForm::RefreshData();
    UpdateSums();
    recordChanged();
}

QList<TfrmBaseGridForm::TSumLine> TfrmCredits::SumsUnderGrid()
{
    return {{kActiveSumCaption, m_activeSum}, {kGoodsSumCaption, m_goodsSum}};
}

void TfrmCredits::UpdateSums()
{
    // what the shop has out in active credits, and what the goods of defaulted
    // credits still on stock stand for, as the goods register counts them
    m_activeSum = DM->SelectValue(QStringLiteral(
                                      "select coalesce(sum(L.LOAN_ACTIVE_AMOUNT), 0) from CREDIT_LOANS L join CREDITS C on C.ID = L.CREDIT_ID "
                                      "where C.STATUS = 2 and L.LOAN_STATUS = 0"))
                      .toDouble();
    m_goodsSum = EuroViews::CreditGoodsOnStock(*DM);
    lblActiveSum->setText(QString::asprintf("%.2f", m_activeSum));
    lblGoodsSum->setText(QString::asprintf("%.2f", m_goodsSum));
}

// Rebuilds the record line, the remarks and the details from the current row. It may run more than
// once during a refresh, and each run starts from scratch.
void TfrmCredits::recordChanged()
{
    if (!qCredits->isOpen() || qCredits->isEmpty()) {
        lblRecord->setText(QStringLiteral(" Няма намерени записи."));
        mRemarks->clear();
        // Closing the details removes the rows of the credit that was current before; otherwise
        // they would stay beside an empty list.
        for (TDataSet* d : {qItems, qLoans, qReturns}) d->close();
        return;
    }
    lblRecord->setText(QString::asprintf(" Запис № %d от общо %d", qCredits->currentIndex() + 1, qCredits->recordCount()));
    mRemarks->setPlainText(qCredits->field(QStringLiteral("REMARKS")).toString());
    const QVariant id = qCredits->field(QStringLiteral("ID"));
    Guarded([&] {
        for (TDataSet* d : {qItems, qLoans, qReturns}) {
            // The query takes the new ID only when it is opened again, so each dataset is closed,
            // given the ID and reopened.
            d->close();
            d->setParam(QStringLiteral("THECREDIT_ID"), id);
            d->open();
        }
    });
}

// Opens the credit window and brings the list up to date afterwards; 0 stands for a new credit.
void TfrmCredits::runEntry(int creditId)
{
    // Read before the window opens, because the window returns only whether it saved and not the
    // new ID. The comparison afterwards shows whether a credit was added.
    const QVariant lastId = DM->SelectValue(QStringLiteral("select max(ID) from CREDITS"));
    const bool saved = OpenEntry(m_tdm, creditId, this);
    if (!saved) {
        // Without a save the list stays as it is, and only the details of an existing credit are
        // reread.
        if (creditId != 0) recordChanged();
        return;
    }
    if (PeriodValid()) Refresh();
    const QVariant id = creditId != 0 ? QVariant(creditId) : DM->SelectValue(QStringLiteral("select max(ID) from CREDITS"));
    // With 41 as the highest ID before and 42 after, the list goes to 42. If the highest is still
    // 41, no credit was added and the position is left alone. An edited credit is looked up by its
    // own ID.
    if (creditId != 0 || id != lastId) LocateRecord(qCredits, KeyFieldName, {id});
    recordChanged();
}

void TfrmCredits::InsertRecord() { runEntry(0); }

void TfrmCredits::EditRecord()
{
    if (!qCredits->isOpen() || qCredits->isEmpty()) return;
    runEntry(qCredits->field(QStringLiteral("ID")).toInt());
}

// The right is checked before the base starts deleting. The sums and the details are reread
// afterwards whether or not the credit was removed, so they match the database in both cases.
void TfrmCredits::DeleteRecord()
{
    if (!qCredits->isOpen() || qCredits->isEmpty()) return;
    if (!DM->CheckRight(25, false)) return;
    TIBGridForm::DeleteRecord();
    UpdateSums();
    recordChanged();
}

// Returns true to stop the deletion, after telling the user why. One item from the credit that has
// been sold, invoiced or scrapped is enough; a null IS_SCRAPPED counts as not scrapped.
bool TfrmCredits::RefuseDelete()
{
    const bool gone = DM->RowExists(QStringLiteral(
                                        "select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and (SOLD_DATE is not null or "
                                        "SOLD_PRICE is not null or INVOICE_ID is not null or coalesce(IS_SCRAPPED, 0) <> 0)"),
                                    {{QStringLiteral("ID"), qCredits->field(QStringLiteral("ID"))}});
    if (!gone) return false;
    ShowMessageBox(QStringLiteral("Стоки по този заем са продадени или бракувани и той не може да бъде изтрит!"), mtError, mbOK);
    return true;
}

// Deletes the rows that refer to the credit before the credit row itself, so none is left pointing
// to a missing ID. The last statement takes all goods of the credit without looking at sales, and
// so depends on RefuseDelete having been asked first.
void TfrmCredits::BeforeDelete()
{
    const SqlArgs id{{QStringLiteral("ID"), qCredits->field(QStringLiteral("ID"))}};
    DM->ExecSQL(QStringLiteral("delete from CREDIT_RETURNS where CREDIT_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("delete from CREDIT_LOANS where CREDIT_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("delete from CREDIT_ITEMS where CREDIT_ID = :ID"), id);
    // the goods a defaulted credit left on stock go with it
    DM->ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID"), id);
}

void TfrmCredits::showEvent(QShowEvent* e)
{
    // Spontaneous events come from the window system, for example on restoring a minimized window.
    // The flag limits this to the first show, so dates chosen by the user survive hiding and
    // showing the window again.
    if (!e->spontaneous() && !m_periodApplied) {
        m_periodApplied = true;
        const QDate today = QDate::currentDate();
        // Starts with the whole current year. The refresh is left out here and made on the next
        // line inside Guarded.
        SetPeriod(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31), false);
        Guarded([this] { Refresh(); });
    }
    TIBGridForm::showEvent(e);
}

void TfrmCredits::AfterShow()
{
    TIBGridForm::AfterShow();
    if (!isModal()) ProcessCallParams();
    // Comes last, so the details belong to whichever record is current once the call parameters
    // have been handled.
    recordChanged();
}

#include "RepDayCash.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "ReportWindows.h"
#include "data/MoneyJournal.h"
#include "data/EuroViews.h"
#include "data/BranchScope.h"
#include "db/DataSet.h"
#include "documents/dmRep.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTimer>

#include <algorithm>

using namespace RepFigures;

namespace {

const QStringList kCalc = {QStringLiteral("OPCODE_DISPLAY"),   QStringLiteral("ACTUAL_TERM"),
                           QStringLiteral("ACTUAL_INTEREST"),  QStringLiteral("ACTUAL_INTEREST2"),
                           QStringLiteral("ACTUAL_INTEREST3"), QStringLiteral("ACTUAL_INTEREST4"),
                           QStringLiteral("INTEREST_TYPE_D"),  QStringLiteral("INTEREST2_TYPE_D"),
                           QStringLiteral("INTEREST3_TYPE_D"), QStringLiteral("INTEREST4_TYPE_D"),
                           QStringLiteral("CASH"),             QStringLiteral("INTEREST_RATE_D")};

// The name ties a figure together: it is the key in m_figures, the end of the label's object name,
// and what CalcFooters, EnsureAssets and BalanceValues use to reach it. A misspelt name raises no
// error, the label just keeps its old text. Captions and hints are UTF-8 and must be read with
// fromUtf8.
struct Figure {
    const char* name;
    const char* caption;
    const char* hint;
};
// The column count is in pairs of caption and value, so a group with 2 takes four columns of the
// layout.
struct Group {
    const char* title;
    int columns;
    QList<Figure> figures;
};

const QList<Group>& groups()
{
    static const QList<Group> g = {
        {" Активи Начало ", 1,
         {{"StartCash", "Касова наличност", "Каса в началото на отчетния период"},
          {"StartActives", "Активни договори", "Сума вложена по договори в началото на периода"},
          {"StartStock", "Налична стока", "Сума вложена по договорите на придобита стока, към началото на периода"}}},
        {" Активи Край ", 1,
         {{"EndCash", "Касова наличност", "Каса в края на отчетния период"},
          {"EndActives", "Активни договори", "Сума вложена по договори в края на периода"},
          {"EndStock", "Налична стока", "Сума вложена по договорите на придобита стока, към края на периода"}}},
        {" Лихви и такси ", 1,
         {{"Interest", "Лихви", "Лихви по приключените договори"},
          {"Interest2", "Такси", "Такси по приключените договори"},
          {"Interest3", "Такси управление", "Лихви по приключените договори"},
          {"Interest4", "Такси просрочие", "Такси по приключените договори"},
          {"SalesGain", "Лихви прид.стоки", "Печалба от продажбите през периода"},
          {"TotalGain", "*Общо*", "Общо печалба от лихви и продажби"}}},
        {" Суми Обороти ", 2,
         {{"DebitOld", "Върнато стари дог.", "Сума от стари договори върнати през периода"},
          {"Obtained", "Придобита стока", "Придобита стока по време на периода, по суми от договори"},
          {"SoldNew", "Прод. нова стока", "Продадена стока, придобита по време на периода, по продажни цени"},
          {"ObtainedNew", "придобита за", "Продадена стока придобита през периода, по суми от договорите"},
          {"SoldOld", "Прод. стара стока", "Продадена стока придобита преди периода, по продажни цени"},
          {"ObtainedOld", "придобита за", "Продадена стока придобита преди периода, по суми от договорите"},
          {"Cycle", "Вътрешен оборот", "Договори сключени и приключени в рамките на периода"},
          {"NotObtained", "Незаведена стока",
           "Сума от по неизпълнени договори за които стока не е заведена като придобита!"},
          {"Scrapped", "Бракувана стока", "Стойност на придобиване на бракувана стока за периода"}}},
        // every movement of the end cash has its line here, so the panel adds up on its own
        {" Суми Каса ", 2,
         {{"Returned", "Приключ. договори", "Сума по приключени договори през периода"},
          {"Kredit", "Дадено договори", "Сума дадена по договори в рамките на периода"},
          {"AddOns", "Додаване", "Сума дадена по допълнителни заеми през периода"},
          {"CreditLoans", "Дадено кредити", "Сума дадена по потребителски кредити през периода"},
          {"CashIn", "Каса внесени", "Внесени пари в касата"},
          {"CashOut", "Каса изнесени", "Изнесени пари от касата"},
          {"Expenses", "Разходи", "Отчетени разходи в касата"},
          {"SalesSum", "Продажби", "Общо продажби през периода"}}},
    };
    return g;
}

// "Всички обекти" adds up each scope's figures as its own report shows them
// (to the cent), so the whole is the sum of its parts.
double cents(double v) { return roundx(2, v); }

void addFigures(TDbFigures& to, const TDbFigures& f)
{
    for (auto [a, b] : {std::pair{&to.StartCash, f.StartCash}, {&to.CashIn, f.CashIn}, {&to.CashOut, f.CashOut},
                        {&to.Expenses, f.Expenses}, {&to.SalesSum, f.SalesSum}, {&to.SalesGain, f.SalesGain},
                        {&to.Kredit, f.Kredit}, {&to.DebitOld, f.DebitOld}, {&to.Cycle, f.Cycle},
                        {&to.NotObtained, f.NotObtained}, {&to.Obtained, f.Obtained}, {&to.SoldNew, f.SoldNew},
                        {&to.ObtainedNew, f.ObtainedNew}, {&to.SoldOld, f.SoldOld}, {&to.ObtainedOld, f.ObtainedOld}})
        *a += cents(b);
}

void addAssets(TDbFigures& to, const TDbFigures& f)
{
    for (auto [a, b] : {std::pair{&to.StartActives, f.StartActives}, {&to.EndActives, f.EndActives},
                        {&to.StartStock, f.StartStock}, {&to.EndStock, f.EndStock}, {&to.Scrapped, f.Scrapped}})
        *a += cents(b);
}

void addSummary(TDaySummary& to, const TDaySummary& s)
{
    addFigures(to.db, s.db);
    TRowSums& r = to.rows;
    for (auto [a, b] : {std::pair{&r.Returned, s.rows.Returned}, {&r.PaidOut, s.rows.PaidOut}, {&r.Loans, s.rows.Loans},
                        {&r.AddOns, s.rows.AddOns}, {&r.CreditLoans, s.rows.CreditLoans}, {&r.Interest, s.rows.Interest},
                        {&r.Interest2, s.rows.Interest2}, {&r.Interest3, s.rows.Interest3},
                        {&r.Interest4, s.rows.Interest4}, {&r.Overpaid, s.rows.Overpaid}})
        *a += cents(b);
    to.EndCash += cents(s.EndCash);
    to.TotalGain += cents(s.TotalGain);
}

} // namespace

TfrmRepDayCash::TfrmRepDayCash(Tdm* dm, QWidget* parent) : TfrmBaseGridReport(parent), m_tdm(dm), m_figuresReader(*dm)
{
    setObjectName(QStringLiteral("frmRepDayCash"));
    setWindowTitle(QStringLiteral("Обща Справка"));
    DM = dm;
    SettingsPrefix = QStringLiteral("REPDAYCASH");
    KeepGridLayout = true;
    GridLayoutVersion = 11;

    qReport = dm->NewDataSet(RepQueries::CashViewSelect(), this);
    qReport->setObjectName(QStringLiteral("qReport"));
    auto levaRow = std::make_shared<QVariantList>();
    qReport->setCalcFields(kCalc, [this, levaRow](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
        if (!m_reader.Resolved()) m_reader.Resolve(ds);
        const TCashRow r = m_reader.Read(row);
        TCashRowFigures f;
        if (levaRow->isEmpty()) {
            f = DayCashRow(r);
        } else {
            // a leva row: its figures as on its day, each converted once
            f = DayCashRow(m_reader.Read(*levaRow));
            for (double& a : f.actual) a = LevaToEuro(a);
            f.cash = LevaToEuro(f.cash);
        }
        calc[0] = OperationText(r.opcode);
        calc[1] = f.actualTerm > 0 ? QVariant(f.actualTerm) : QVariant();
        for (int k = 0; k < 4; ++k) calc[2 + k] = f.actual[size_t(k)];
        for (int k = 0; k < 4; ++k) calc[6 + k] = ReportTypeText(r.way[size_t(k)], r.term);
        calc[10] = f.cash;
        // "Лихви|%": a payment or an additional loan carries money in INTEREST; the
        // column shows the rate and way of the contract's own tariff instead
        calc[11] = row.value(ds.fieldIndex(QStringLiteral("INTEREST")));
        if (r.opcode == OP_PART_PAYMENT || r.opcode == OP_ADDON) {
            const QVariant way = row.value(ds.fieldIndex(QStringLiteral("TARIFF_WAY")));
            QVariant rate = row.value(ds.fieldIndex(QStringLiteral("TARIFF_RATE")));
            const int w = way.isNull() ? -1 : way.toInt();
            if ((w == 4 || w == 5) && !rate.isNull()
                && EuroViews::ContractValuesInLeva(row.value(ds.fieldIndex(QStringLiteral("CURRENCY")))))
                rate = LevaToEuro(rate.toDouble());
            calc[11] = rate;
            calc[6] = ReportTypeText(w, r.term);
        } else if (r.opcode == OP_CREDIT_RETURN) {
            // a credit's instalment: its interest is money, the row carries no rate
            calc[11] = QVariant();
            calc[6] = QString();
        }
    });
    ReportWindows::ConvertCashViewRows(qReport, levaRow);
    SetDataSet(qReport);

    using F = TDataSetModel::Format;
    const QString sym = CurrencySymbol() + u'.';
    AddColumn(QStringLiteral("ORDER_DATE"), QStringLiteral("Операция|Дата"), F::Date, 80);
    AddColumn(QStringLiteral("OPCODE_DISPLAY"), QStringLiteral("Операция|Действие"), F::Text, 100);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Договор|№"), F::Integer, 60);
    AddColumn(QStringLiteral("CONTRACT_DATE"), QStringLiteral("Договор|От дата"), F::Date, 80);
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Договор|Последен статус"), F::Text, 90);
    AddColumn(QStringLiteral("CLIENT_DISPLAY"), QStringLiteral("Клиент"), F::Text, 180);
    AddColumn(QStringLiteral("LOAN"), ReportWindows::WithSymbol(QStringLiteral("Заем")), F::Money, 80).text =
        ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Период (дни)|По договор"), F::Integer, 60);
    AddColumn(QStringLiteral("ACTUAL_TERM"), QStringLiteral("Период (дни)|Факт."), F::Integer, 50);
    AddColumn(QStringLiteral("INTEREST_RATE_D"), QStringLiteral("Лихви|%"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("Лихви|Тип"), F::Text, 80);
    AddColumn(QStringLiteral("ACTUAL_INTEREST"), QStringLiteral("Лихви|") + sym, F::Money, 65);
    AddColumn(QStringLiteral("INTEREST2"), QStringLiteral("Такса|%"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST2_TYPE_D"), QStringLiteral("Такса|Тип"), F::Text, 80);
    AddColumn(QStringLiteral("ACTUAL_INTEREST2"), QStringLiteral("Такса|") + sym, F::Money, 65);
    AddColumn(QStringLiteral("INTEREST3"), QStringLiteral("Такса Упр.|%"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST3_TYPE_D"), QStringLiteral("Такса Упр.|Тип"), F::Text, 80);
    AddColumn(QStringLiteral("ACTUAL_INTEREST3"), QStringLiteral("Такса Упр.|") + sym, F::Money, 65);
    AddColumn(QStringLiteral("INTEREST4"), QStringLiteral("Такса просрочие|%"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST4_TYPE_D"), QStringLiteral("Такса просрочие|Тип"), F::Text, 80);
    AddColumn(QStringLiteral("ACTUAL_INTEREST4"), QStringLiteral("Такса просрочие|") + sym, F::Money, 65);
    AddColumn(QStringLiteral("OVERDUE_INTEREST"), QStringLiteral("Л.и Т. от предх. период"), F::Money, 70, false);
    AddColumn(QStringLiteral("OVERPAID_INTEREST"), QStringLiteral("Предплатено"), F::Money, 70, false);
    AddColumn(QStringLiteral("CASH"), ReportWindows::WithSymbol(QStringLiteral("Каса")), F::Money, 80);

    AddPeriodBar();
    // a head office reads a branch's report as the branch does: its rows, its
    // start and end cash and its assets
    cbBranch = KeyedCombo::Make(BranchScope::Choices(*dm), FilterPanel);
    if (cbBranch) {
        const int at = std::max(0, FilterLayout->count() - 1);   // before the stretch
        FilterLayout->insertWidget(at, new QLabel(QStringLiteral("Обект"), FilterPanel));
        FilterLayout->insertWidget(at + 1, cbBranch);
        connect(cbBranch, &QComboBox::currentIndexChanged, this, [this] {
            if (isVisible()) Guarded([this] { RunReport(); });
        });
    }
    actnCloseDay = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Приключване на деня"), this);
    actnCloseDay->setObjectName(QStringLiteral("actnCloseDay"));
    actnCloseDay->setToolTip(QStringLiteral("Отбелязва деня като приключен в журнала на паричните операции"));
    connect(actnCloseDay, &QAction::triggered, this, [this] { Guarded([this] { CloseDay(); }); });
    m_btnCloseDay = NewToolButton(actnCloseDay, QStringLiteral("btnCloseDay"));
    // a euro shop may see a period before its change as it was kept, in leva
    if (EuroViews::Active()) {
        chkLeva = new QCheckBox(QStringLiteral("в лева"), StatusBar);
        chkLeva->setObjectName(QStringLiteral("chkLeva"));
        chkLeva->setToolTip(QStringLiteral("Дни преди преминаването към евро - в лева, както са водени"));
        StatusLayout->insertWidget(0, chkLeva);
        connect(chkLeva, &QCheckBox::toggled, this, [this] {
            retitle();
            Guarded([this] { RunReport(); });
        });
    }
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    AddCommentMemo(QStringLiteral("Описание"), QStringLiteral("ITEM_DESCRIPTION"));

    // row colours from the window's background
    const QColor bg = palette().color(QPalette::Window);
    Red = BlendColor(bg, QColor(255, 0, 0), 0.3);
    Blue = BlendColor(bg, QColor(0, 0, 255), 0.3);
    Green = BlendColor(bg, QColor(0, 128, 0), 0.3);
    Grey = BlendColor(bg, QColor(128, 128, 128), 0.2);
    Yellow = BlendColor(bg, QColor(255, 255, 0), 0.4);
    Purple = BlendColor(bg, QColor(128, 0, 128), 0.3);
    Model->CellColor = [this](const TDataSet& ds, int row, const QString& field) { return cellColor(ds, row, field); };

    buildSummary();

    // the legend at the right of the status line
    StatusLayout->addWidget(new QLabel(QStringLiteral("Легенда"), StatusBar));
    const QList<std::pair<QColor, QString>> legend = {
        {Red, QStringLiteral("Договорът е с дата различна от датата на касовата операция")},
        {Blue, QStringLiteral("Договорът е приключен на дата различна от датата на касовата операция")},
        {Green, QStringLiteral("Платени лихви/такси")},
        {Yellow, QStringLiteral("Предплатено")},
        {Purple, QStringLiteral("Додадено")}};
    for (const auto& [color, hint] : legend) {
        auto* sw = new QLabel(StatusBar);
        sw->setFixedSize(16, 12);
        sw->setAutoFillBackground(true);
        QPalette p = sw->palette();
        p.setColor(QPalette::Window, color);
        sw->setPalette(p);
        sw->setFrameShape(QFrame::Box);
        sw->setToolTip(hint);
        StatusLayout->addWidget(sw);
    }
}

int TfrmRepDayCash::RowsScope() const { return KeyedCombo::Chosen(cbBranch, BranchScope::kEvery); }

int TfrmRepDayCash::FiguresBranch() const { return std::max(RowsScope(), 0); }

QDate TfrmRepDayCash::ChangeDay() const
{
    if (!cbBranch || RowsScope() != BranchScope::kEvery) return EuroSinceOf(FiguresBranch());
    // a part already in euro has no leva figures to add to the others'
    QDate first;
    for (int scope : everyScope())
        if (const QDate d = EuroSinceOf(scope); d.isValid() && (!first.isValid() || d < first)) first = d;
    return first;
}

void TfrmRepDayCash::SetReportParams()
{
    TfrmBaseGridReport::SetReportParams();
    // every row, the shop's own (THE_BRANCH 0) or one branch's
    const int scope = RowsScope();
    qReport->setParam(QStringLiteral("NO_BRANCH"), scope == BranchScope::kEvery ? 1 : 0);
    qReport->setParam(QStringLiteral("THE_BRANCH"), std::max(scope, 0));
}

void TfrmRepDayCash::BuildToolbar()
{
    TfrmBaseGridReport::BuildToolbar();
    if (!m_btnCloseDay) return;   // the base builds its toolbar before this window's button is made
    ToolbarLayout.Add(m_btnCloseDay, 1);
    m_btnCloseDay->show();
}

bool TfrmRepDayCash::InLeva() const
{
    if (!chkLeva || !chkLeva->isChecked()) return false;
    const QDate change = ChangeDay();
    return change.isValid() && DateTo() < change;
}

void TfrmRepDayCash::OpenReport()
{
    if (chkLeva) {
        const QDate change = ChangeDay();
        chkLeva->setEnabled(change.isValid() && DateTo() < change);
        retitle();
    }
    const EuroViews::TLevaView leva(InLeva());
    TfrmBaseGridReport::OpenReport();
}

void TfrmRepDayCash::retitle()
{
    // the titles carry the currency of the figures under them
    const QString from = CurrencySymbolOf(InLeva() ? CURRENCY_EURO : CURRENCY_LEVA);
    const QString to = CurrencySymbolOf(InLeva() ? CURRENCY_LEVA : CURRENCY_EURO);
    bool changed = false;
    for (int i = 0; i < Model->columnCount(); ++i) {
        QString& t = Model->Column(i).title;
        if (t.contains(from)) {
            t.replace(from, to);
            changed = true;
        }
    }
    if (changed) emit Model->headerDataChanged(Qt::Horizontal, 0, Model->columnCount() - 1);
}

void TfrmRepDayCash::buildSummary()
{
    BottomPanel->show();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(4, 2, 4, 2);
    BottomLayout->addLayout(row);
    // the start and end assets one over the other: the panel fits a screen 1366 pixels wide
    auto* assets = new QVBoxLayout();
    assets->setSpacing(2);
    row->addLayout(assets);
    for (const Group& g : groups()) {
        auto* box = new QGroupBox(QString::fromUtf8(g.title), BottomPanel);
        if (!m_startBox) m_startBox = box;
        else if (!m_endBox) m_endBox = box;
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 2, 4, 2);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(1);
        int i = 0;
        for (const Figure& f : g.figures) {
            const int r = i / g.columns, c = (i % g.columns) * 2;
            auto* cap = new QLabel(QString::fromUtf8(f.caption), box);
            auto* val = new QLabel(QStringLiteral("-"), box);
            val->setObjectName(QStringLiteral("lbl") + QLatin1String(f.name));
            val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            val->setMinimumWidth(66);
            val->setFrameShape(QFrame::StyledPanel);
            if (qstrcmp(f.name, "TotalGain") == 0 || qstrcmp(f.name, "EndCash") == 0) {
                QFont b = val->font();
                b.setBold(true);
                val->setFont(b);
            }
            cap->setToolTip(QString::fromUtf8(f.hint));
            val->setToolTip(QString::fromUtf8(f.hint));
            grid->addWidget(cap, r, c);
            grid->addWidget(val, r, c + 1);
            m_figures.insert(QLatin1String(f.name), val);
            ++i;
        }
        if (box == m_startBox || box == m_endBox) assets->addWidget(box);
        else row->addWidget(box);
    }
    auto* side = new QVBoxLayout();
    btnBalance = new QPushButton(QStringLiteral("Баланс"), BottomPanel);
    btnBalance->setObjectName(QStringLiteral("btnBalance"));
    btnBalance->setAutoDefault(false);
    connect(btnBalance, &QPushButton::clicked, this, [this] { Guarded([this] { PrintBalance(); }); });
    side->addWidget(btnBalance);
    auto* checkRow = new QHBoxLayout();
    auto* checkCap = new QLabel(QStringLiteral("DB calc:"), BottomPanel);
    checkCap->setToolTip(QStringLiteral("Касова наличност според касова сметка!"));
    lblCheck = new QLabel(QStringLiteral("-"), BottomPanel);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setToolTip(checkCap->toolTip());
    checkRow->addWidget(checkCap);
    checkRow->addWidget(lblCheck);
    side->addLayout(checkRow);
    side->addStretch();
    row->addLayout(side);
    row->addStretch();
}

// The operation code picks the colour, and an invalid QColor means no colour of its own. For most
// codes the whole row gets one answer; the field matters only for partial payments. A loan of a
// contract dated 3 May but booked in the cash on 5 May comes out red. A redeemed contract without
// an end date counts as different and turns blue.
QColor TfrmRepDayCash::cellColor(const TDataSet& ds, int row, const QString& field) const
{
    const int iOp = ds.fieldIndex(QStringLiteral("OPCODE")), iOrder = ds.fieldIndex(QStringLiteral("ORDER_DATE")),
              iEnd = ds.fieldIndex(QStringLiteral("CONTRACT_END")), iDate = ds.fieldIndex(QStringLiteral("CONTRACT_DATE"));
    const int op = ds.value(row, iOp).toInt();
    const QDate order = ds.value(row, iOrder).toDate();
    switch (op) {
    case OP_REDEEMED: return order != ds.value(row, iEnd).toDate() ? Blue : QColor();
    case OP_LOAN: return order != ds.value(row, iDate).toDate() ? Red : QColor();
    // The row is grey, and three fields stand out when they hold a positive amount: an
    // ACTUAL_INTEREST of 5.00 is green, one of 0 stays grey. A null reads as 0 and is grey too.
    case OP_PART_PAYMENT: {
        const auto above0 = [&](const char* f) { return ds.value(row, ds.fieldIndex(QLatin1String(f))).toDouble() > 0; };
        if (field == QLatin1String("ACTUAL_INTEREST")) return above0("ACTUAL_INTEREST") ? Green : Grey;
        if (field == QLatin1String("ACTUAL_INTEREST2")) return above0("ACTUAL_INTEREST2") ? Yellow : Grey;
        if (field == QLatin1String("LOAN")) return above0("LOAN") ? Blue : Grey;
        return Grey;
    }
    case OP_ADDON: return Purple;
    case OP_PROLONGED: return Green;
    default: return QColor();
    }
}

// A name with no label is passed over silently.
void TfrmRepDayCash::setFigure(const QString& name, double value)
{
    if (QLabel* l = m_figures.value(name)) l->setText(SumText(value));
}

// Loads pending assets first, so a caller gets a number and not the "..." placeholder. The answer
// is the text as shown, already formatted; an unknown name gives an empty string.
QString TfrmRepDayCash::FigureText(const QString& name)
{
    EnsureAssets();
    const QLabel* l = m_figures.value(name);
    return l ? l->text() : QString();
}

QList<int> TfrmRepDayCash::everyScope() const
{
    QList<int> scopes{BranchScope::kOwn};
    for (int i = 0; cbBranch && i < cbBranch->count(); ++i)
        if (const int code = cbBranch->itemData(i).toInt(); code > 0 && !scopes.contains(code)) scopes << code;
    // a branch imported but taken off the list still counts
    for (const QVariantList& r : m_tdm->SelectRows(QStringLiteral(
             "select distinct BRANCH_ID from START_CASH2 where BRANCH_ID > 0")))
        if (const int code = r.value(0).toInt(); code > 0 && !scopes.contains(code)) scopes << code;
    const int iBranch = qReport->fieldIndex(QStringLiteral("BRANCH_ID"));
    for (int i = 0; iBranch >= 0 && i < qReport->recordCount(); ++i)
        if (const int code = qReport->rowAt(i).value(iBranch).toInt(); code > 0 && !scopes.contains(code)) scopes << code;
    return scopes;
}

TDaySummary TfrmRepDayCash::scopeSummary(int rows, int branch, std::optional<double>* stored)
{
    const QDate d1 = DateFrom(), d2 = DateTo();
    TRowSums sums;
    // A euro shop sees its days before the change in euro. The rows on the
    // screen are converted one by one, to the cent; the sums of those days are
    // taken from the rows as stored and converted exactly, so the end cash
    // still meets the stored start cash of the next day to the cent.
    const QDate since = EuroViews::Active() ? EuroSinceOf(branch) : QDate();
    const bool levaDays = since.isValid() && d1 < since;
    const int iOrder = qReport->fieldIndex(QStringLiteral("ORDER_DATE"));
    const int iBranch = qReport->fieldIndex(QStringLiteral("BRANCH_ID"));
    for (int i = 0; i < qReport->recordCount(); ++i) {
        const QVariantList& row = qReport->rowAt(i);
        if (rows != BranchScope::kEvery && iBranch >= 0 && row.value(iBranch).toInt() != rows) continue;
        if (levaDays && row.value(iOrder).toDate() < since) continue;
        const TCashRow r = m_reader.Read(row);
        sums.Add(r, DayCashRow(r));
    }
    if (levaDays) {
        const TRowSums leva = RepQueries::StoredRowSums(*m_tdm, d1, std::min(d2.addDays(1), since), rows);
        sums.AddScaled(leva, 1.0 / kLevaPerEuro);
    }
    const TDbFigures db = m_figuresReader.Read(d1, d2, stored, branch);
    return Summarize(db, sums);
}

void TfrmRepDayCash::CalcFooters()
{
    const QDate d1 = DateFrom(), d2 = DateTo();
    if (!m_reader.Resolved()) m_reader.Resolve(*qReport);
    const EuroViews::TLevaView leva(InLeva());
    std::optional<double> stored;
    if (cbBranch && RowsScope() == BranchScope::kEvery) {
        // a head office's every object: the shop's own and each branch by its
        // own report (its figures, its change day), added up figure by figure
        m_assetsScopes = everyScope();
        m_summary = {};
        bool allStored = true;
        double storedSum = 0;
        for (int scope : m_assetsScopes) {
            std::optional<double> one;
            addSummary(m_summary, scopeSummary(scope, scope, &one));
            allStored = allStored && one.has_value();
            storedSum += one ? cents(*one) : 0;
        }
        if (allStored) stored = storedSum;
    } else {
        m_assetsScopes = {FiguresBranch()};
        m_summary = scopeSummary(RowsScope(), FiguresBranch(), &stored);
    }
    const TDaySummary& s = m_summary;
    const TDbFigures& db = s.db;
    const QList<std::pair<const char*, double>> values = {
        {"StartCash", db.StartCash},     {"EndCash", s.EndCash},
        {"Interest", s.rows.Interest},   {"Interest2", s.rows.Interest2},   {"Interest3", s.rows.Interest3},
        {"Interest4", s.rows.Interest4}, {"SalesGain", db.SalesGain},       {"TotalGain", s.TotalGain},
        {"DebitOld", db.DebitOld},       {"Obtained", db.Obtained},         {"SoldNew", db.SoldNew},
        {"ObtainedNew", db.ObtainedNew}, {"SoldOld", db.SoldOld},           {"ObtainedOld", db.ObtainedOld},
        {"Cycle", db.Cycle},             {"NotObtained", db.NotObtained},
        {"Returned", s.rows.Returned},   {"Kredit", db.Kredit},             {"AddOns", s.rows.AddOns},
        {"CreditLoans", s.rows.CreditLoans},             {"CashIn", db.CashIn},
        {"CashOut", db.CashOut},         {"Expenses", db.Expenses},         {"SalesSum", db.SalesSum}};
    for (const auto& [name, v] : values) setFigure(QLatin1String(name), v);

    m_check = CheckEndCash(s.EndCash, stored.has_value(), stored.value_or(0));
    lblCheck->setText(m_check.text);
    lblCheck->setToolTip(m_check.hint);
    QPalette p = lblCheck->palette();
    p.setColor(QPalette::WindowText, m_check.state == CheckState::Mismatch ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    lblCheck->setPalette(p);
    m_startBox->setTitle(QStringLiteral(" Активи Начало (") + FormatDate(d1) + QStringLiteral(") "));
    m_endBox->setTitle(QStringLiteral(" Активи Край (") + FormatDate(d2) + QStringLiteral(") "));

    // The assets read every open contract and every good in stock: they follow
    // a moment after the movements and the day's figures are on the screen.
    m_assetsFrom = d1;
    m_assetsTo = d2;
    m_assetsPending = true;
    for (const char* n : {"StartActives", "StartStock", "EndActives", "EndStock", "Scrapped"})
        if (QLabel* l = m_figures.value(QLatin1String(n))) l->setText(QStringLiteral("..."));
    QTimer::singleShot(0, this, [this] { Guarded([this] { EnsureAssets(); }); });
}

void TfrmRepDayCash::EnsureAssets()
{
    const EuroViews::TLevaView leva(InLeva());
    if (!m_assetsPending) return;
    m_assetsPending = false;
    if (m_assetsScopes.size() == 1) {
        RepQueries::ReadAssetFigures(*m_tdm, m_assetsFrom, m_assetsTo, m_summary.db, m_assetsScopes.first());
    } else {
        TDbFigures& all = m_summary.db;
        all.StartActives = all.EndActives = all.StartStock = all.EndStock = all.Scrapped = 0;
        for (int scope : m_assetsScopes) {
            TDbFigures one;
            RepQueries::ReadAssetFigures(*m_tdm, m_assetsFrom, m_assetsTo, one, scope);
            addAssets(all, one);
        }
    }
    const TDbFigures& db = m_summary.db;
    const QList<std::pair<const char*, double>> values = {{"StartActives", db.StartActives}, {"StartStock", db.StartStock},
                                                          {"EndActives", db.EndActives},     {"EndStock", db.EndStock},
                                                          {"Scrapped", db.Scrapped}};
    for (const auto& [name, v] : values) setFigure(QLatin1String(name), v);
}

// Completes the assets before handing out the summary. The reference is to the member itself, so
// its contents change with the next calculation.
const RepFigures::TDaySummary& TfrmRepDayCash::Summary()
{
    EnsureAssets();
    return m_summary;
}

QList<std::pair<QString, QString>> TfrmRepDayCash::BalanceValues()
{
    auto t = [this](const char* n) { return FigureText(QLatin1String(n)); };
    // a branch's balance names the branch
    return {{QStringLiteral("CBAL:OBEKT"), FiguresBranch() > 0 ? cbBranch->currentText() : QString()},
            {QStringLiteral("CBAL:START_DATE"), FormatDate(DateFrom())},
            {QStringLiteral("CBAL:END_DATE"), FormatDate(DateTo())},
            {QStringLiteral("CBAL:OB_KREDIT"), t("Kredit")},
            {QStringLiteral("CBAL:OB_DEBITOLD"), t("DebitOld")},
            {QStringLiteral("CBAL:OB_CYCLE"), t("Cycle")},
            {QStringLiteral("CBAL:OB_NOTOBTAINED"), t("NotObtained")},
            {QStringLiteral("CBAL:OB_OBTAINED"), t("Obtained")},
            {QStringLiteral("CBAL:OB_SOLDNEW"), t("SoldNew")},
            {QStringLiteral("CBAL:OB_OBTAINEDNEW"), t("ObtainedNew")},
            {QStringLiteral("CBAL:OB_SOLDOLD"), t("SoldOld")},
            {QStringLiteral("CBAL:OB_OBTAINEDOLD"), t("ObtainedOld")},
            {QStringLiteral("CBAL:OB_SCRAP"), t("Scrapped")},
            {QStringLiteral("CBAL:PA_CASHIN"), t("CashIn")},
            {QStringLiteral("CBAL:PA_CASHOUT"), t("CashOut")},
            {QStringLiteral("CBAL:PA_EXPENSES"), t("Expenses")},
            {QStringLiteral("CBAL:PA_SALESSUM"), t("SalesSum")},
            {QStringLiteral("CBAL:PA_SALESGAIN"), t("SalesGain")},
            {QStringLiteral("CBAL:PA_CONTRACTSRETURNED"), t("Returned")},
            {QStringLiteral("CBAL:PA_INTEREST"), t("Interest")},
            {QStringLiteral("CBAL:PA_INTEREST2"), t("Interest2")},
            {QStringLiteral("CBAL:PA_TOTALGAIN"), t("TotalGain")},
            {QStringLiteral("CBAL:BEG_STARTCASH"), t("StartCash")},
            {QStringLiteral("CBAL:BEG_STARTACTIVES"), t("StartActives")},
            {QStringLiteral("CBAL:BEG_STARTSTOCK"), t("StartStock")},
            {QStringLiteral("CBAL:END_ENDCASH"), t("EndCash")},
            {QStringLiteral("CBAL:END_ENDACTIVES"), t("EndActives")},
            {QStringLiteral("CBAL:END_ENDSTOCK"), t("EndStock")}};
}

bool TfrmRepDayCash::CloseDay()
{
    const QDate day = DateFrom();
    if (!day.isValid() || DateTo() != day) {
        ShowMessageBox(QStringLiteral("Приключва се един ден: изберете период от един ден!"), mtError, mbOK);
        return false;
    }
    if (day > QDate::currentDate()) {
        ShowMessageBox(QStringLiteral("Ден след днешния не може да бъде приключен!"), mtError, mbOK);
        return false;
    }
    if (const MoneyJournal::TDayClose c = MoneyJournal::DayClose(*m_tdm, day); c.entryId > 0) {
        ShowMessageBox(QStringLiteral("Денят %1 вече е приключен (%2, %3).").arg(FormatDate(day), FormatDateTime(c.time), c.userName),
                       mtInformation, mbOK);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("Приключване на деня %1?\r\nПромяна по деня след това ще се вижда в журнала на паричните "
                                      "операции като корекция след приключването.")
                           .arg(FormatDate(day)),
                       mtConfirmation, mbYesNo)
        != mrYes)
        return false;
    return MoneyJournal::CloseDay(*m_tdm, day);
}

bool TfrmRepDayCash::PrintBalance()
{
    const EuroViews::TLevaView leva(InLeva());
    if (!DateFrom().isValid()) {
        ShowMessageBox(QStringLiteral("Моля, изберете начална дата!"), mtError, mbOK);
        dtFrom->setFocus();
        return false;
    }
    if (!DateTo().isValid()) {
        ShowMessageBox(QStringLiteral("Моля, изберете крайна дата!"), mtError, mbOK);
        dtTo->setFocus();
        return false;
    }
    for (const auto& [name, text] : BalanceValues()) PutCallParam(name, text);
    TdmRep* rep = TdmRep::instance();
    return rep && rep->PrintDocument(QStringLiteral("REP_CASHBALANCE"));
}

void TfrmRepDayCash::AddPrintExtras(GridPrint::Extras& x)
{
    const EuroViews::TLevaView leva(InLeva());
    // the summary on a page of its own after the movements
    QList<std::pair<QString, QList<std::pair<QString, QString>>>> blocks;
    for (const Group& g : groups()) {
        QList<std::pair<QString, QString>> lines;
        for (const Figure& f : g.figures)
            lines << std::make_pair(QString::fromUtf8(f.caption), FigureText(QLatin1String(f.name)));
        QString title = QString::fromUtf8(g.title).trimmed();
        if (&g == &groups()[0]) title = m_startBox->title().trimmed();
        if (&g == &groups()[1]) title = m_endBox->title().trimmed();
        blocks << std::make_pair(title, lines);
    }
    blocks << std::make_pair(QStringLiteral("DB calc:"), QList<std::pair<QString, QString>>{{QString(), m_check.text}});
    x.appendixPages = 1;
    x.appendix = [blocks](QPainter& p, const QRect& area, int) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(9);
        QFont b = f;
        b.setBold(true);
        const int lineH = QFontMetrics(f, p.device()).height() * 3 / 2;
        const int colW = area.width() / 3;
        int x = area.left(), y = area.top(), col = 0;
        for (const auto& [title, lines] : blocks) {
            const int need = lineH * int(lines.size() + 2);
            if (y + need > area.bottom()) {
                ++col;
                x = area.left() + col * colW;
                y = area.top();
            }
            p.setFont(b);
            p.drawText(QRect(x, y, colW, lineH), Qt::AlignLeft | Qt::AlignVCenter, title);
            y += lineH;
            p.setFont(f);
            for (const auto& [cap, val] : lines) {
                p.drawText(QRect(x + lineH / 2, y, colW * 3 / 5, lineH), Qt::AlignLeft | Qt::AlignVCenter, cap);
                p.drawText(QRect(x + colW * 3 / 5, y, colW * 2 / 5 - lineH, lineH), Qt::AlignRight | Qt::AlignVCenter, val);
                y += lineH;
            }
            y += lineH;
        }
    };
}

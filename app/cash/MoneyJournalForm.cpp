#include "cash/MoneyJournalForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "data/MoneyJournal.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMoneyJournal::TfrmMoneyJournal(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmMoneyJournal"));
    setWindowTitle(QStringLiteral("Журнал на паричните операции"));
    BaseCaption = QStringLiteral("Журнал на паричните операции");
    DM = dm;
    SettingsPrefix = QStringLiteral("MONEY_JOURNAL");
    CanEdit = false;
    CanInsert = false;
    CanDelete = false;
    CanFind = true;
    CanFilter = false;
    ShowListsButton = true;
    ShowPrintButton = true;
    InPlaceEditing = false;
    GridLayoutVersion = 1;

    auto* q = dm->NewDataSet(QStringLiteral(
        "select J.ID, J.ENTRY_TIME, J.MOVE_DATE, J.KIND, J.ENTRY_TYPE, J.REVERSES_ID, "
        "(select min(R.ID) from MONEY_JOURNAL R where R.REVERSES_ID = J.ID) as REVERSED_BY, "
        "J.DOC_NO, J.CONTRACT_NO, J.CREDIT_ID, J.GOOD_ID, J.AMOUNT, J.CURRENCY, J.WORKSTATION, "
        "J.USER_NAME, J.DB_USER, J.BEFORE_TEXT, J.AFTER_TEXT, J.BRANCH_ID, "
        // sealed after the first close of its day: a correction after the close
        "iif(J.KIND <> 12 and J.BRANCH_ID is null and coalesce(SJ.SEAL_NO, 9000000000000000000) > "
        "(select min(S.SEAL_NO) from MONEY_JOURNAL C join MONEY_JOURNAL_SEALS S on S.ENTRY_ID = C.ID "
        " where C.MOVE_DATE = J.MOVE_DATE and C.KIND = 12 and C.BRANCH_ID is null), 1, 0) as AFTER_CLOSE "
        "from MONEY_JOURNAL J left join MONEY_JOURNAL_SEALS SJ on SJ.ENTRY_ID = J.ID where (1=1) order by J.ID"), this);
    q->setObjectName(QStringLiteral("qMoneyJournal"));
    q->setPaged(QStringLiteral("J.ID"));   // rows read a page at a time as they are shown
    SetQuery(q);

    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("ID"), QStringLiteral("№"), F::Auto, 60);
    AddColumn(QStringLiteral("ENTRY_TIME"), QStringLiteral("Записан"), F::Auto, 140);
    AddColumn(QStringLiteral("MOVE_DATE"), QStringLiteral("Ден"), F::Auto, 80);
    AddColumn(QStringLiteral("KIND"), QStringLiteral("Вид"), F::Auto, 170).text = [](const QVariant& v) {
        return MoneyJournal::KindName(v.toInt());
    };
    AddColumn(QStringLiteral("ENTRY_TYPE"), QStringLiteral("Запис"), F::Auto, 70).text = [](const QVariant& v) {
        return v.toInt() == MoneyJournal::kReversal ? QStringLiteral("сторно") : QStringLiteral("запис");
    };
    AddColumn(QStringLiteral("AFTER_CLOSE"), QStringLiteral("Приключен ден"), F::Auto, 130).text = [](const QVariant& v) {
        return v.toInt() == 1 ? QStringLiteral("корекция след приключване") : QString();
    };
    AddColumn(QStringLiteral("REVERSES_ID"), QStringLiteral("Сторнира №"), F::Auto, 80);
    AddColumn(QStringLiteral("REVERSED_BY"), QStringLiteral("Сторниран с №"), F::Auto, 90);
    AddColumn(QStringLiteral("DOC_NO"), QStringLiteral("Документ №"), F::Auto, 90);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Договор"), F::Auto, 70);
    AddColumn(QStringLiteral("CREDIT_ID"), QStringLiteral("Кредит"), F::Auto, 60);
    AddColumn(QStringLiteral("GOOD_ID"), QStringLiteral("Стока"), F::Auto, 60);
    TGridColumn& amount = AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Сума"), F::Money, 100);
    amount.footer = TGridColumn::Footer::Sum;
    AddColumn(QStringLiteral("CURRENCY"), QStringLiteral("Валута"), F::Auto, 50).text = [](const QVariant& v) {
        return v.isNull() ? QString() : CurrencySymbolOf(v.toInt());
    };
    AddColumn(QStringLiteral("WORKSTATION"), QStringLiteral("Работно място"), F::Text, 120);
    AddColumn(QStringLiteral("USER_NAME"), QStringLiteral("Потребител"), F::Text, 110);
    AddColumn(QStringLiteral("DB_USER"), QStringLiteral("Потребител на базата"), F::Text, 110, false);
    AddColumn(QStringLiteral("BEFORE_TEXT"), QStringLiteral("Преди"), F::Text, 260);
    AddColumn(QStringLiteral("AFTER_TEXT"), QStringLiteral("След"), F::Text, 260);
    SetRowFontColor([](const TDataSet& ds, int row) {
        if (ds.value(row, ds.fieldIndex(QStringLiteral("ENTRY_TYPE"))).toInt() == MoneyJournal::kReversal) return QColor(170, 0, 0);
        if (ds.value(row, ds.fieldIndex(QStringLiteral("AFTER_CLOSE"))).toInt() == 1) return QColor(0, 0, 170);
        return QColor();
    });

    actnVerify = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Проверка на журнала"), this);
    actnVerify->setObjectName(QStringLiteral("actnVerify"));
    connect(actnVerify, &QAction::triggered, this, [this] { Guarded([this] { VerifyJournal(); }); });
    m_btnVerify = NewToolButton(actnVerify, QStringLiteral("btnVerify"));

    // the filter bar
    auto* h = new QHBoxLayout(FilterPanel);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);
    cbPeriodBy = new QComboBox(FilterPanel);
    cbPeriodBy->setObjectName(QStringLiteral("cbPeriodBy"));
    cbPeriodBy->addItems({QStringLiteral("Ден на движението"), QStringLiteral("Време на записа")});
    h->addWidget(cbPeriodBy);
    h->addWidget(new QLabel(QStringLiteral("от"), FilterPanel));
    auto dateEdit = [&](const char* name) {
        auto* d = new QDateEdit(QDate::currentDate(), FilterPanel);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        h->addWidget(d);
        return d;
    };
    dtFrom = dateEdit("dtFrom");
    h->addWidget(new QLabel(QStringLiteral("до"), FilterPanel));
    dtTo = dateEdit("dtTo");
    AddQuickPeriodButtons(FilterPanel, h, [this](int which) {
        const QDate today = QDate::currentDate();
        if (which == 0) SetPeriod(today, today);
        else if (which == 1) SetPeriod(today.addDays(-1), today.addDays(-1));
        else if (which == 2) SetPeriod(today.addDays(1 - today.dayOfWeek()), today);
        else SetPeriod(QDate(today.year(), today.month(), 1), today);
    });
    h->addWidget(new QLabel(QStringLiteral("Оператор"), FilterPanel));
    cbOperator = new QComboBox(FilterPanel);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    h->addWidget(cbOperator);
    h->addWidget(new QLabel(QStringLiteral("Вид"), FilterPanel));
    cbKind = new QComboBox(FilterPanel);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->addItem(QStringLiteral("всички"), 0);
    for (int k = MoneyJournal::kFirstKind; k <= MoneyJournal::kLastKind; ++k) cbKind->addItem(MoneyJournal::KindName(k), k);
    h->addWidget(cbKind);
    auto number = [&](const char* caption, const char* name) {
        h->addWidget(new QLabel(QString::fromUtf8(caption), FilterPanel));
        auto* e = new QLineEdit(FilterPanel);
        e->setObjectName(QLatin1String(name));
        e->setValidator(new QIntValidator(0, 2147483647, e));
        e->setClearButtonEnabled(true);
        e->setFixedWidth(80);
        connect(e, &QLineEdit::returnPressed, this, [this] { Guarded([this] { Refresh(); }); });
        h->addWidget(e);
        return e;
    };
    eDocument = number("Документ №", "eDocument");
    eContract = number("Договор №", "eContract");
    auto* refresh = new QToolButton(FilterPanel);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    refresh->setDefaultAction(actnRefresh);
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    refresh->setAutoRaise(true);
    h->addWidget(refresh);
    h->addStretch(1);
    FilterPanel->show();

    // below the grid: the day's totals per kind and the verdict of the last check
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlDayTotals"));
    auto* bv = new QVBoxLayout(bottom);
    bv->setContentsMargins(2, 0, 2, 0);
    bv->addWidget(new QLabel(QStringLiteral("<b>Суми по дни и видове</b>"), bottom));
    tblDayTotals = new QTableWidget(0, 3, bottom);
    tblDayTotals->setObjectName(QStringLiteral("tblDayTotals"));
    tblDayTotals->setHorizontalHeaderLabels({QStringLiteral("Ден"), QStringLiteral("Вид"), QStringLiteral("Сума")});
    tblDayTotals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDayTotals->verticalHeader()->hide();
    tblDayTotals->horizontalHeader()->setStretchLastSection(true);
    tblDayTotals->setColumnWidth(0, 90);
    tblDayTotals->setColumnWidth(1, 200);
    bv->addWidget(tblDayTotals, 1);
    lblCheck = new QLabel(bottom);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    bv->addWidget(lblCheck);
    Splitter->addWidget(bottom);

    resize(1100, 680);
}

void TfrmMoneyJournal::BuildToolbar()
{
    TIBGridForm::BuildToolbar();
    ToolbarLayout.Add(m_btnVerify, 0);
    m_btnVerify->show();
}

void TfrmMoneyJournal::showEvent(QShowEvent* e)
{
    if (!e->spontaneous() && !m_shown) {
        m_shown = true;
        Guarded([this] {
            // what was just written is sealed before it is shown
            MoneyJournal::Seal(*m_tdm);
            fillOperators();
            Refresh();
        });
    }
    TIBGridForm::showEvent(e);
}

void TfrmMoneyJournal::fillOperators()
{
    const QString current = cbOperator->currentData().toString();
    cbOperator->clear();
    cbOperator->addItem(QStringLiteral("всички"), QString());
    for (const QVariantList& r : DM->SelectRows(QStringLiteral(
             "select distinct USER_NAME from MONEY_JOURNAL where USER_NAME is not null order by 1")))
        cbOperator->addItem(r.value(0).toString(), r.value(0).toString());
    const int i = cbOperator->findData(current);
    cbOperator->setCurrentIndex(i < 0 ? 0 : i);
}

void TfrmMoneyJournal::SetPeriod(const QDate& from, const QDate& to)
{
    dtFrom->setDate(from);
    dtTo->setDate(to);
    Guarded([this] { Refresh(); });
}

void TfrmMoneyJournal::PrepareQuery()
{
    TFilterBuilder f;
    const QDate from = dtFrom->date(), to = dtTo->date();
    const QString period = FormatDate(from) + QStringLiteral(" до ") + FormatDate(to);
    if (cbPeriodBy->currentIndex() == 1)
        f.Add(QStringLiteral("J.ENTRY_TIME >= :T_FROM and J.ENTRY_TIME < :T_TO"),
              {{QStringLiteral("T_FROM"), QDateTime(from, QTime(0, 0))}, {QStringLiteral("T_TO"), QDateTime(to.addDays(1), QTime(0, 0))}},
              QStringLiteral("записани от ") + period);
    else
        f.Add(QStringLiteral("J.MOVE_DATE >= :D_FROM and J.MOVE_DATE <= :D_TO"),
              {{QStringLiteral("D_FROM"), from}, {QStringLiteral("D_TO"), to}}, QStringLiteral("за дните от ") + period);
    if (const QString op = cbOperator->currentData().toString(); !op.isEmpty())
        f.Add(QStringLiteral("J.USER_NAME = :OPERATOR"), {{QStringLiteral("OPERATOR"), op}}, QStringLiteral("оператор ") + op);
    if (const int kind = cbKind->currentData().toInt(); kind > 0)
        f.Add(QStringLiteral("J.KIND = :KIND"), {{QStringLiteral("KIND"), kind}}, MoneyJournal::KindName(kind));
    if (!eDocument->text().isEmpty())
        f.Add(QStringLiteral("J.DOC_NO = :DOC_NO"), {{QStringLiteral("DOC_NO"), eDocument->text().toInt()}},
              QStringLiteral("документ № ") + eDocument->text());
    if (!eContract->text().isEmpty())
        f.Add(QStringLiteral("J.CONTRACT_NO = :CONTRACT_NO"), {{QStringLiteral("CONTRACT_NO"), eContract->text().toInt()}},
              QStringLiteral("договор № ") + eContract->text());
    ApplyFilter(f);
    TIBGridForm::PrepareQuery();
}

void TfrmMoneyJournal::RefreshData()
{
    TIBGridForm::RefreshData();
    showDayTotals();
}

void TfrmMoneyJournal::showDayTotals()
{
    // the days of the period by the day the money counts for, as the day report adds them up
    const auto rows = DM->SelectRows(
        QStringLiteral("select MOVE_DATE, KIND, sum(AMOUNT) from MONEY_JOURNAL where MOVE_DATE >= :D_FROM and MOVE_DATE <= :D_TO "
                       "and BRANCH_ID is null and KIND <> :CLOSED group by MOVE_DATE, KIND order by MOVE_DATE, KIND"),
        {{QStringLiteral("D_FROM"), dtFrom->date()}, {QStringLiteral("D_TO"), dtTo->date()},
         {QStringLiteral("CLOSED"), int(MoneyJournal::kDayClosed)}});
    tblDayTotals->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        tblDayTotals->setItem(i, 0, new QTableWidgetItem(FormatDate(rows[i].value(0).toDate())));
        tblDayTotals->setItem(i, 1, new QTableWidgetItem(MoneyJournal::KindName(rows[i].value(1).toInt())));
        auto* sum = new QTableWidgetItem(MoneyWithSymbol(rows[i].value(2).toDouble()));
        sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblDayTotals->setItem(i, 2, sum);
    }
}

QString TfrmMoneyJournal::VerifyJournal()
{
    const MoneyJournal::TCheck c = MoneyJournal::Verify(*m_tdm);
    lblCheck->setText(c.message);
    ShowMessageBox(c.message, c.whole ? mtInformation : mtError, mbOK);
    Refresh();
    return c.message;
}

#include "RepCashFlow.h"
#include "AppGlobals.h"
#include "data/DM.h"
#include "money/ReportFigures.h"
#include "ReportWindows.h"
#include "data/EuroViews.h"
#include "db/DataSet.h"

#include <cmath>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QValueAxis>

using namespace RepFigures;

// ---------------------------------------------------------------------------
// Operations with the till


TfrmRepCash::TfrmRepCash(Tdm* dm, QWidget* parent) : TfrmBaseGridReport(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmRepCash"));
    setWindowTitle(QStringLiteral("Операции с касата за период"));
    DM = dm;
    SettingsPrefix = QStringLiteral("REPCASH");
    // The period is half open, D1 included and D2 excluded, and :NO_BRANCH = 1 switches the branch
    // condition off. CASH is the signed form of AMOUNT: a row of 50 with OPCODE 2 gives -50, with
    // any other code 50.
    qReport = dm->NewDataSet(QStringLiteral(
        "select x.ID, x.THE_DAY, x.THE_TIME, x.OPCODE, x.AMOUNT, x.IS_EXPENSE, x.NOTES, x.USER_ID,"
        " case when x.OPCODE = 2 then -x.AMOUNT else x.AMOUNT end as CASH"
        " from CASH x where x.THE_DAY >= :D1 and x.THE_DAY < :D2 and (:NO_BRANCH = 1 or x.BRANCH_ID = :THE_BRANCH)"
        " order by x.THE_TIME"), this);
    // calc follows the order of the name list, so calc[0] is OPCODE_DISPLAY. A code other than 1
    // or 2 gets an empty text.
    qReport->setCalcFields({QStringLiteral("OPCODE_DISPLAY")}, [](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
        const int op = row.value(ds.fieldIndex(QStringLiteral("OPCODE"))).toInt();
        calc[0] = op == 1 ? QStringLiteral("Внасяне") : op == 2 ? QStringLiteral("Изнасяне") : QString();
    });
    // Both fields are listed because the grid shows CASH while CalcFooters sums AMOUNT; with one
    // left out, the column and its footer could be in different currencies.
    EuroViews::ShowDayRowsInEuro(qReport, QStringLiteral("THE_DAY"), {QStringLiteral("AMOUNT"), QStringLiteral("CASH")});
    SetDataSet(qReport);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("THE_DAY"), QStringLiteral("Дата"), F::Date, 90);
    AddColumn(QStringLiteral("THE_TIME"), QStringLiteral("Час"), F::Text, 60).text = ReportWindows::TimeHnn;
    AddColumn(QStringLiteral("OPCODE_DISPLAY"), QStringLiteral("Операция"), F::Text, 120);
    AddColumn(QStringLiteral("CASH"), QStringLiteral("Каса"), F::Money, 110).text = ReportWindows::MoneyThousands;
    AddPeriodBar();
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("NOTES"));
    SetFooterRowCount(3);
    resize(760, 560);
}

// Sums the unsigned AMOUNT by operation code instead of the signed CASH column, so deposits and
// withdrawals keep separate totals. With 100 at the start, 50 put in and 30 taken out, the rows
// show 100, 50 and -30; no closing balance is worked out here.
void TfrmRepCash::CalcFooters()
{
    // A period without a stored opening amount starts from 0. The amount is converted by the date
    // D1, the day it belongs to.
    const double start = AmountInShopCurrency(RepQueries::StoredStartCash(*m_tdm, D1()).value_or(0), D1());
    double in = 0, out = 0;
    // The positions are looked up once, before the loop, rather than by name for each row.
    const int iOp = qReport->fieldIndex(QStringLiteral("OPCODE")), iAmount = qReport->fieldIndex(QStringLiteral("AMOUNT"));
    for (int i = 0; i < qReport->recordCount(); ++i) {
        const QVariantList& r = qReport->rowAt(i);
        if (r.value(iOp).toInt() == 1) in += r.value(iAmount).toDouble();
        else if (r.value(iOp).toInt() == 2) out += r.value(iAmount).toDouble();   // expenses too
    }
    const QString op = QStringLiteral("OPCODE_DISPLAY"), cash = QStringLiteral("CASH");
    SetFooterText(0, op, QStringLiteral("Начална Каса"));
    SetFooterText(1, op, QStringLiteral("Внесени"));
    SetFooterText(2, op, QStringLiteral("Изнесени"));
    SetFooterText(0, cash, SumText(start, true));
    SetFooterText(1, cash, SumText(in));
    // The sum is negated only when something was taken out; otherwise the cell holds a dash.
    SetFooterText(2, cash, out > 0 ? SumText(-out) : QStringLiteral("-"));
}

// ---------------------------------------------------------------------------
// Money by documents, with the chart

TfrmRepCashFlow::TfrmRepCashFlow(Tdm* dm, QWidget* parent) : TfrmBaseGridReport(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmRepCashFlow"));
    setWindowTitle(QStringLiteral("Парични операции по документи"));
    DM = dm;
    SettingsPrefix = QStringLiteral("REPCASHFLOW");
    QuickOnShow = QuickMonth;
    // :STATE = 0 switches the status condition off, which is why the "all" entry of cbState
    // carries 0. The parameter is filled by SetReportParams.
    qReport = dm->NewDataSet(
        RepQueries::CashViewSelect(QStringLiteral(" and v.OPCODE in (1, 2, 4) and (:STATE = 0 or v.STATUS = :STATE)")), this);
    // The order of these names fixes the indexes c[0] to c[4] in the callback below; a name moved
    // here must be moved there too.
    const QStringList calc = {QStringLiteral("OPCODE_DISPLAY"), QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("ACTUAL_TERM"),
                              QStringLiteral("ACTUAL_INTEREST"), QStringLiteral("CASH")};
    qReport->setCalcFields(calc, [this](const TDataSet& ds, const QVariantList& row, QVariantList& c) {
        // The field positions are resolved on the first row and kept in m_reader, which
        // CalcFooters uses as well.
        if (!m_reader.Resolved()) m_reader.Resolve(ds);
        const TCashRow r = m_reader.Read(row);
        const TCashRowFigures f = CashFlowRow(r);
        c[0] = FlowOperationText(r.opcode);
        c[1] = ReportTypeText(r.way[0], r.term);
        // A term of zero or less becomes a null value, so the cell has no number instead of
        // showing 0.
        c[2] = f.actualTerm > 0 ? QVariant(f.actualTerm) : QVariant();
        c[3] = f.actual[0];
        c[4] = f.cash;
    });
    ReportWindows::ConvertCashViewRows(qReport);
    SetDataSet(qReport);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("OPCODE_DISPLAY"), QStringLiteral("Операция"), F::Text, 95);
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Състояние"), F::Text, 80);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("№"), F::Integer, 55);
    AddColumn(QStringLiteral("ORDER_DATE"), QStringLiteral("Дата"), F::Date, 80);
    AddColumn(QStringLiteral("CLIENT_DISPLAY"), QStringLiteral("Клиент"), F::Text, 170);
    AddColumn(QStringLiteral("LOAN"), ReportWindows::WithSymbol(QStringLiteral("Заем")), F::Money, 80);
    AddColumn(QStringLiteral("INTEREST"), QStringLiteral("Лихва (%)"), F::Money, 60).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("Тип лихва"), F::Text, 90);
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Период (дни)|По договор"), F::Integer, 60);
    AddColumn(QStringLiteral("ACTUAL_TERM"), QStringLiteral("Период (дни)|Факт."), F::Integer, 50);
    AddColumn(QStringLiteral("ACTUAL_INTEREST"), QStringLiteral("Лихви и такси (") + CurrencySymbol() + u')', F::Money, 80);
    AddColumn(QStringLiteral("CASH"), ReportWindows::WithSymbol(QStringLiteral("Каса")), F::Money, 80);

    FilterLayout->addWidget(new QLabel(QStringLiteral("Филтър"), FilterPanel));
    cbState = new QComboBox(FilterPanel);
    cbState->setObjectName(QStringLiteral("cbState"));
    // The number beside each text is the value compared with v.STATUS. The first item added to an
    // empty combo box becomes current, so the window opens with no status filter.
    cbState->addItem(QStringLiteral("<всички>"), 0);
    cbState->addItem(QStringLiteral("Активни"), 2);
    cbState->addItem(QStringLiteral("Приключени"), 3);
    cbState->addItem(QStringLiteral("Неиздължили се"), 4);
    FilterLayout->addWidget(cbState);
    AddPeriodBar(false, QStringLiteral("Дата От"), QStringLiteral("Дата до"));
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    AddCommentMemo(QStringLiteral("Описание на залога"), QStringLiteral("ITEM_DESCRIPTION"));
    SetFooterRowCount(3);
    // Runs last because it moves the grid's parent widget, which has to exist by then.
    buildChart();
}

// Puts a new horizontal splitter in the first place of the window's Splitter, then moves the
// grid's box and the chart view into it. The series and axes are left to fillChart, so the chart
// has only its title and legend until the footers are calculated.
void TfrmRepCashFlow::buildChart()
{
    // the chart beside the grid: the grid's box and the chart share a horizontal splitter
    QWidget* gridBox = Grid->parentWidget();
    auto* side = new QSplitter(Qt::Horizontal, Splitter);
    side->setObjectName(QStringLiteral("ChartSplitter"));
    Splitter->insertWidget(0, side);
    // addWidget gives the box a new parent, which takes it out of its old place; no separate
    // removal is needed.
    side->addWidget(gridBox);
    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Пари по дни"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    ChartView = new QChartView(chart, side);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumWidth(300);
    side->addWidget(ChartView);
    // Spare width is shared 3 to 2: of 500 extra pixels the grid takes about 300 and the chart
    // 200.
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 2);
    Splitter->setStretchFactor(0, 1);
}

// Rebuilds the chart from m_points each time, with one category per point. CalcFooters must load
// m_points first.
void TfrmRepCashFlow::fillChart()
{
    QChart* chart = ChartView->chart();
    chart->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so it
    // has to be deleted here or each refill would leave two behind. axes() returns a list of its
    // own, which removal does not disturb.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    auto* in = new QBarSet(QStringLiteral("Приход"));
    auto* out = new QBarSet(QStringLiteral("Разход"));
    in->setColor(QColor(0x4C, 0xA0, 0x5A));
    out->setColor(QColor(0xD0, 0x5A, 0x4C));
    auto* end = new QLineSeries();
    end->setName(QStringLiteral("Каса в края на деня"));
    QStringList days;
    // Both limits start from 0, so the zero line stays within the axis even when every amount is
    // positive or every one negative.
    double lo = 0, hi = 0;
    int i = 0;
    for (const RepQueries::TDayFlowPoint& p : m_points) {
        *in << p.in;
        *out << p.out;
        // The line's x is the position of the point, not the day number, because bar categories
        // are placed at 0, 1, 2 and so on. For a period starting on the 5th, the first point has x
        // = 0 and stands over the label "5".
        end->append(i++, p.endCash);
        days << QString::number(p.day.day());
        lo = std::min({lo, p.in, p.out, p.endCash});
        hi = std::max({hi, p.in, p.out, p.endCash});
    }
    auto* bars = new QBarSeries();
    bars->append(in);
    bars->append(out);
    chart->addSeries(bars);
    chart->addSeries(end);
    auto* ax = new QBarCategoryAxis();
    ax->append(days);
    QFont small = ax->labelsFont();
    small.setPointSizeF(7);
    ax->setLabelsFont(small);   // a month's 31 day numbers fit under the bars
    auto* ay = new QValueAxis();
    // Leaves 5% of hi free at the top: a highest value of 2000 gives an axis up to 2100. When
    // there are no points or all amounts are zero, lo and hi are equal and the axis runs from 0 to
    // 1 instead of having no height.
    ay->setRange(lo, hi > lo ? hi * 1.05 : lo + 1);
    ay->setLabelFormat(QStringLiteral("%.0f"));
    ay->setTitleText(CurrencySymbol());
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    // Attaching works only after the series and the axes have been added to the chart. Bars and
    // line get the same pair of axes, so the closing cash is drawn on the scale of the daily
    // amounts.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(ax);
        s->attachAxis(ay);
    }
}

// The inherited parameters are set first, then the status filter that only this query has.
void TfrmRepCashFlow::SetReportParams()
{
    TfrmBaseGridReport::SetReportParams();
    qReport->setParam(QStringLiteral("STATE"), cbState->currentData().toInt());
}

void TfrmRepCashFlow::CalcFooters()
{
    double paid = 0, got = 0, interest = 0;
    if (!m_reader.Resolved()) m_reader.Resolve(*qReport);
    for (int i = 0; i < qReport->recordCount(); ++i) {
        const TCashRow r = m_reader.Read(qReport->rowAt(i));
        if (r.sign < 0) {
            paid += r.loan;
        } else {
            got += r.loan;
            interest += CashFlowRow(r).actual[0];
        }
    }
    const double balance = got - paid + interest;
    const QString client = QStringLiteral("CLIENT_DISPLAY"), loan = QStringLiteral("LOAN"),
                  act = QStringLiteral("ACTUAL_INTEREST"), cash = QStringLiteral("CASH");
    for (const QString& f : {loan, act, cash})
        for (int row = 0; row < 3; ++row) SetFooterText(row, f, QStringLiteral("-"));
    SetFooterText(0, client, QStringLiteral("Плащания"));
    SetFooterText(1, client, QStringLiteral("Вземания"));
    SetFooterText(2, client, QStringLiteral("Баланс"));
    // the loan footers in whole leva
    if (paid > 0) SetFooterText(0, loan, QString::asprintf("%.0f", paid));
    SetFooterText(0, cash, SumText(-paid));
    if (got > 0) SetFooterText(1, loan, QString::asprintf("%.0f", got));
    SetFooterText(1, act, SumText(interest, true));
    SetFooterText(1, cash, SumText(got + interest, true));
    SetFooterText(2, cash, SumText(balance));
    // the balance under each sum it is made of: the loans got less the loans paid, and the charges
    const double loans = got - paid;
    if (std::llround(loans) != 0) SetFooterText(2, loan, QString::asprintf("%.0f", loans));
    SetFooterText(2, act, SumText(interest));

    m_points = RepQueries::DailyFlow(*m_tdm, DateFrom(), DateTo());
    fillChart();
}

// Adds one appendix page with a callback that draws it. The callback runs when the page is
// painted, so the chart view must still exist then.
void TfrmRepCashFlow::AddPrintExtras(GridPrint::Extras& x)
{
    // the chart on a page of its own, as large as the page allows
    x.appendixPages = 1;
    // A local copy lets the callback hold the view's pointer without capturing the window.
    QChartView* view = ChartView;
    x.appendix = [view](QPainter& p, const QRect& area, int) {
        QChart* chart = view->chart();
        QRectF src;
        if (view->isVisible()) {
            src = view->viewport()->rect();
        } else {
            // a window never shown (an unattended run) lays its chart out on a size of its own
            chart->resize(QSizeF(1200, 700));
            if (chart->layout()) chart->layout()->activate();
            // Resizing may leave layout events waiting in the queue. They are delivered now, so
            // the position and size read on the next line are those of the finished layout.
            QCoreApplication::sendPostedEvents();
            src = QRectF(chart->pos(), chart->size());
        }
        QRectF target = area;
        // The lower limit of 1 keeps a source without height from causing a division by zero.
        const double ratio = src.width() / std::max(1.0, src.height());
        // Shrinks one side so the chart keeps its proportions. A 1200 x 700 chart has a ratio of
        // about 1.71; in a 1000 x 1000 area the width stays 1000 and the height becomes about 583.
        // The top left corner does not move.
        if (target.width() / target.height() > ratio) target.setWidth(target.height() * ratio);
        else target.setHeight(target.width() / ratio);
        // The two calls take different source coordinates: the view's own pixels when it is
        // visible, scene coordinates when only the chart was laid out. src was chosen above to
        // match.
        if (view->isVisible()) view->render(&p, target, src.toRect());
        else chart->scene()->render(&p, target, src);
    };
}

// ---------------------------------------------------------------------------
// One day, split into income and expense

namespace {
// The positions here are the indexes c[0] to c[7] used in build; both must change together.
const QStringList kDayCalc = {QStringLiteral("OPCODE_DISPLAY"),  QStringLiteral("INTEREST_TYPE_D"),
                              QStringLiteral("ACTUAL_TERM"),     QStringLiteral("ACTUAL_INTEREST"),
                              QStringLiteral("CASH"),            QStringLiteral("INTEREST_INCOME"),
                              QStringLiteral("LOAN_INCOME"),     QStringLiteral("OUTCOME")};
}

// The plain day report: no extra condition, so the rows of all workers are taken.
TfrmRepDayCashFlow::TfrmRepDayCashFlow(Tdm* dm, QWidget* parent) : TfrmBaseGridReport(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmRepDayCashFlow"));
    SettingsPrefix = QStringLiteral("REPDAYCASHFLOW");
    build(QString());
}

// For a derived window that narrows the rows. It sets neither the object name nor SettingsPrefix;
// the derived constructor does that.
TfrmRepDayCashFlow::TfrmRepDayCashFlow(Tdm* dm, QWidget* parent, const QString& extraCondition)
    : TfrmBaseGridReport(parent), m_tdm(dm)
{
    build(extraCondition);
}

// Shared by both constructors. extraCondition is either empty or an SQL fragment beginning with "
// and", and any parameter it names must be set by the derived window's SetReportParams.
void TfrmRepDayCashFlow::build(const QString& extraCondition)
{
    setWindowTitle(QStringLiteral("Обща Справка"));
    DM = m_tdm;
    QuickOnShow = -1;   // keeps the date entered
    qReport = m_tdm->NewDataSet(RepQueries::CashViewSelect(extraCondition), this);
    qReport->setCalcFields(kDayCalc, [this](const TDataSet& ds, const QVariantList& row, QVariantList& c) {
        if (!m_reader.Resolved()) m_reader.Resolve(ds);
        const TCashRow r = m_reader.Read(row);
        // DayFlowRow returns the general row figures in f.row and, beside them, the split into
        // interest income, loan income and expense.
        const TDayFlowFigures f = DayFlowRow(r);
        c[0] = FlowOperationText(r.opcode);
        c[1] = ReportTypeText(r.way[0], r.term);
        c[2] = f.row.actualTerm > 0 ? QVariant(f.row.actualTerm) : QVariant();
        c[3] = f.row.actual[0];
        c[4] = f.row.cash;
        // A zero amount becomes null, so a row has no figure in the columns that do not concern
        // it. The footers are unaffected, since a null value reads as 0.
        const auto money = [](double v) { return v != 0 ? QVariant(v) : QVariant(); };
        c[5] = money(f.interestIncome);
        c[6] = money(f.loanIncome);
        c[7] = money(f.outcome);
    });
    ReportWindows::ConvertCashViewRows(qReport);
    SetDataSet(qReport);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("OPCODE_DISPLAY"), QStringLiteral("Операция"), F::Text, 95);
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Състояние"), F::Text, 80);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("№"), F::Integer, 55);
    AddColumn(QStringLiteral("CONTRACT_DATE_D"), QStringLiteral("Дата на договора"), F::Date, 80, false);
    AddColumn(QStringLiteral("CONTRACT_DATE"), QStringLiteral("От дата"), F::Date, 80);
    AddColumn(QStringLiteral("CLIENT_DISPLAY"), QStringLiteral("Клиент|Име"), F::Text, 180);
    AddColumn(QStringLiteral("CLIENT_EGN"), QStringLiteral("Клиент|ЕГН"), F::Text, 95);
    AddColumn(QStringLiteral("INTEREST_INCOME"), QStringLiteral("Приход|Лихви/продажба"), F::Money, 90);
    AddColumn(QStringLiteral("LOAN_INCOME"), QStringLiteral("Приход|Главница"), F::Money, 90);
    AddColumn(QStringLiteral("OUTCOME"), QStringLiteral("Разход"), F::Money, 90);
    AddColumn(QStringLiteral("LOAN"), ReportWindows::WithSymbol(QStringLiteral("Заем")), F::Money, 80, false);
    AddColumn(QStringLiteral("INTEREST"), QStringLiteral("Лихва (%)"), F::Money, 60, false).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("Тип лихва"), F::Text, 90, false);
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Период (дни)|По договор"), F::Integer, 60, false);
    AddColumn(QStringLiteral("ACTUAL_TERM"), QStringLiteral("Период (дни)|Факт."), F::Integer, 50, false);
    AddColumn(QStringLiteral("ACTUAL_INTEREST"), QStringLiteral("Лихви (") + CurrencySymbol() + u')', F::Money, 80, false);
    AddColumn(QStringLiteral("CASH"), ReportWindows::WithSymbol(QStringLiteral("Каса")), F::Money, 80, false);
    AddPeriodBar(true, QStringLiteral("За дата"), QString(), false);
    SetFooterRowCount(3);
}

// Opening cash of the whole till for the day, or 0 when none is stored. The shift window defines
// its own version.
double TfrmRepDayCashFlow::StartCash()
{
    return AmountInShopCurrency(RepQueries::StoredStartCash(*m_tdm, D1()).value_or(0), D1());
}

// Closing cash is the opening cash plus both kinds of income minus the expense: 500 + 40 + 200 -
// 300 = 440. Expenses are summed as they stand in OUTCOME and subtracted only here.
void TfrmRepDayCashFlow::CalcFooters()
{
    const double start = StartCash();
    double inc = 0, loan = 0, out = 0;
    const int iInc = qReport->fieldIndex(QStringLiteral("INTEREST_INCOME")),
              iLoan = qReport->fieldIndex(QStringLiteral("LOAN_INCOME")), iOut = qReport->fieldIndex(QStringLiteral("OUTCOME"));
    for (int i = 0; i < qReport->recordCount(); ++i) {
        const QVariantList& r = qReport->rowAt(i);
        inc += r.value(iInc).toDouble();
        loan += r.value(iLoan).toDouble();
        out += r.value(iOut).toDouble();
    }
    const double end = start + inc + loan - out;
    const QString client = QStringLiteral("CLIENT_DISPLAY"), egn = QStringLiteral("CLIENT_EGN");
    SetFooterText(0, client, QStringLiteral("Начална Каса"));
    SetFooterText(1, client, QStringLiteral("Суми"));
    SetFooterText(2, client, QStringLiteral("Крайна каса"));
    // Fills twelve cells with dashes; five of them are overwritten below, so this has to come
    // first.
    for (int row = 0; row < 3; ++row)
        for (const char* f : {"CLIENT_EGN", "INTEREST_INCOME", "LOAN_INCOME", "OUTCOME"})
            SetFooterText(row, QLatin1String(f), QStringLiteral("-"));
    // The opening and closing cash stand in the CLIENT_EGN column only because it is next to the
    // captions; they have nothing to do with that field.
    SetFooterText(0, egn, SumText(start));
    SetFooterText(2, egn, SumText(end));
    SetFooterText(1, QStringLiteral("INTEREST_INCOME"), SumText(inc, true));
    SetFooterText(1, QStringLiteral("LOAN_INCOME"), SumText(loan, true));
    SetFooterText(1, QStringLiteral("OUTCOME"), SumText(out, true));
}

// Limits the day report to the contracts of one worker. The base constructor has already run
// build, so the filter row and the date box used below exist.
TfrmRepDayCashShift::TfrmRepDayCashShift(Tdm* dm, QWidget* parent)
    : TfrmRepDayCashFlow(dm, parent, QStringLiteral(" and c.USER_ID = :WORKER"))
{
    setObjectName(QStringLiteral("frmRepDayCashShift"));
    SettingsPrefix = QStringLiteral("REPDAYCASHSHIFT");
    // Goes in before the last two items of the filter row. The count is read again for the combo
    // box, which therefore lands right after the label: with 5 items the label takes index 3, the
    // count becomes 6 and the combo box takes index 4.
    FilterLayout->insertWidget(FilterLayout->count() - 2, new QLabel(QStringLiteral("и смяна"), FilterPanel));
    cbShift = new QComboBox(FilterPanel);
    cbShift->setObjectName(QStringLiteral("cbShift"));
    cbShift->setMinimumWidth(180);
    FilterLayout->insertWidget(FilterLayout->count() - 2, cbShift);
    // The list depends on the date, so each change of date refills it. The call after this one
    // fills it for the date already in the box.
    connect(dtFrom, &QDateEdit::dateChanged, this, [this] { Guarded([this] { FillShifts(); }); });
    Guarded([this] { FillShifts(); });
}

// Lists the shifts begun on the chosen day and leaves none selected, so changing the date also
// drops an earlier choice.
void TfrmRepDayCashShift::FillShifts()
{
    cbShift->clear();
    const QDate day = dtFrom->date();
    // Without a valid date the list stays empty and disabled, and SetReportParams then sends -1.
    if (!day.isValid()) {
        cbShift->setPlaceholderText(QStringLiteral("Изберете смяна"));
        cbShift->setEnabled(false);
        return;
    }
    // The range runs up to, but not including, the next midnight, so a shift begun at 23:30
    // belongs to this day. The left join keeps a shift whose worker is not found in WORKERS; its
    // name is then empty.
    const QList<QVariantList> rows = m_tdm->SelectRows(
        QStringLiteral("select s.WORKER_BEGINING, w.NAME from WORK_SHIFTS s left join WORKERS w on w.ID = s.WORKER_BEGINING"
                       " where s.SHIFT_TIME >= :D1 and s.SHIFT_TIME < :D2 order by s.SHIFT_TIME"),
        {{QStringLiteral("D1"), day}, {QStringLiteral("D2"), day.addDays(1)}});
    // The item shows the worker's name and carries the worker's ID, not an ID of the shift. A
    // worker who began two shifts that day appears twice with the same value.
    for (const QVariantList& r : rows) cbShift->addItem(r.value(1).toString(), r.value(0));
    cbShift->setPlaceholderText(QStringLiteral("Изберете смяна"));
    // Adding the first item selects it automatically. Resetting to -1 brings back the placeholder
    // and makes the operator choose.
    cbShift->setCurrentIndex(-1);
    cbShift->setEnabled(true);
}

// The inherited parameters come first, then the worker that the condition given to the base
// constructor requires.
void TfrmRepDayCashShift::SetReportParams()
{
    TfrmRepDayCashFlow::SetReportParams();
    // no chosen shift matches no contract
    qReport->setParam(QStringLiteral("WORKER"), cbShift->currentIndex() >= 0 ? cbShift->currentData().toInt() : -1);
}

// Opening cash is the ACTUAL_CASH of the chosen worker's first shift in the period, not the stored
// amount of the whole till. With no shift chosen it is 0 and no query is run; an empty result also
// reads as 0.
double TfrmRepDayCashShift::StartCash()
{
    if (cbShift->currentIndex() < 0) return 0;
    return AmountInShopCurrency(m_tdm
        ->SelectValue(QStringLiteral("select first 1 s.ACTUAL_CASH from WORK_SHIFTS s where s.WORKER_BEGINING = :W"
                                     " and s.SHIFT_TIME >= :D1 and s.SHIFT_TIME < :D2 order by s.SHIFT_TIME"),
                      {{QStringLiteral("W"), cbShift->currentData()},
                       {QStringLiteral("D1"), D1()},
                       {QStringLiteral("D2"), D2()}})
        .toDouble(), D1());
}

#include "RepGoods.h"
#include "AppGlobals.h"
#include "data/DM.h"
#include "money/ReportFigures.h"
#include "ReportQueries.h"
#include "ReportWindows.h"
#include "data/EuroViews.h"
#include "money/ChargeRules.h"
#include "db/DataSet.h"

#include <QSet>
#include <QToolButton>

using F = TDataSetModel::Format;

namespace {

// Each part is coalesced because in SQL joining text with a null gives null, so one missing name
// would blank the whole client. The separators stay, so a client without a middle name has two
// spaces between first and last name. A select that uses this must join CLIENTS under the alias
// cl.
const QString kClientName = QStringLiteral(
    "coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')");

// The goods with their contract's charge terms; the days from the contract's date to the taking over.
// A euro shop sees the goods that left before its change in euro too.
QString goodsSql(const QString& condition)
{
    using namespace RepQueries;
    const QString own = LevaContractIf(QStringLiteral("c"));
    const auto rate = [&own](const QString& n) {
        return InShopMoney(QStringLiteral("c.") + n, QStringLiteral("c.%1_TYPE in (4, 5) and %2").arg(n, own)) + QStringLiteral(" as ") + n;
    };
    const auto contract = [&own](const QString& n) { return InShopMoney(QStringLiteral("c.") + n, own) + QStringLiteral(" as ") + n; };
    const QString good = LevaGoodIf(QStringLiteral("g"));
    return QStringLiteral("select g.ID, g.CONTRACT_NO, g.FROM_CLIENT, g.DESCRIPTION, g.OWN_DATE, cr.ID as CREDIT_ID, ")
           + InShopMoney(QStringLiteral("g.MIN_SALE_PRICE"), good) + QStringLiteral(" as MIN_SALE_PRICE, coalesce(")
           + InShopMoney(QStringLiteral("g.ITEM_VALUE"), good) + QStringLiteral(", ")
           + InShopMoney(QStringLiteral("c.ACTIVE_AMOUNT"), own) + QStringLiteral(", ") + CreditGoodsValue(QStringLiteral("cr"))
           + QStringLiteral(") as LOAN, ")
           + InShopMoney(QStringLiteral("g.SOLD_PRICE"), LevaDayIf(QStringLiteral("g.SOLD_DATE")))
           + QStringLiteral(" as SOLD_PRICE, g.SOLD_DATE, g.SALE_DOC, g.REMARKS, c.CONTRACT_TERM, ")
           + rate(QStringLiteral("INTEREST")) + QStringLiteral(", c.INTEREST_TYPE, ") + contract(QStringLiteral("MIN_INTEREST"))
           + QStringLiteral(", ") + rate(QStringLiteral("INTEREST2")) + QStringLiteral(", c.INTEREST2_TYPE, ")
           + contract(QStringLiteral("MIN_INTEREST2")) + QStringLiteral(", ") + contract(QStringLiteral("OVERDUE_INTEREST"))
           + QStringLiteral(", g.OWN_DATE - c.CONTRACT_DATE as DAYS"
                            " from OBTAINED_GOODS g left join CONTRACTS c on c.ID = g.CONTRACT_ID"
                            // the goods of a defaulted credit stand for the money still lent on it
                            " left join CREDITS cr on c.ID is null and cr.ID = g.CONTRACT_ID where ")
           + condition + QStringLiteral(" and (:NO_BRANCH = 1 or g.BRANCH_ID = :THE_BRANCH) order by g.CONTRACT_NO");
}

// INTEREST_D and GAIN of a good; stock goods take the charge off their gain too.
void goodsCalc(const TDataSet& ds, const QVariantList& row, QVariantList& calc, bool stock)
{
    // Fields are found by name, so the order of the select may change, but its aliases must match
    // the names used here.
    auto v = [&](const char* f) { return row.value(ds.fieldIndex(QLatin1String(f))); };
    // For a good without a contract both values are null and become 0.
    const int days = v("DAYS").toInt(), term = v("CONTRACT_TERM").toInt();
    const double loan = v("LOAN").toDouble();
    // A missing charge type is passed as -1, because toInt would turn the null into 0 and make it
    // look like type 0.
    const double c1 = Charge(days, term, loan, v("INTEREST").toDouble(), v("INTEREST_TYPE").isNull() ? -1 : v("INTEREST_TYPE").toInt(),
                             v("MIN_INTEREST").toDouble());
    const double c2 = Charge(days, term, loan, v("INTEREST2").toDouble(),
                             v("INTEREST2_TYPE").isNull() ? -1 : v("INTEREST2_TYPE").toInt(), v("MIN_INTEREST2").toDouble());
    // The indexes follow the order of the names given to setCalcFields: 0 is INTEREST_D, 1 is
    // GAIN. The list must already hold both entries, as they are assigned and not appended.
    calc[0] = v("OVERDUE_INTEREST").toDouble() + c1 + c2;
    const double sold = v("SOLD_PRICE").toDouble();   // an empty price counts as 0
    // A good sold for 150 on a loan of 100 gains 50. A stock good has no price yet, so with the
    // same loan and a first charge of 10 it stands at 0 - 110 = -110; the second charge and the
    // overdue interest are not taken off.
    calc[1] = stock ? sold - (c1 + loan) : sold - loan;
}

} // namespace

// Leaves qReport created but without columns and not yet bound to the grid, so that a derived
// constructor can still add calculated fields or a conversion before it calls SetDataSet.
TfrmRepSimple::TfrmRepSimple(Tdm* dm, QWidget* parent, const QString& name, const QString& caption, const QString& sql)
    : TfrmBaseGridReport(parent), m_tdm(dm)
{
    setObjectName(name);
    setWindowTitle(caption);
    DM = dm;
    // Drops the three-letter "frm" and uses the rest in capitals: "frmRepGoods2" gives
    // "REPGOODS2". Renaming a window therefore changes its prefix too, and two windows with one
    // name would share it.
    SettingsPrefix = name.mid(3).toUpper();
    qReport = dm->NewDataSet(sql, this);
    resize(1000, 600);
}

void TfrmRepSimple::SumRow(const QString& captionField, const QStringList& fields, const QStringList& perCredit)
{
    m_sumCaptionField = captionField;
    m_sumFields = fields;
    m_perCredit = perCredit;
    SetFooterRowCount(1);
}

void TfrmRepSimple::CalcFooters()
{
    if (m_sumFields.isEmpty()) return;
    SetFooterText(0, m_sumCaptionField, QStringLiteral("ОБЩО:"));
    const int ci = qReport->fieldIndex(QStringLiteral("CREDIT_ID"));
    for (const QString& f : m_sumFields) {
        const int fi = qReport->fieldIndex(f);
        const bool once = ci >= 0 && m_perCredit.contains(f);
        QSet<int> counted;
        double s = 0;
        for (int i = 0; i < qReport->recordCount(); ++i) {
            const QVariantList row = qReport->rowAt(i);
            if (once && !row.value(ci).isNull()) {
                const int credit = row.value(ci).toInt();
                if (counted.contains(credit)) continue;
                counted.insert(credit);
            }
            s += row.value(fi).toDouble();
        }
        SetFooterText(0, f, SumText(s));
        SetFooterNegative(0, f, s < 0);
    }
}

// ---------------------------------------------------------------------------

TfrmRepGoods::TfrmRepGoods(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepGoods"), QStringLiteral("Продадени придобити стоки"),
                    goodsSql(QStringLiteral("g.SOLD_PRICE is not null and (g.SOLD_DATE is null or"
                                            " (g.SOLD_DATE >= :D1 and g.SOLD_DATE < :D2))")))
{
    // The select takes goods that have a price; those without a sale date are listed whatever the
    // period is. The period includes :D1 and excludes :D2: from 1 March to 1 April a sale on 31
    // March is in and one on 1 April is not. The false makes GAIN the price less the loan alone.
    qReport->setCalcFields({QStringLiteral("INTEREST_D"), QStringLiteral("GAIN")},
                           [](const TDataSet& ds, const QVariantList& row, QVariantList& c) { goodsCalc(ds, row, c, false); });
    SetDataSet(qReport);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Дог. №"), F::Integer, 60);
    AddColumn(QStringLiteral("FROM_CLIENT"), QStringLiteral("Клиент"), F::Text, 170);
    AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("Описание"), F::Text, 220);
    AddColumn(QStringLiteral("OWN_DATE"), QStringLiteral("Придобито Дата"), F::Date, 80);
    AddColumn(QStringLiteral("MIN_SALE_PRICE"), QStringLiteral("Търсена Цена"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("LOAN"), QStringLiteral("Вложени Средства"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("SOLD_PRICE"), QStringLiteral("Взета Цена"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("GAIN"), QStringLiteral("Продажна Печалба"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("INTEREST_D"), QStringLiteral("Натрупани Лихви"), F::Money, 90, false).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("SOLD_DATE"), QStringLiteral("Продадено Дата"), F::Date, 80);
    AddColumn(QStringLiteral("SALE_DOC"), QStringLiteral("Док. за продажба"), F::Text, 120);
    // The select is limited by :D1 and :D2, so this window needs the period bar; the reports whose
    // select has no period hide FilterPanel instead.
    AddPeriodBar();
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    // The caption takes the cell under the asked price, which is not summed itself.
    SumRow(QStringLiteral("MIN_SALE_PRICE"), {QStringLiteral("LOAN"), QStringLiteral("SOLD_PRICE"), QStringLiteral("GAIN")});
    actnColumns->setVisible(false);
    btnColumns->setEnabled(false);
}

TfrmRepGoods2::TfrmRepGoods2(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepGoods2"), QStringLiteral("Придобити стоки на Склад"),
                    // a scrapped good is no longer in the store
                    goodsSql(QStringLiteral("g.SOLD_PRICE is null and g.IS_SCRAPPED = 0")))
{
    qReport->setCalcFields({QStringLiteral("INTEREST_D"), QStringLiteral("GAIN")},
                           [](const TDataSet& ds, const QVariantList& row, QVariantList& c) { goodsCalc(ds, row, c, true); });
    SetDataSet(qReport);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Дог. №"), F::Integer, 60);
    AddColumn(QStringLiteral("FROM_CLIENT"), QStringLiteral("Клиент"), F::Text, 170);
    AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("Описание"), F::Text, 260);
    AddColumn(QStringLiteral("OWN_DATE"), QStringLiteral("Придобито"), F::Date, 80);
    AddColumn(QStringLiteral("LOAN"), QStringLiteral("Вложени Средства"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("INTEREST_D"), QStringLiteral("Натрупани Лихви"), F::Money, 90, false).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("MIN_SALE_PRICE"), QStringLiteral("Търсена Цена"), F::Money, 90).text = ReportWindows::MoneyThousands;
    QuickOnShow = -1;
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    SumRow(QStringLiteral("OWN_DATE"), {QStringLiteral("LOAN")}, {QStringLiteral("LOAN")});
    FilterPanel->hide();
    actnColumns->setVisible(false);
    btnColumns->setEnabled(false);
}

TfrmRepGoods3::TfrmRepGoods3(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepGoods3"), QStringLiteral("Стоки по активни договори"),
                    QStringLiteral("select c.ID, i.ID as ITEM_ID, c.CONTRACT_NO, c.CONTRACT_DATE, ") + kClientName
                        + QStringLiteral(" as FROM_CLIENT, coalesce(i.DESCRIPTION, c.ITEM_DESCRIPTION) as DESCRIPTION,"
                                         " coalesce(i.ITEM_VALUE, c.ACTIVE_AMOUNT) as LOAN, c.REMARKS, br.NAME as BRAND_NAME,"
                                         " c.CONTRACT_TERM, c.BRANCH_ID"
                                         " from CONTRACTS c left join CONTRACT_ITEMS i on i.CONTRACT_ID = c.ID"
                                         " left join CLIENTS cl on cl.ID = c.CLIENT_ID"
                                         " left join BRANDS br on br.ID = c.ITEM_BRAND"
                                         " where c.STATUS = 2 and (:NO_BRANCH = 1 or c.BRANCH_ID = :THE_BRANCH)"
                                         " order by c.CONTRACT_NO, i.ID"))
{
    // The left join to CONTRACT_ITEMS gives one row for each item, and a single row for a contract
    // without items, which then shows the contract's own description and active amount. A contract
    // with three items takes three rows, kept together by the order on CONTRACT_NO and i.ID.
    SetDataSet(qReport);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Договор|№"), F::Integer, 60);
    AddColumn(QStringLiteral("CONTRACT_DATE"), QStringLiteral("Договор|Дата"), F::Date, 80);
    AddColumn(QStringLiteral("FROM_CLIENT"), QStringLiteral("Клиент"), F::Text, 170);
    AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("Описание"), F::Text, 280);
    AddColumn(QStringLiteral("LOAN"), QStringLiteral("Вложени Средства"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("BRAND_NAME"), QStringLiteral("Марка"), F::Text, 90);
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Срок"), F::Integer, 50);
    AddColumn(QStringLiteral("BRANCH_ID"), QStringLiteral("Обект"), F::Integer, 50, false);
    QuickOnShow = -1;
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    // The total runs over item rows, so a contract with items of 100 and 50 adds 150 to it.
    SumRow(QStringLiteral("DESCRIPTION"), {QStringLiteral("LOAN")});
    FilterPanel->hide();
    actnColumns->setVisible(false);
    btnColumns->setEnabled(false);
}

TfrmRepUnpaid::TfrmRepUnpaid(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepUnpaid"), QStringLiteral("Просрочени заеми"),
                    QStringLiteral("select c.ID, c.CONTRACT_NO, c.CONTRACT_DATE, c.CONTRACT_TIME, ") + kClientName
                        + QStringLiteral(" as CLIENT_DISPLAY, c.ACTIVE_AMOUNT as LOAN, c.CONTRACT_TERM, c.INTEREST,"
                                         " c.INTEREST_TYPE, c.MIN_INTEREST, c.INTEREST2, c.INTEREST2_TYPE, c.MIN_INTEREST2,"
                                         " c.OVERDUE_INTEREST, cs.NAME as STATUS_DISPLAY, c.REMARKS, c.ITEM_DESCRIPTION"
                                         " from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID"
                                         " left join CONTRACT_STATUSES cs on cs.ID = c.STATUS"
                                         " where c.STATUS = 2 and c.CONTRACT_DATE + c.CONTRACT_TERM < :TODAY"
                                         " and (:NO_BRANCH = 1 or c.BRANCH_ID = :THE_BRANCH)"
                                         " order by c.CONTRACT_TIME"))
{
    // Gives the calculation below a valid day from the start; SetReportParams renews it.
    m_today = QDate::currentDate();
    // The lambda holds the window and not a copy of the date, so each calculation uses the m_today
    // that is current then.
    qReport->setCalcFields({QStringLiteral("ADDITIONAL_DAYS"), QStringLiteral("DAILY"), QStringLiteral("DAILY2"),
                            QStringLiteral("ACTUAL_INTEREST")},
                           [this](const TDataSet& ds, const QVariantList& row, QVariantList& c) {
                               auto v = [&](const char* f) { return row.value(ds.fieldIndex(QLatin1String(f))); };
                               // Keeps a missing charge type apart from type 0, as goodsCalc does.
                               auto way = [&](const char* f) { return v(f).isNull() ? -1 : v(f).toInt(); };
                               const int term = v("CONTRACT_TERM").toInt();
                               const double loan = v("LOAN").toDouble();
                               // Days past the term. A loan of 1 March for 30 days runs to 31
                               // March; on 1 April 31 days have passed, so extra is 31 - 30 = 1.
                               // The select uses a strict "less than" on the same dates, so a loan
                               // on its last day is not listed.
                               const int extra = int(v("CONTRACT_DATE").toDate().daysTo(m_today)) - term;
                               c[0] = extra;
                               // The charge for a single day. The minimum is passed as 0,
                               // otherwise it could hide the real daily amount.
                               c[1] = Charge(1, term, loan, v("INTEREST").toDouble(), way("INTEREST_TYPE"), 0);
                               c[2] = Charge(1, term, loan, v("INTEREST2").toDouble(), way("INTEREST2_TYPE"), 0);
                               // What is owed today: the overdue interest already recorded plus
                               // both charges over all days since the contract, with their
                               // minimums. In the example above term + extra is 30 + 1 = 31 days,
                               // not just the one late day.
                               c[3] = v("OVERDUE_INTEREST").toDouble()
                                      + Charge(term + extra, term, loan, v("INTEREST").toDouble(), way("INTEREST_TYPE"),
                                               v("MIN_INTEREST").toDouble())
                                      + Charge(term + extra, term, loan, v("INTEREST2").toDouble(), way("INTEREST2_TYPE"),
                                               v("MIN_INTEREST2").toDouble());
                           });
    SetDataSet(qReport);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("№"), F::Integer, 60);
    AddColumn(QStringLiteral("CONTRACT_DATE"), QStringLiteral("Дата"), F::Date, 80);
    AddColumn(QStringLiteral("CLIENT_DISPLAY"), QStringLiteral("Клиент"), F::Text, 180);
    AddColumn(QStringLiteral("LOAN"), ReportWindows::WithSymbol(QStringLiteral("Заем")), F::Money, 80);
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Период (дни)"), F::Integer, 60, false);
    AddColumn(QStringLiteral("INTEREST"), QStringLiteral("Лихва| %"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("DAILY"), QStringLiteral("Лихва| Дневна (") + CurrencySymbol() + u')', F::Money, 75).text =
        ReportWindows::Rate3;
    AddColumn(QStringLiteral("INTEREST2"), QStringLiteral("Такса|%"), F::Money, 55).text = ReportWindows::Rate3;
    AddColumn(QStringLiteral("DAILY2"), QStringLiteral("Такса|Дневна (") + CurrencySymbol() + u')', F::Money, 75).text =
        ReportWindows::Rate3;
    AddColumn(QStringLiteral("OVERDUE_INTEREST"), QStringLiteral("Остатъчни лихви и такси"), F::Money, 90);
    AddColumn(QStringLiteral("ADDITIONAL_DAYS"), QStringLiteral("Просрочени Дни"), F::Integer, 70);
    AddColumn(QStringLiteral("ACTUAL_INTEREST"), QStringLiteral("Лихви и такси (") + CurrencySymbol() + u')', F::Money, 90);
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Състояние"), F::Text, 80);
    QuickOnShow = -1;
    ShowStatusLine = false;
    AddCommentMemo(QStringLiteral("Бележки"), QStringLiteral("REMARKS"));
    AddCommentMemo(QStringLiteral("Описание на залога"), QStringLiteral("ITEM_DESCRIPTION"));
    FilterPanel->hide();
}

// Takes the day anew each time the parameters are set, so a window left open past midnight does
// not go on counting from the day it was created.
void TfrmRepUnpaid::SetReportParams()
{
    TfrmRepSimple::SetReportParams();
    // The same value goes into the select and into the lambda of the constructor. If they
    // differed, the rows chosen as overdue and their count of late days would not agree.
    m_today = QDate::currentDate();
    qReport->setParam(QStringLiteral("TODAY"), m_today);
}

TfrmRepExpenses::TfrmRepExpenses(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepExpenses"), QStringLiteral("Справка Разходи"),
                    QStringLiteral("select x.ID, w.NAME as WORKER_NAME, x.THE_DAY, x.THE_TIME, x.AMOUNT, x.NOTES"
                                   " from CASH x left join WORKERS w on w.ID = x.USER_ID"
                                   " where x.OPCODE = 2 and x.IS_EXPENSE = 1 and x.THE_DAY >= :D1 and x.THE_DAY < :D2"
                                   " and (:NO_BRANCH = 1 or x.BRANCH_ID = :THE_BRANCH) order by x.THE_DAY, x.ID"))
{
    // The select reads AMOUNT as it is stored, so the conversion is set up here by the day of each
    // row, unlike goodsSql, which has it in the SQL. It is done before the data set is bound to
    // the grid.
    EuroViews::ShowDayRowsInEuro(qReport, QStringLiteral("THE_DAY"), {QStringLiteral("AMOUNT")});
    SetDataSet(qReport);
    AddColumn(QStringLiteral("WORKER_NAME"), QStringLiteral("Оператор"), F::Text, 150);
    AddColumn(QStringLiteral("THE_DAY"), QStringLiteral("Дата"), F::Date, 80);
    AddColumn(QStringLiteral("THE_TIME"), QStringLiteral("Дата"), F::Text, 60).text = ReportWindows::TimeHnn;
    AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Сума"), F::Money, 90);
    AddColumn(QStringLiteral("NOTES"), QStringLiteral("Бележки"), F::Text, 320);
    // Serves the :D1 and :D2 of the select, where the day :D2 itself is again left out.
    AddPeriodBar();
    // CalcFooters adds up what the data set returns for AMOUNT, so the total follows the same
    // values as the rows.
    SumRow(QStringLiteral("THE_TIME"), {QStringLiteral("AMOUNT")});
    actnColumns->setVisible(false);
    btnColumns->setEnabled(false);
}

TfrmRepShifts::TfrmRepShifts(Tdm* dm, QWidget* parent)
    : TfrmRepSimple(dm, parent, QStringLiteral("frmRepShifts"), QStringLiteral("Справка Работни Смени"),
                    QStringLiteral("select s.ID, s.SHIFT_TIME, we.NAME as ENDING_NAME, wb.NAME as BEGINING_NAME,"
                                   " s.EXPECTED_CASH, s.ACTUAL_CASH, s.ACTUAL_CASH - s.EXPECTED_CASH as CASH_DIFF,"
                                   " s.REMARKS, s.BRANCH_ID"
                                   " from WORK_SHIFTS s left join WORKERS we on we.ID = s.WORKER_ENDING"
                                   " left join WORKERS wb on wb.ID = s.WORKER_BEGINING"
                                   " where s.SHIFT_TIME >= :D1 and s.SHIFT_TIME < :D2"
                                   " and (:NO_BRANCH = 1 or s.BRANCH_ID = :THE_BRANCH) order by s.SHIFT_TIME"))
{
    EuroViews::ShowDayRowsInEuro(qReport, QStringLiteral("SHIFT_TIME"),
                                   {QStringLiteral("EXPECTED_CASH"), QStringLiteral("ACTUAL_CASH"), QStringLiteral("CASH_DIFF")});
    SetDataSet(qReport);
    AddColumn(QStringLiteral("SHIFT_TIME"), QStringLiteral("Дата / Час"), F::DateTime, 130);
    AddColumn(QStringLiteral("ENDING_NAME"), QStringLiteral("Сдал"), F::Text, 140);
    AddColumn(QStringLiteral("BEGINING_NAME"), QStringLiteral("Приел"), F::Text, 140);
    AddColumn(QStringLiteral("EXPECTED_CASH"), QStringLiteral("Очаквана Каса"), F::Money, 100).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("ACTUAL_CASH"), QStringLiteral("Налична сума"), F::Money, 100).text = ReportWindows::MoneyThousands;
    // what the count found beyond (or short of) the books
    AddColumn(QStringLiteral("CASH_DIFF"), QStringLiteral("Разлика"), F::Money, 90).text = ReportWindows::MoneyThousands;
    AddColumn(QStringLiteral("REMARKS"), QStringLiteral("Бележки"), F::Text, 250);
    AddPeriodBar();
    ShowStatusLine = false;
}

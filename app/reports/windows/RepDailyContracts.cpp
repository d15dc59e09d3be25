#include "RepDailyContracts.h"
#include "AppGlobals.h"
#include "data/DM.h"
#include "money/ReportFigures.h"
#include "data/EuroViews.h"
#include "contracts/ContractRow.h"
#include "ReportWindows.h"
#include "db/DataSet.h"

#include <QDateEdit>

namespace {

// The order here is a contract with the callback in the constructor, which writes calc[0] to
// calc[13] by position. The four types sit at 5 to 8 and the four sums at 9 to 12, so a name added
// in the middle shifts what lands in the fields after it.
const QStringList kCalc = {QStringLiteral("CONTRACT_END_DISPLAY"), QStringLiteral("ACTUAL_TERM"),
                           QStringLiteral("LAST_PAID_DATE_D"),     QStringLiteral("LAST_PAID_LOAN_D"),
                           QStringLiteral("LAST_PAID_INTEREST_D"), QStringLiteral("INTEREST_TYPE_D"),
                           QStringLiteral("INTEREST2_TYPE_D"),     QStringLiteral("INTEREST3_TYPE_D"),
                           QStringLiteral("INTEREST4_TYPE_D"),     QStringLiteral("INTEREST_SUM"),
                           QStringLiteral("INTEREST2_SUM"),        QStringLiteral("INTEREST3_SUM"),
                           QStringLiteral("INTEREST4_SUM"),        QStringLiteral("OWN_SALE_PRICE")};

// The left joins keep a contract whose client, status or brand is not found. The name parts go
// through coalesce because in SQL a null joined with || makes the whole name null, so one missing
// middle name would blank it. DATE_ENDING prefers the stored end and otherwise adds the term: 1
// March with a term of 30 gives 31 March.
QString selectSql()
{
    QStringList cols;
    // The contract columns come from ContractRow so that the query and the row reader of the same
    // unit stay in step. The prefix is needed because the joined tables have columns of the same
    // name, such as ID.
    for (const char* c : ContractRow::Columns()) cols << QStringLiteral("c.") + QLatin1String(c);
    return QStringLiteral("select ") + cols.join(QStringLiteral(", "))
           + QStringLiteral(
               ", c.ITEM_DESCRIPTION, c.ITEM_SERNUM, c.STORAGE_INFO, c.REMARKS, c.TRANSFER_NOTES, c.CONTINUATION_NOTES,"
               " br.NAME as BRAND_NAME,"
               " coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')"
               " as CLIENT_NAME,"
               " coalesce(c.CONTRACT_END, c.CONTRACT_DATE + c.CONTRACT_TERM) as DATE_ENDING,"
               " cl.EGN as CLIENT_EGN, cl.CITY as CLIENT_CITY, cl.ADDRESS as CLIENT_ADDRESS,"
               " cl.PASS_NUMBER as CLIENT_PASS_NO, cl.PASS_ISSUER as CLIENT_PASS_ISSUER,"
               " cl.PASS_CITY as CLIENT_PASS_CITY, cl.PASS_DATE as CLIENT_PASS_DATE,"
               " cs.NAME as STATUS_DISPLAY"
               " from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID"
               " left join CONTRACT_STATUSES cs on cs.ID = c.STATUS"
               " left join BRANDS br on br.ID = c.ITEM_BRAND"
               " where c.CONTRACT_DATE = :D1 order by c.BRANCH_ID, c.CONTRACT_NO, c.ID");
}

} // namespace

TfrmRepDailyContracts::TfrmRepDailyContracts(Tdm* dm, QWidget* parent) : TfrmBaseGridReport(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmRepDailyContracts"));
    setWindowTitle(QStringLiteral("Дневен Регистър"));
    DM = dm;
    SettingsPrefix = QStringLiteral("REPDAILYCONTRACTS");
    QuickOnShow = -1;   // the date picked stays
    // the rule for defaulted contracts is read once, when the window is made
    m_dues.FIX_INCOMP_DATE_CALC = dm->ReadConfig(QStringLiteral("FIX_INCOMP_DATE_CALC"), QStringLiteral("0")) == u"1";
    // Needs a value before the first row is calculated, since the callback below compares
    // contracts with it.
    m_today = QDate::currentDate();

    qReport = dm->NewDataSet(selectSql(), this);
    // a euro shop sees the contracts of a day before its change in euro, the dues worked out on those
    EuroViews::ShowContractRowsInEuro(qReport);
    qReport->setCalcFields(kCalc, [this](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
        const TContract c = m_contractRows.Read(ds, row);
        // A fresh result for each row, so nothing worked out for the previous contract can show
        // through in this one.
        TContractDues d;
        ContractDues(c, m_today, m_dues, d);
        // Without charges the sums stay null and the cells empty, which keeps "nothing worked out"
        // apart from a real sum of 0.00.
        const auto money = [&d](double x) { return d.chargesSet ? QVariant(x) : QVariant(); };
        const auto date = [](const QDate& x) { return x.isValid() ? QVariant(x) : QVariant(); };
        calc[0] = date(d.CONTRACT_END_DISPLAY);
        calc[1] = d.ACTUAL_TERM ? QVariant(*d.ACTUAL_TERM) : QVariant();
        calc[2] = date(d.LAST_PAID_DATE_D);
        calc[3] = d.LAST_PAID_LOAN_D ? QVariant(*d.LAST_PAID_LOAN_D) : QVariant();
        calc[4] = d.LAST_PAID_INTEREST_D ? QVariant(*d.LAST_PAID_INTEREST_D) : QVariant();
        // Slot k goes to calc[5 + k], so k = 2 fills INTEREST3_TYPE_D. A contract without a term
        // passes 0 to the text function.
        for (int k = 0; k < 4; ++k)
            calc[5 + k] = RepFigures::ReportTypeText(d.SLOT_WAY[size_t(k)], c.CONTRACT_TERM.value_or(0));
        calc[9] = money(d.INTEREST_SUM);
        calc[10] = money(d.INTEREST2_SUM);
        calc[11] = money(d.INTEREST3_SUM);
        calc[12] = money(d.INTEREST4_SUM);
        calc[13] = money(d.OWN_SALE_PRICE);
    });
    SetDataSet(qReport);

    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("STATUS_DISPLAY"), QStringLiteral("Статус"), F::Text, 80);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Заложен билет №"), F::Integer, 70);
    AddColumn(QStringLiteral("CONTRACT_DATE"), QStringLiteral("Дата на сключване"), F::Date, 80);
    AddColumn(QStringLiteral("CONTRACT_TERM"), QStringLiteral("Срок"), F::Integer, 45);
    AddColumn(QStringLiteral("CONTRACT_END_DISPLAY"), QStringLiteral("Крайна Дата"), F::Date, 80);
    AddColumn(QStringLiteral("CLIENT_NAME"), QStringLiteral("Залогодател|Име"), F::Text, 180);
    AddColumn(QStringLiteral("CLIENT_EGN"), QStringLiteral("Залогодател|ЕГН"), F::Text, 95);
    AddColumn(QStringLiteral("LOAN"), ReportWindows::WithSymbol(QStringLiteral("Заем")), F::Money, 80);
    AddColumn(QStringLiteral("ACTIVE_AMOUNT"), QStringLiteral("Активна сума"), F::Money, 80);
    AddColumn(QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание на залога"), F::Text, 220);
    AddColumn(QStringLiteral("ITEM_SERNUM"), QStringLiteral("Сериен №"), F::Text, 90);
    AddColumn(QStringLiteral("STORAGE_INFO"), QStringLiteral("Съхранение"), F::Text, 100);
    // what the column chooser can add
    AddColumn(QStringLiteral("LAST_PAID_DATE_D"), QStringLiteral("Натрупани плащания|Дата на посл. плащане"), F::Date, 80, false);
    AddColumn(QStringLiteral("LAST_PAID_LOAN_D"), QStringLiteral("Натрупани плащания|По главница"), F::Money, 80, false);
    AddColumn(QStringLiteral("LAST_PAID_INTEREST_D"), QStringLiteral("Натрупани плащания|По лихви и такси"), F::Money, 80, false);
    const char* slotNames[] = {"Лихва", "Такса", "Так. управление", "Так. просрочие"};
    const char* rates[] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
    // Builds three columns per slot: rate, type and sum. The first slot has no number in its field
    // names, so k = 0 gives INTEREST_SUM while k = 1 gives INTEREST2_SUM. These names must match
    // kCalc letter for letter.
    for (int k = 0; k < 4; ++k) {
        const QString head = QStringLiteral("Лихви и Такси|") + QString::fromUtf8(slotNames[k]) + u'|';
        const QString n = k == 0 ? QString() : QString::number(k + 1);
        AddColumn(QLatin1String(rates[k]), head + QStringLiteral(" %"), F::Money, 55, false).text = ReportWindows::Rate3;
        AddColumn(QStringLiteral("INTEREST") + n + QStringLiteral("_TYPE_D"), head + QStringLiteral("тип"), F::Text, 80, false);
        AddColumn(QStringLiteral("INTEREST") + n + QStringLiteral("_SUM"), head + CurrencySymbol() + u'.', F::Money, 70, false);
    }
    AddColumn(QStringLiteral("OWN_SALE_PRICE"), QStringLiteral("Цена за придобиване"), F::Money, 80, false);
    AddColumn(QStringLiteral("REMARKS"), QStringLiteral("Бележки"), F::Text, 150, false);
    AddColumn(QStringLiteral("CLIENT_CITY"), QStringLiteral("Залогодател|Град"), F::Text, 90, false);
    AddColumn(QStringLiteral("CLIENT_PASS_ISSUER"), QStringLiteral("Залогодател|Издадена от"), F::Text, 90, false);
    AddColumn(QStringLiteral("CLIENT_PASS_CITY"), QStringLiteral("Залогодател|Град на издаване"), F::Text, 90, false);
    AddColumn(QStringLiteral("CURRENCY"), QStringLiteral("Валута"), F::Integer, 50, false);
    AddColumn(QStringLiteral("OWN_AFTER_DAYS"), QStringLiteral("Придобиване след (дни)"), F::Integer, 60, false);
    AddColumn(QStringLiteral("BRAND_NAME"), QStringLiteral("Марка"), F::Text, 90, false);
    AddColumn(QStringLiteral("TRANSFER_NOTES"), QStringLiteral("Бележки за прехвърляне"), F::Text, 120, false);
    AddColumn(QStringLiteral("CONTINUATION_NOTES"), QStringLiteral("Бележки за продължение"), F::Text, 120, false);

    AddPeriodBar(true, QStringLiteral("Дата:"), QString(), false);
}

void TfrmRepDailyContracts::SetReportParams()
{
    // The window can stay open past midnight, so the day is read again here, ahead of the base
    // call, and rows calculated from then on use the new date.
    m_today = QDate::currentDate();
    TfrmBaseGridReport::SetReportParams();
    ShowFilterCaption(FormatDate(DateFrom()));
}

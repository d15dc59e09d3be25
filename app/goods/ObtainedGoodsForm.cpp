#include "ObtainedGoodsForm.h"
#include "grid/RegisterParts.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "EditGoodsForm.h"
#include "money/GoodsFigures.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "data/BranchScope.h"
#include "data/EuroViews.h"
#include "data/ShopDetails.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ObtainedGoodsRegister {

// Scrapped is tested first, so an item both scrapped and sold is grey. Sold goods keep the plain
// background and unsold ones get a red tint. The legend in buildBottom repeats these blends and
// has to change together with them.
QColor RowColor(bool scrapped, bool sold, const QColor& window)
{
    if (scrapped) return BlendColor(window, QColor(128, 128, 128), 0.3);
    if (sold) return window;
    return BlendColor(window, QColor(255, 0, 0), 0.3);
}

// Adds a part for each valid date: 15.10.2024 to 20.11.2024 gives Stoki_15-10-2024_20-11-2024.xml,
// and two invalid dates give plain Stoki.xml.
QString ExportFileName(const QDate& from, const QDate& to)
{
    QString name = QStringLiteral("Stoki");
    for (const QDate& d : {from, to})
        if (d.isValid()) name += QString::asprintf("_%2d-%2d-%4d", d.day(), d.month(), d.year());
    return name + QStringLiteral(".xml");
}

} // namespace ObtainedGoodsRegister

// The step that shows the entry window, held in a static function object so that it can be
// swapped. InsertRecord and EditRecord both call it and expect it to return once the entry is
// finished, which the modal exec() ensures. They cancel whatever it leaves unposted.
std::function<void(TfrmObtainedGoods*, TDataSet*, bool)> TfrmObtainedGoods::OpenEntry =
    [](TfrmObtainedGoods* reg, TDataSet* ds, bool isNew) {
        TfrmEditGoods f(Tdm::instance(), reg);
        f.setWindowTitle(isNew ? QStringLiteral("Придобити стоки [вписване]") : QStringLiteral("Придобити стоки [редакция]"));
        f.OpenGoods(ds, reg->Vat());
        f.exec();
    };

namespace {
// the goods on stock are all of them; the sold ones those of the period when one is set
const QString kStockSumCaption = QStringLiteral("Всички заведени стоки на стойност:");
const QString kSoldSumCaption = QStringLiteral("Всички продадени стоки на стойност:");
const QString kSoldInPeriodCaption = QStringLiteral("Продадени в периода стоки на стойност:");
} // namespace

namespace {

// An empty condition means the tab filters nothing; the word always opens the filter description.
struct StateTab {
    const char* caption;
    const char* condition;
    const char* word;
};
// The tab index picks the row, so the order must match the tab bar. Sold is judged by the price
// alone, and the unsold tab leaves scrapped goods out, since they have a tab of their own.
const StateTab kStates[4] = {
    {"Всички", "", "всички"},
    {"Продадени", "og.SOLD_PRICE is not NULL", "продадени"},
    {"Непродадени", "(og.SOLD_PRICE is NULL)and(og.IS_SCRAPPED<>1)", "непродадени"},
    {"Брак", "(og.IS_SCRAPPED=1)", "бракувани"},
};
// The column is put into the SQL as text, because a column name cannot be bound as a parameter.
struct DateKind {
    const char* caption;
    const char* column;
    const char* text;
};
// In the order of the cbDateKind items. UpdateSums compares the column with og.SOLD_DATE by its
// text, so renaming it here means changing it there too.
const DateKind kDateKinds[3] = {
    {"завеждане", "og.OWN_DATE", " заведени в периода"},
    {"продажба", "og.SOLD_DATE", " продадени"},
    {"бракуване", "og.SCRAP_DATE", " бракувани"},
};

// Joins a multi-line text into one line for a grid cell. The pair \r\n has to be replaced first:
// "a\r\nb" becomes "a | b", whereas replacing the single characters first would leave two
// separators.
QString lineText(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    s.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    s.replace(QLatin1Char('\r'), QStringLiteral(" | "));
    return s;
}

// Positions in m_ix. The order must equal that of the names array in the calculation callback, and
// a new entry needs a place in both as well as in the size of m_ix.
enum Ix {
    iSOLD_PRICE, iMIN_SALE_PRICE, iITEM_VALUE, iLOAN, iITEM_STATUS, iREMARKS, iIS_SCRAPPED, iSOLD_DATE, iSCRAP_DATE,
    iLOAN_CURRENCY, iCREDIT_END, iCONTRACT_ID
};

} // namespace

TfrmObtainedGoods::TfrmObtainedGoods(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmObtainedGoods"));
    setWindowTitle(QStringLiteral("Регистър на извършените продажби"));
    BaseCaption = windowTitle();
    DM = dm;
    SettingsPrefix = QStringLiteral("OBTAINED_GOODS");
    CanFind = true;
    ShowPrintButton = true;
    CanFilter = false;
    ShowListsButton = false;
    ShowCommentsButton = false;
    InPlaceEditing = false;
    GridLayoutVersion = 2;   // the sale price is a display column

    Vat();
    m_obscure = dm->ReadConfig(QStringLiteral("OBSCURE_SALE_PRICE"), QStringLiteral("0")) == QLatin1String("1");

    // Goods of a defaulted credit name the credit in CONTRACT_ID (contracts and
    // credits draw their keys from one counter): the credit brings its date and
    // the money still lent on it when it defaulted.
    qObtainedGoods = dm->NewDataSet(QStringLiteral(
        "select og.ID, og.CONTRACT_ID, og.CONTRACT_NO, og.FROM_CLIENT_ID, og.FROM_CLIENT, og.DESCRIPTION, og.ITEM_STATUS, "
        "og.ITEM_ID, og.ITEM_VALUE, og.OWN_DATE, og.MIN_SALE_PRICE, og.SOLD_DATE, og.SOLD_PRICE, og.SALE_DOC, og.BUYER_ID, "
        "og.BUYER, og.BUYER_EGN, og.BUYER_CITY, og.BUYER_ADDRESS, og.BELEZHKA_NOMER, og.INVOICE_ID, og.VYRNATA_RAZLIKA, "
        "og.IS_SCRAPPED, og.SCRAP_DATE, og.BRAND_ID, og.CATEGORY_ID, og.REMARKS, og.BRANCH_ID, "
        "coalesce(c.ACTIVE_AMOUNT, case when cr.ID is not null then (select sum(L.LOAN_ACTIVE_AMOUNT) from CREDIT_LOANS L "
        "where L.CREDIT_ID = cr.ID) end) as LOAN, case when c.ID is not null then coalesce(c.CURRENCY, 1) end as LOAN_CURRENCY, cr.CONTRACT_END as CREDIT_END, "
        "coalesce(c.CONTRACT_DATE, cr.CREDIT_DATE) as CONTRACT_DATE, "
        "case when c.ID is not null then 'Договор' when cr.ID is not null then 'Кредит' end as SOURCE_D, "
        "cl.EGN as CLIENT_EGN, cl.ADDRESS as CLIENT_ADDRESS, cl.CITY as CLIENT_CITY, cl.PASS_NUMBER as CLIENT_PASS_NO, "
        "cl.PASS_ISSUER as CLIENT_PASS_ISSUER, cl.PASS_CITY as CLIENT_PASS_CITY, cl.PASS_DATE as CLIENT_PASS_DATE, "
        "bo.NAME as BRANCH_NAME "
        "from OBTAINED_GOODS og left join CONTRACTS c on og.CONTRACT_ID = c.ID "
        "left join CREDITS cr on c.ID is null and og.CONTRACT_ID = cr.ID "
        "left join CLIENTS cl on og.FROM_CLIENT_ID = cl.ID "
        // an imported good carries its branch's code
        "left join BRANCHES bo on bo.CODE_INT = og.BRANCH_ID "
        "where (1=1) order by og.OWN_DATE, og.ID"), this);
    qObtainedGoods->setObjectName(QStringLiteral("qObtainedGoods"));
    qObtainedGoods->setPaged(QStringLiteral("og.ID"));   // rows read a page at a time as they are shown
    qObtainedGoods->setInsertSQL(QStringLiteral(
        "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, DESCRIPTION, ITEM_STATUS, ITEM_ID, "
        "ITEM_VALUE, OWN_DATE, MIN_SALE_PRICE, SOLD_DATE, SOLD_PRICE, SALE_DOC, BUYER_ID, BUYER, BUYER_EGN, BUYER_CITY, "
        "BUYER_ADDRESS, BELEZHKA_NOMER, INVOICE_ID, VYRNATA_RAZLIKA, IS_SCRAPPED, SCRAP_DATE, BRAND_ID, CATEGORY_ID, REMARKS, "
        "BRANCH_ID) values (:ID, :CONTRACT_ID, :CONTRACT_NO, :FROM_CLIENT_ID, :FROM_CLIENT, :DESCRIPTION, :ITEM_STATUS, :ITEM_ID, "
        ":ITEM_VALUE, :OWN_DATE, :MIN_SALE_PRICE, :SOLD_DATE, :SOLD_PRICE, :SALE_DOC, :BUYER_ID, :BUYER, :BUYER_EGN, :BUYER_CITY, "
        ":BUYER_ADDRESS, :BELEZHKA_NOMER, :INVOICE_ID, :VYRNATA_RAZLIKA, :IS_SCRAPPED, :SCRAP_DATE, :BRAND_ID, :CATEGORY_ID, "
        ":REMARKS, :BRANCH_ID)"));
    qObtainedGoods->setModifySQL(QStringLiteral(
        "update OBTAINED_GOODS set CONTRACT_ID = :CONTRACT_ID, CONTRACT_NO = :CONTRACT_NO, FROM_CLIENT_ID = :FROM_CLIENT_ID, "
        "FROM_CLIENT = :FROM_CLIENT, DESCRIPTION = :DESCRIPTION, ITEM_STATUS = :ITEM_STATUS, ITEM_ID = :ITEM_ID, "
        "ITEM_VALUE = :ITEM_VALUE, OWN_DATE = :OWN_DATE, MIN_SALE_PRICE = :MIN_SALE_PRICE, SOLD_DATE = :SOLD_DATE, "
        "SOLD_PRICE = :SOLD_PRICE, SALE_DOC = :SALE_DOC, BUYER_ID = :BUYER_ID, BUYER = :BUYER, BUYER_EGN = :BUYER_EGN, "
        "BUYER_CITY = :BUYER_CITY, BUYER_ADDRESS = :BUYER_ADDRESS, BELEZHKA_NOMER = :BELEZHKA_NOMER, INVOICE_ID = :INVOICE_ID, "
        "VYRNATA_RAZLIKA = :VYRNATA_RAZLIKA, IS_SCRAPPED = :IS_SCRAPPED, SCRAP_DATE = :SCRAP_DATE, BRAND_ID = :BRAND_ID, "
        "CATEGORY_ID = :CATEGORY_ID, REMARKS = :REMARKS, BRANCH_ID = :BRANCH_ID where ID = :OLD_ID"));
    qObtainedGoods->setDeleteSQL(QStringLiteral("delete from OBTAINED_GOODS where ID = :OLD_ID"));
    qObtainedGoods->beforePost = [this](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), m_tdm->NextCounterValue(102));
    };
    // The dataset is written back by the entry window: the amounts of a shop
    // that went over to euro are converted into display columns only, each by
    // its own rule, and the sale figures are worked out on the converted ones.
    qObtainedGoods->setCalcFields(
        {QStringLiteral("LOAN_D"), QStringLiteral("DDS"), QStringLiteral("MIN_SALE_PRICE_D"), QStringLiteral("RAZLIKA_D"),
         QStringLiteral("RAZLIKA"), QStringLiteral("ITEM_STATUS_D"), QStringLiteral("REMARKS_D"), QStringLiteral("SOLD_PRICE_D")},
        [this](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
            if (!m_ixReady) {
                const char* names[] = {"SOLD_PRICE", "MIN_SALE_PRICE", "ITEM_VALUE", "LOAN", "ITEM_STATUS", "REMARKS",
                                       "IS_SCRAPPED", "SOLD_DATE", "SCRAP_DATE", "LOAN_CURRENCY", "CREDIT_END",
                                       "CONTRACT_ID"};
                for (size_t i = 0; i < m_ix.size(); ++i) m_ix[i] = ds.fieldIndex(QLatin1String(names[i]));
                m_ixReady = true;
            }
            const QVariant sold = row.value(m_ix[iSOLD_PRICE]);
            const QDate soldDate = row.value(m_ix[iSOLD_DATE]).toDate();
            const bool pricesInLeva = EuroViews::GoodsPricesInLeva(sold, soldDate, row.value(m_ix[iIS_SCRAPPED]),
                                                                   row.value(m_ix[iSCRAP_DATE]).toDate());
            const QVariant itemValue = row.value(m_ix[iITEM_VALUE]);
            if (!itemValue.isNull()) {
                calc[0] = EuroViews::Shown(itemValue, pricesInLeva);
            } else {
                // the money of the contract (its own currency) or of the credit
                // (leva when it closed before the change)
                const QVariant currency = row.value(m_ix[iLOAN_CURRENCY]);
                const QDate creditEnd = row.value(m_ix[iCREDIT_END]).toDate();
                const bool fromContract = !currency.isNull();
                const bool loanInLeva = fromContract ? EuroViews::ContractValuesInLeva(currency)
                                                     : EuroViews::DayInLeva(creditEnd);
                calc[0] = EuroViews::Shown(row.value(m_ix[iLOAN]), loanInLeva);
            }
            if (!sold.isNull()) {
                const double soldShown = EuroViews::Shown(sold, EuroViews::DayInLeva(soldDate)).toDouble();
                const double minShown = EuroViews::Shown(row.value(m_ix[iMIN_SALE_PRICE]), pricesInLeva).toDouble();
                const Goods::TSaleFigures f = Goods::SaleFigures(soldShown, minShown, m_vat, m_obscure);
                calc[1] = f.dds;
                calc[2] = f.minSalePriceD;
                calc[3] = f.razlikaD;
                calc[4] = f.razlika;
                calc[7] = soldShown;
            } else {
                calc[1] = calc[2] = calc[3] = calc[4] = calc[7] = QVariant();
            }
            const QString status = row.value(m_ix[iITEM_STATUS]).toString();
            calc[5] = status.isEmpty() ? QVariant() : QVariant(lineText(QString(status).replace(QString(42, QLatin1Char('-')), QStringLiteral(" "))));
            const QString remarks = row.value(m_ix[iREMARKS]).toString();
            calc[6] = remarks.isEmpty() ? QVariant() : QVariant(lineText(remarks));
        });
    SetQuery(qObtainedGoods);

    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("FROM_CLIENT"), QStringLiteral("Залогодател"), F::Text, 160);
    AddColumn(QStringLiteral("CONTRACT_NO"), QStringLiteral("Зал. билет №"), F::Integer, 60);
    AddColumn(QStringLiteral("SOURCE_D"), QStringLiteral("По"), F::Text, 60);
    AddColumn(QStringLiteral("OWN_DATE"), QStringLiteral("Дата на прид."), F::Date, 80);
    AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("Опис на вещи"), F::Text, 220);
    AddColumn(QStringLiteral("LOAN_D"), QStringLiteral("Вложена сума"), F::Money, 75);
    AddColumn(QStringLiteral("MIN_SALE_PRICE_D"), QStringLiteral("Търсена цена (размер на обезпечено задължение)"), F::Money, 90);
    AddColumn(QStringLiteral("SOLD_DATE"), QStringLiteral("Дата на продажба"), F::Date, 80);
    AddColumn(QStringLiteral("SOLD_PRICE_D"), QStringLiteral("Продажна цена"), F::Money, 75);
    AddColumn(QStringLiteral("SALE_DOC"), QStringLiteral("№ на протокол при подажба"), F::Text, 80);
    AddColumn(QStringLiteral("RAZLIKA_D"), QStringLiteral("Разлика (остатък след приспадане на обезп. задълж.)"), F::Money, 90);
    AddColumn(QStringLiteral("DDS"), QStringLiteral("ДДС"), F::Money, 60);
    AddColumn(QStringLiteral("BUYER"), QStringLiteral("Купувач|Име"), F::Text, 130);
    AddColumn(QStringLiteral("BUYER_EGN"), QStringLiteral("Купувач|ЕГН/ЛНЧ"), F::Text, 90);
    AddColumn(QStringLiteral("BUYER_CITY"), QStringLiteral("Купувач|Град"), F::Text, 90);
    AddColumn(QStringLiteral("BUYER_ADDRESS"), QStringLiteral("Купувач|Адрес"), F::Text, 130);
    AddColumn(QStringLiteral("REMARKS_D"), QStringLiteral("Бележки"), F::Text, 120, false);
    AddColumn(QStringLiteral("ITEM_STATUS_D"), QStringLiteral("Бележки по състоянието"), F::Text, 160);
    AddColumn(QStringLiteral("SCRAP_DATE"), QStringLiteral("Дата бракувано"), F::Date, 80);
    AddColumn(QStringLiteral("BRANCH_NAME"), QStringLiteral("Обект"), F::Text, 90, ShopDetails::IsHeadOffice(*dm));
    ServerSideSort = MarkSortableTitles = true;
    SetSortableFields({QStringLiteral("CONTRACT_NO"), QStringLiteral("OWN_DATE"), QStringLiteral("SOLD_DATE"), QStringLiteral("FROM_CLIENT")},
                      {QStringLiteral("og.CONTRACT_NO"), QStringLiteral("og.OWN_DATE"), QStringLiteral("og.SOLD_DATE"),
                       QStringLiteral("og.FROM_CLIENT")});
    SetRowColor([this](const TDataSet& ds, int row) {
        if (!m_ixReady) return QColor();
        const bool scrapped = ds.value(row, m_ix[iIS_SCRAPPED]).toInt() == 1;
        const bool sold = !ds.value(row, m_ix[iSOLD_DATE]).isNull() && !ds.value(row, m_ix[iSOLD_PRICE]).isNull();
        return ObtainedGoodsRegister::RowColor(scrapped, sold, palette().color(QPalette::Base));
    });

    const RegisterParts::TExportMenu exp = RegisterParts::MakeExportMenu(this, QStringLiteral("Goods"), 33, 34);
    btnExport = exp.button;
    actnExpCSV = exp.csv;
    actnExpXML = exp.xml;
    actnExpUpload = exp.upload;

    buildFilterPanel();
    buildBottom();
    connect(qObtainedGoods, &TDataSet::currentChanged, this, [this] { recordChanged(); });
    connect(qObtainedGoods, &TDataSet::reset, this, [this] { recordChanged(); });
    resize(1200, 640);
}

TfrmObtainedGoods::~TfrmObtainedGoods() = default;

// Shows the export button and places it each time the toolbar is laid out; the button itself is
// made once, in the constructor.
void TfrmObtainedGoods::BuildToolbar()
{
    TIBGridForm::BuildToolbar();
    btnExport->show();
    ToolbarLayout.Add(btnExport, 4);
}

void TfrmObtainedGoods::buildFilterPanel()
{
    auto* h = new QHBoxLayout(FilterPanel);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);
    h->addWidget(new QLabel(QStringLiteral("Филтър:"), FilterPanel));
    h->addWidget(new QLabel(QStringLiteral("Дата на "), FilterPanel));
    cbDateKind = new QComboBox(FilterPanel);
    cbDateKind->setObjectName(QStringLiteral("cbDateKind"));
    for (const DateKind& k : kDateKinds) cbDateKind->addItem(QString::fromUtf8(k.caption));
    h->addWidget(cbDateKind);
    auto dateEdit = [&](const char* caption, const char* name) {
        h->addWidget(new QLabel(QString::fromUtf8(caption), FilterPanel));
        auto* d = new QDateEdit(FilterPanel);
        d->setObjectName(QLatin1String(name));
        SetupDateBox(d);
        // the earliest date stands for "not set"
        d->setMinimumDate(QDate(1900, 1, 1));
        d->setSpecialValueText(QStringLiteral(" "));
        h->addWidget(d);
        return d;
    };
    dtFrom = dateEdit("от", "dtFrom");
    dtTo = dateEdit("до", "dtTo");
    AddQuickPeriodButtons(FilterPanel, h, [this](int which) { QuickPeriod(which); });
    h->addWidget(new QLabel(QStringLiteral("Клиент"), FilterPanel));
    cbClient = new QComboBox(FilterPanel);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->setEditable(true);
    cbClient->setInsertPolicy(QComboBox::NoInsert);
    cbClient->setMinimumWidth(180);
    cbClient->completer()->setFilterMode(Qt::MatchContains);
    cbClient->completer()->setCompletionMode(QCompleter::PopupCompletion);
    h->addWidget(cbClient);
    // a head office: its own goods, a branch's or all
    cbBranch = KeyedCombo::Make(BranchScope::Choices(*DM), FilterPanel);
    if (cbBranch) {
        h->addWidget(new QLabel(QStringLiteral("Обект"), FilterPanel));
        h->addWidget(cbBranch);
        connect(cbBranch, &QComboBox::currentIndexChanged, this, [this] {
            if (isVisible()) Guarded([this] { Refresh(); });
        });
    }
    auto* refresh = new QToolButton(FilterPanel);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    refresh->setDefaultAction(actnRefresh);
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    refresh->setAutoRaise(true);
    h->addWidget(refresh);
    h->addStretch(1);
    FilterPanel->show();
}

void TfrmObtainedGoods::fillClients()
{
    // the clients who left goods: every name the filter can find
    cbClient->clear();
    // The blank first item carries id 0 and means "any client"; SetClientFilter falls back to it
    // and PrepareQuery skips it.
    cbClient->addItem(QString(), 0);
    const auto rows = DM->SelectRows(QStringLiteral(
        "select cl.ID, trim(coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')) "
        "from CLIENTS cl where exists (select 1 from OBTAINED_GOODS og where og.FROM_CLIENT_ID = cl.ID) order by 2"));
    // An empty middle name leaves two spaces in the joined text; simplified() reduces them to one.
    for (const QVariantList& r : rows) cbClient->addItem(r.value(1).toString().simplified(), r.value(0));
}

// Selects a client in the list without reloading. The list must have been filled first, and an id
// that is not in it selects the blank entry, which removes the client condition.
void TfrmObtainedGoods::SetClientFilter(int clientId)
{
    const int i = cbClient->findData(clientId);
    cbClient->setCurrentIndex(i < 0 ? 0 : i);
}

void TfrmObtainedGoods::buildBottom()
{
    auto* tabs = new QWidget(this);
    auto* th = new QHBoxLayout(tabs);
    th->setContentsMargins(4, 0, 4, 0);
    QStringList captions;
    for (const StateTab& t : kStates) captions << QString::fromUtf8(t.caption);
    tcState = RegisterParts::MakeTabs(tabs, QStringLiteral("tcState"), captions, true);
    th->addWidget(tcState);
    th->addStretch(1);
    connect(tcState, &QTabBar::currentChanged, this, [this] {
        if (isVisible()) Guarded([this] { Refresh(); });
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
    h->addWidget(RegisterParts::MakeLegend(bottom, {QString(), 14, true,
                                                    {{"Продадени", w},
                                                     {"Непродадени", BlendColor(w, QColor(255, 0, 0), 0.3)},
                                                     {"Бракувани", BlendColor(w, QColor(128, 128, 128), 0.3)}}}));
    const RegisterParts::TSumsPanel sums =
        RegisterParts::MakeSums(bottom, QStringLiteral("pnlTotals"),
                                {{kStockSumCaption, QStringLiteral("lblStockSum"), {}},
                                 {kSoldSumCaption, QStringLiteral("lblSoldSum"), QStringLiteral("lblSoldCaption")}},
                                12);
    pnlTotals = sums.panel;
    lblSoldCaption = sums.captions[1];
    lblStockSum = sums.values[0];
    lblSoldSum = sums.values[1];
    h->addWidget(pnlTotals);
    pnlTotals->setVisible(m_tdm->ReadConfig(QStringLiteral("HIDDEN_CASH"), QStringLiteral("0")) != QLatin1String("1"));

    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->addWidget(tabs);
    lay->addWidget(bottom);
}

// The period starts as the whole current year, 1 January to 31 December, and each stored date
// replaces its own end. A value of -1, which is also what SaveSettings writes for an empty field,
// leaves the default in place.
void TfrmObtainedGoods::LoadSettings()
{
    TIBGridForm::LoadSettings();
    const QDate today = QDate::currentDate();
    QDate from(today.year(), 1, 1), to(today.year(), 12, 31);
    if (TXMLSettings* s = Settings()) {
        const qint64 f = s->ReadInteger(QStringLiteral("OGDateFrom"), -1);
        const qint64 t = s->ReadInteger(QStringLiteral("OGDateTo"), -1);
        if (f > 0) from = QDate::fromJulianDay(f);
        if (t > 0) to = QDate::fromJulianDay(t);
    }
    dtFrom->setDate(from);
    dtTo->setDate(to);
}

void TfrmObtainedGoods::SaveSettings()
{
    TIBGridForm::SaveSettings();
    if (TXMLSettings* s = Settings()) {
        // Dates are kept as Julian day numbers: 1 January 2000 is stored as 2451545. Such numbers
        // are positive for the dates the fields allow, so -1 is free to mean "not set".
        auto day = [this](QDateEdit* d) { return d->date() == d->minimumDate() ? -1 : int(d->date().toJulianDay()); };
        s->WriteInteger(QStringLiteral("OGDateFrom"), day(dtFrom));
        s->WriteInteger(QStringLiteral("OGDateTo"), day(dtTo));
    }
}

// Loads once, on the first showing that does not come from the window system. The clients are
// filled before the refresh because PrepareQuery reads the selected client. The flag drops first,
// so a failure is not repeated at every later showing.
void TfrmObtainedGoods::showEvent(QShowEvent* e)
{
    if (!e->spontaneous() && m_firstShow) {
        m_firstShow = false;
        Guarded([this] {
            fillClients();
            Refresh();
        });
    }
    TIBGridForm::showEvent(e);
}

// Sets the period and reloads: 1 is yesterday, 2 this week, 3 this month, others the given day
// alone. The period applies to whichever date kind is selected, so "yesterday" may mean acquired,
// sold or scrapped yesterday.
void TfrmObtainedGoods::QuickPeriod(int which, const QDate& today)
{
    std::pair<QDate, QDate> p{today, today};
    if (which == 1) p = {today.addDays(-1), today.addDays(-1)};
    else if (which == 2) p = Goods::ThisWeek(today);
    else if (which == 3) p = Goods::ThisMonth(today);
    dtFrom->setDate(p.first);
    dtTo->setDate(p.second);
    Refresh();
}

double TfrmObtainedGoods::Vat()
{
    double vat = 0;
    if (!ParseNumber(m_tdm->ReadConfig(QStringLiteral("VAT"), QStringLiteral("0")).trimmed(), &vat)) vat = 0;
    m_vat = vat;
    return m_vat;
}

void TfrmObtainedGoods::PrepareQuery()
{
    Vat();
    TFilterBuilder f;
    QStringList description;
    const StateTab& t = kStates[std::clamp(tcState->currentIndex(), 0, 3)];
    if (*t.condition) f.Add(QLatin1String(t.condition));
    QString desc = QString::fromUtf8(t.word);
    const DateKind& k = kDateKinds[std::clamp(cbDateKind->currentIndex(), 0, 2)];
    const QDate from = dtFrom->date() == dtFrom->minimumDate() ? QDate() : dtFrom->date();
    const QDate to = dtTo->date() == dtTo->minimumDate() ? QDate() : dtTo->date();
    if (from.isValid()) f.Add(QLatin1String(k.column) + QStringLiteral(" >= :DATE_FROM "), {{QStringLiteral("DATE_FROM"), from}});
    if (to.isValid()) f.Add(QLatin1String(k.column) + QStringLiteral(" <= :DATE_TO "), {{QStringLiteral("DATE_TO"), to}});
    if (from.isValid() || to.isValid()) {
        desc += QString::fromUtf8(k.text);
        if (from.isValid()) desc += QStringLiteral(" от дата ") + FormatDate(from);
        if (to.isValid()) desc += QStringLiteral(" до дата ") + FormatDate(to);
    }
    const int client = cbClient->currentIndex() > 0 ? cbClient->currentData().toInt() : 0;
    if (client > 0) {
        f.Add(QStringLiteral("og.FROM_CLIENT_ID = :CLIENT_ID"), {{QStringLiteral("CLIENT_ID"), client}});
        desc += QStringLiteral(" от клиент ") + cbClient->currentText();
    }
    const int scope = KeyedCombo::Chosen(cbBranch, BranchScope::kEvery);
    if (scope != BranchScope::kEvery) {
        f.Add(BranchScope::Condition(QStringLiteral("og.BRANCH_ID"), scope),
              scope == BranchScope::kOwn ? QList<std::pair<QString, QVariant>>{}
                                         : QList<std::pair<QString, QVariant>>{{QLatin1String(BranchScope::kParam), scope}});
        desc += QStringLiteral(", обект ") + cbBranch->currentText();
    }
    if (f.IsEmpty()) f.Add(QStringLiteral("1=1"));
    SetFilter(f.Condition(), desc);
    for (const auto& [name, value] : f.Params()) SetParam(name, value);
    TIBGridForm::PrepareQuery();
}

void TfrmObtainedGoods::RefreshData()
{
    TIBGridForm::RefreshData();
    recordChanged();
    // the totals read the whole table, not the rows shown: they follow a
    // moment after the rows, so the register shows its rows first
    m_sumsPending = true;
    // A delay of zero runs the work once control returns to the event loop. The flag is checked
    // again there: if several refreshes queue up, or StockSum() has already worked out the totals,
    // the later calls do nothing. Passing this as context drops the call if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_sumsPending) Guarded([this] { UpdateSums(); });
    });
}

// Returns the current total, working it out now if a refresh has left it pending, so callers need
// not wait for the event loop.
double TfrmObtainedGoods::StockSum()
{
    if (m_sumsPending) UpdateSums();
    return m_stockSum;
}

// Shares the pending flag with StockSum(); whichever is asked first computes both totals.
double TfrmObtainedGoods::SoldSum()
{
    if (m_sumsPending) UpdateSums();
    return m_soldSum;
}

QList<TfrmBaseGridForm::TSumLine> TfrmObtainedGoods::SumsUnderGrid()
{
    if (!pnlTotals->isVisibleTo(this)) return {};
    return {{kStockSumCaption, StockSum()}, {lblSoldCaption->text(), SoldSum()}};
}

void TfrmObtainedGoods::UpdateSums()
{
    m_sumsPending = false;
    // what the goods on stock stand in for: their own value, else the
    // principal of their contract; the goods of a credit share the money still
    // lent on it, counted once for the credit however many goods it left
    // each leva amount converted as the register shows it; a branch's credits
    // by the branch's own day of the change, as the credits register counts them
    m_stockSum = roundx(2, EuroViews::SumShown(
        *DM, QStringLiteral("select case when og.ITEM_VALUE is null then c.ACTIVE_AMOUNT else og.ITEM_VALUE end, "
                            "case when og.ITEM_VALUE is null then %1 else %2 end "
                            "from OBTAINED_GOODS og left join CONTRACTS c on c.ID = og.CONTRACT_ID "
                            "where og.SOLD_PRICE is null and og.IS_SCRAPPED = 0 "
                            "and (og.ITEM_VALUE is not null or c.ID is not null)")
                 .arg(EuroViews::ContractValuesInLevaSql(QStringLiteral("c")),
                      EuroViews::GoodsPricesInLevaSql(QStringLiteral("og"))))
                           + EuroViews::CreditGoodsOnStock(*DM));
    const DateKind& k = kDateKinds[std::clamp(cbDateKind->currentIndex(), 0, 2)];
    QString sql = QStringLiteral(
        "select og.SOLD_PRICE, %1 from OBTAINED_GOODS og "
        "where (exists (select 1 from CONTRACTS c where c.ID = og.CONTRACT_ID and c.STATUS = 4) "
        "or exists (select 1 from CREDITS cr where cr.ID = og.CONTRACT_ID and cr.STATUS = 4))")
        .arg(EuroViews::DayInLevaSql(QStringLiteral("og.SOLD_DATE")));
    SqlArgs args;
    if (QLatin1String(k.column) == QLatin1String("og.SOLD_DATE")) {
        if (dtFrom->date() != dtFrom->minimumDate()) {
            sql += QStringLiteral(" and og.SOLD_DATE >= :F");
            args.append({QStringLiteral("F"), dtFrom->date()});
        }
        if (dtTo->date() != dtTo->minimumDate()) {
            sql += QStringLiteral(" and og.SOLD_DATE <= :T");
            args.append({QStringLiteral("T"), dtTo->date()});
        }
    }
    m_soldSum = EuroViews::SumShown(*DM, sql, args);
    lblSoldCaption->setText(args.isEmpty() ? kSoldSumCaption : kSoldInPeriodCaption);
    lblStockSum->setText(QString::asprintf("%.2f", m_stockSum));
    lblSoldSum->setText(QString::asprintf("%.2f", m_soldSum));
}

// Handles a closed and an empty dataset alike. Otherwise the zero-based index is raised by one:
// index 0 of 40 rows reads as record 1 of 40.
void TfrmObtainedGoods::recordChanged()
{
    if (!qObtainedGoods->isOpen() || qObtainedGoods->isEmpty()) {
        lblRecord->setText(QStringLiteral(" Няма намерени записи."));
        return;
    }
    lblRecord->setText(QString::asprintf(" Запис № %d от общо %d", qObtainedGoods->currentIndex() + 1, qObtainedGoods->recordCount()));
}

void TfrmObtainedGoods::UpdateActions()
{
    TIBGridForm::UpdateActions();
}

// Appends a row, lets the entry function fill it and then reloads. A closed register is left
// alone, as there is nothing to append to.
void TfrmObtainedGoods::InsertRecord()
{
    if (!qObtainedGoods->isOpen()) return;
    qObtainedGoods->append();
    OpenEntry(this, qObtainedGoods, true);
    // An entry closed without saving leaves the dataset in insert state; cancelling discards the
    // unfinished row before the reload.
    if (qObtainedGoods->state() != TDataSet::State::Browse) qObtainedGoods->cancel();
    Guarded([this] {
        // Read after the entry, because a new item gets its key only when it is posted. After a
        // cancel this is the key of the row that is current again, and null, when there is none,
        // skips the search.
        const QVariant id = qObtainedGoods->field(QStringLiteral("ID"));
        Refresh();
        if (!id.isNull()) LocateRecord(qObtainedGoods, KeyFieldName, {id});
    });
}

void TfrmObtainedGoods::EditRecord()
{
    if (!qObtainedGoods->isOpen() || qObtainedGoods->isEmpty()) return;
    // Remembered before the entry, so the same item can be made current again once the rows have
    // been reloaded.
    const QVariant id = qObtainedGoods->field(QStringLiteral("ID"));
    qObtainedGoods->edit();
    OpenEntry(this, qObtainedGoods, false);
    if (qObtainedGoods->state() != TDataSet::State::Browse) qObtainedGoods->cancel();
    Guarded([&] {
        Refresh();
        LocateRecord(qObtainedGoods, KeyFieldName, {id});
    });
}

// Checks for a current row and for right 42 before the base form does the deletion. The totals are
// then worked out directly, since they come from their own queries and not from the rows on
// screen.
void TfrmObtainedGoods::DeleteRecord()
{
    if (!qObtainedGoods->isOpen() || qObtainedGoods->isEmpty()) return;
    if (!DM->CheckRight(42, false)) return;
    TIBGridForm::DeleteRecord();
    Guarded([this] { UpdateSums(); });
    recordChanged();
}

// Names the file after the period in the filter fields as they stand now; an empty field becomes
// an invalid date and leaves no part in the name.
QString TfrmObtainedGoods::ExportFileName(TDataSet*)
{
    const QDate from = dtFrom->date() == dtFrom->minimumDate() ? QDate() : dtFrom->date();
    const QDate to = dtTo->date() == dtTo->minimumDate() ? QDate() : dtTo->date();
    return ObtainedGoodsRegister::ExportFileName(from, to);
}

bool TfrmObtainedGoods::ExportInfo(TDataSet*, GridExport::NameValues& info)
{
    info.append({QStringLiteral("date"), FormatDateTime(QDateTime::currentDateTime())});
    if (dtFrom->date() != dtFrom->minimumDate()) info.append({QStringLiteral("start_period"), FormatDate(dtFrom->date())});
    if (dtTo->date() != dtTo->minimumDate()) info.append({QStringLiteral("end_period"), FormatDate(dtTo->date())});
    return true;
}

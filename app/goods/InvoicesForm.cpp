#include "InvoicesForm.h"
#include "grid/RegisterParts.h"
#include "AppGlobals.h"
#include "ui/DateBox.h"

#include "CallParams.h"
#include "data/DM.h"
#include "money/GoodsFigures.h"
#include "InvoiceForm.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Stands for "no date" in both period fields. It is also their minimum date, so the same value
// drives the blank display and the test in PrepareQuery.
const QDate kNoDate(1900, 1, 1);
// A negative value means the tab adds no condition; the others are compared with IS_WAITING. The
// description starts the filter text in the caption.
struct StateTab {
    const char* caption;
    int value;
    const char* description;
};
// The tabs are added in this order and PrepareQuery uses the tab index to look up the row, so
// order and size must match the tab bar.
const StateTab kStates[4] = {{"Всички", -1, ""}, {"Издадени", 0, "Издадени "}, {"Чакащи", 1, "Чакащи "}, {"Анулирани", 2, "Анулирани "}};
} // namespace

TfrmInvoices::TfrmInvoices(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmInvoices"));
    setWindowTitle(QStringLiteral("Фактури"));
    BaseCaption = QStringLiteral("Фактури");
    DM = dm;
    SettingsPrefix = QStringLiteral("INVOICES");
    CanEdit = CanInsert = CanFilter = ShowPrintButton = true;
    ShowListsButton = CanFind = false;
    ShowCommentsButton = true;
    InPlaceEditing = false;
    GridLayoutVersion = 1;

    qInvoices = dm->NewDataSet(QStringLiteral("select * from INVOICES where (1=1) order by NUMBER"), this);
    qInvoices->setObjectName(QStringLiteral("qInvoices"));
    qInvoices->setPaged(QStringLiteral("ID"));   // rows read a page at a time as they are shown
    const QStringList cols = {"NUMBER", "INVOICE_NUMBER", "IDATE", "SELL_DATE", "PLACE", "INVOICE_CREATOR", "CLIENT_ID", "COMPANY",
                              "CITY", "ADDRESS", "DANNUM", "BULSTAT", "MOL", "RECIEVER", "LKNO", "MVR", "PUBLISHED", "NOTES",
                              "BANK", "CODE", "ACCOUNT", "IS_WAITING", "WITH_BANKS", "NOTIFICATION", "NOTIF_TYPE", "NONCHARGE_VAT",
                              "REQUESTED_VAT", "NOVO_SREDSTVO", "INVNOTIF_DATE", "LA_DATE", "LA_NUMBER", "SECOND_VAT",
                              "DIST_SELLING_EIK", "DIST_SELLING_VAT", "DIST_SELLING_CASHSIZE", "RV_DETAILS", "NV_DETAILS"};
    QStringList sets, params;
    for (const QString& c : cols) {
        sets << c + QStringLiteral(" = :") + c;
        params << QStringLiteral(":") + c;
    }
    qInvoices->setInsertSQL(QStringLiteral("insert into INVOICES (ID, %1) values (:ID, %2)").arg(cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    qInvoices->setModifySQL(QStringLiteral("update INVOICES set %1 where ID = :OLD_ID").arg(sets.join(QStringLiteral(", "))));
    qInvoices->setDeleteSQL(QStringLiteral("delete from INVOICES where ID = :OLD_ID"));
    qInvoices->setRefreshSQL(QStringLiteral("select * from INVOICES where ID = :ID"));
    qInvoices->setCalcFields({QStringLiteral("NUMBER_D"), QStringLiteral("NOTIF_TYPE_D")},
                             [](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
                                 const QVariant n = row.value(ds.fieldIndex(QStringLiteral("NUMBER")));
                                 calc[0] = n.isNull() ? QVariant() : QVariant(Goods::PadNumber10(n.toString()));
                                 const QVariant t = row.value(ds.fieldIndex(QStringLiteral("NOTIF_TYPE")));
                                 calc[1] = t.isNull() ? QVariant() : t.toInt() == 0 ? QVariant(QStringLiteral("Кредитно"))
                                                        : t.toInt() == 1             ? QVariant(QStringLiteral("Дебитно"))
                                                                                     : QVariant();
                             });
    SetQuery(qInvoices);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("NUMBER_D"), QStringLiteral("№"), F::Text, 90);
    AddColumn(QStringLiteral("IDATE"), QStringLiteral("От дата"), F::Date, 80);
    AddColumn(QStringLiteral("PLACE"), QStringLiteral("Място"), F::Text, 100);
    AddColumn(QStringLiteral("COMPANY"), QStringLiteral("Клиент"), F::Text, 200);
    AddColumn(QStringLiteral("DANNUM"), QStringLiteral("ИН/ЕГН"), F::Text, 100);
    AddColumn(QStringLiteral("BULSTAT"), QStringLiteral("ИН по ЗДДС"), F::Text, 100);
    AddColumn(QStringLiteral("BANK"), QStringLiteral("Банка"), F::Text, 120);
    AddColumn(QStringLiteral("NOTIF_TYPE_D"), QStringLiteral("Известие"), F::Text, 80);
    // what the invoice comes to, as its window and print show it (the lines at its VAT rate)
    TGridColumn& total = AddColumn(QStringLiteral("ID"), QStringLiteral("Обща сума"), F::Money, 90);
    total.alignment = Qt::AlignRight;
    total.text = [this](const QVariant& id) {
        const auto it = m_totals.constFind(id.toInt());
        return it == m_totals.cend() ? QString() : FormatMoney(*it);
    };
    SetRowFontColor([](const TDataSet& ds, int row) {
        const int s = ds.value(row, ds.fieldIndex(QStringLiteral("IS_WAITING"))).toInt();
        return s == 1 ? QColor(Qt::blue) : s == 2 ? QColor(Qt::red) : QColor();
    });

    // filter panel
    auto* h = new QHBoxLayout(FilterPanel);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(QStringLiteral("Филтър:"), FilterPanel));
    auto date = [&](const char* caption, const char* name) {
        h->addWidget(new QLabel(QString::fromUtf8(caption), FilterPanel));
        auto* d = new QDateEdit(FilterPanel);
        d->setObjectName(QLatin1String(name));
        SetupDateBox(d);
        d->setMinimumDate(kNoDate);
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDate(kNoDate);
        h->addWidget(d);
        return d;
    };
    dtFrom = date("От дата", "dtFrom");
    dtTo = date("До дата", "dtTo");
    h->addWidget(new QLabel(QStringLiteral("Клиент"), FilterPanel));
    eClient = new QLineEdit(FilterPanel);
    eClient->setObjectName(QStringLiteral("eClient"));
    eClient->setFixedWidth(150);
    h->addWidget(eClient);
    h->addWidget(new QLabel(QStringLiteral("ИН/ЕГН"), FilterPanel));
    eEGN = new QLineEdit(FilterPanel);
    eEGN->setObjectName(QStringLiteral("eEGN"));
    eEGN->setFixedWidth(100);
    h->addWidget(eEGN);
    auto* refresh = new QToolButton(FilterPanel);
    refresh->setDefaultAction(actnRefresh);
    refresh->setAutoRaise(true);
    h->addWidget(refresh);
    AddQuickPeriodButtons(FilterPanel, h, [this](int which) { QuickPeriod(which); });
    h->addStretch(1);
    FilterPanel->show();

    // quick search
    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* sh = new QHBoxLayout(pnlSearch);
    sh->setContentsMargins(4, 2, 4, 2);
    sh->addWidget(new QLabel(QStringLiteral("Търсене:"), pnlSearch));
    cbSearchField = new QComboBox(pnlSearch);
    cbSearchField->setObjectName(QStringLiteral("cbSearchField"));
    cbSearchField->addItems({QStringLiteral("Номер"), QStringLiteral("Клиент"), QStringLiteral("ИН/ЕГН")});
    cbSearchField->setCurrentIndex(-1);
    sh->addWidget(cbSearchField);
    eSearch = new QLineEdit(pnlSearch);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setPlaceholderText(QStringLiteral("Стойност"));
    eSearch->setToolTip(QStringLiteral("Въведете стойност за търсене"));
    sh->addWidget(eSearch);
    btnSearch = new QPushButton(QStringLiteral("Търсене"), pnlSearch);
    btnSearch->setToolTip(QStringLiteral("Текущо търсене"));
    btnSearchNext = new QPushButton(QStringLiteral("Следващ"), pnlSearch);
    btnSearchNext->setToolTip(QStringLiteral("Търси следващ"));
    btnSearchNext->setEnabled(false);
    sh->addWidget(btnSearch);
    sh->addWidget(btnSearchNext);
    sh->addStretch(1);
    pnlSearch->hide();
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, pnlSearch);
    connect(btnSearch, &QPushButton::clicked, this, [this] { QuickSearch(false); });
    connect(btnSearchNext, &QPushButton::clicked, this, [this] { QuickSearch(true); });
    auto disarm = [this] {
        m_searchArmed = false;
        btnSearchNext->setEnabled(false);
    };
    connect(eSearch, &QLineEdit::textEdited, this, disarm);
    connect(cbSearchField, &QComboBox::currentIndexChanged, this, disarm);
    actnQuickSearch = new QAction(QStringLiteral("Търсене"), this);
    actnQuickSearch->setToolTip(QStringLiteral("Панел за търсене"));
    actnQuickSearch->setCheckable(true);
    connect(actnQuickSearch, &QAction::toggled, pnlSearch, &QWidget::setVisible);

    // comments, tabs and status line
    auto* cv = new QVBoxLayout(CommentsPanel);
    cv->setContentsMargins(4, 2, 4, 2);
    cv->addWidget(new QLabel(QStringLiteral(" Бележки"), CommentsPanel));
    auto* notes = new QPlainTextEdit(CommentsPanel);
    notes->setObjectName(QStringLiteral("mNotes"));
    notes->setReadOnly(true);
    cv->addWidget(notes);
    connect(qInvoices, &TDataSet::currentChanged, this, [this, notes] {
        notes->setPlainText(qInvoices->isEmpty() ? QString() : qInvoices->field(QStringLiteral("NOTES")).toString());
        recordChanged();
    });
    connect(qInvoices, &TDataSet::reset, this, [this] {
        updateTotals();
        recordChanged();
    });
    auto* tabs = new QWidget(this);
    auto* th = new QHBoxLayout(tabs);
    th->setContentsMargins(4, 0, 4, 0);
    QStringList captions;
    for (const StateTab& t : kStates) captions << QString::fromUtf8(t.caption);
    tcState = RegisterParts::MakeTabs(tabs, QStringLiteral("tcState"), captions, true, true);
    th->addWidget(tcState);
    th->addStretch(1);
    th->addWidget(RegisterParts::MakeLegend(tabs, {QString(), 14, true, {{"Чакащи", QColor(Qt::blue)}, {"Анулирани", QColor(Qt::red)}}}));
    lblRecord = new QLabel(tabs);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    th->addSpacing(12);
    th->addWidget(lblRecord);
    static_cast<QVBoxLayout*>(layout())->addWidget(tabs);
    connect(tcState, &QTabBar::currentChanged, this, [this] { if (isVisible()) Guarded([this] { Refresh(); }); });
    resize(1000, 600);
}

// The button is created on the first call and reused afterwards, so rebuilding the toolbar makes
// no duplicates.
void TfrmInvoices::BuildToolbar()
{
    TIBGridForm::BuildToolbar();
    if (!m_btnQuickSearch) m_btnQuickSearch = NewToolButton(actnQuickSearch, QStringLiteral("btnQuickSearch"));
    ToolbarLayout.Add(m_btnQuickSearch, 1);
}

void TfrmInvoices::ProcessCallParams()
{
    // "NEW" from the main window or the goods window needs the register open first
    if (!qInvoices->isOpen()) Guarded([this] { Refresh(); });
    TIBGridForm::ProcessCallParams();
}

// Checking the action also shows the panel through its toggled signal. Without a settings store
// the panel stays as it is.
void TfrmInvoices::LoadSettings()
{
    TIBGridForm::LoadSettings();
    if (Settings()) actnQuickSearch->setChecked(Settings()->ReadBool(QStringLiteral("ShowQuickSearch"), false));
}

void TfrmInvoices::SaveSettings()
{
    TIBGridForm::SaveSettings();
    if (Settings()) Settings()->WriteBool(QStringLiteral("ShowQuickSearch"), actnQuickSearch->isChecked());
}

// Loads the rows on the first showing only. Spontaneous events come from the window system, for
// instance on restoring a minimised window, and must not reload. The flag drops before the load,
// so a failed load is not repeated at the next showing.
void TfrmInvoices::showEvent(QShowEvent* e)
{
    if (!e->spontaneous() && m_first) {
        m_first = false;
        Guarded([this] { Refresh(); });
    }
    TIBGridForm::showEvent(e);
}

void TfrmInvoices::recordChanged()
{
    // The index counts from zero, so the first of 12 rows reads as record 1 of 12.
    if (!qInvoices->isOpen() || qInvoices->isEmpty()) lblRecord->setText(QStringLiteral(" Няма намерени записи."));
    else lblRecord->setText(QString::asprintf(" Запис № %d от общо %d", qInvoices->currentIndex() + 1, qInvoices->recordCount()));
}

// Fills both dates and reloads: 1 is yesterday, 2 this week, 3 this month, and other values leave
// the single day passed in. With today at 15.03.2024, which = 1 sets both fields to 14.03.2024.
// Setting the dates starts no query of its own, so one Refresh at the end is enough.
void TfrmInvoices::QuickPeriod(int which, const QDate& today)
{
    std::pair<QDate, QDate> p{today, today};
    if (which == 1) p = {today.addDays(-1), today.addDays(-1)};
    else if (which == 2) p = Goods::ThisWeek(today);
    else if (which == 3) p = Goods::ThisMonth(today);
    dtFrom->setDate(p.first);
    dtTo->setDate(p.second);
    Refresh();
}

void TfrmInvoices::PrepareQuery()
{
    TFilterBuilder f;
    QString desc;
    const StateTab& t = kStates[std::clamp(tcState->currentIndex(), 0, 3)];
    if (t.value >= 0) {
        f.Add(QStringLiteral("coalesce(IS_WAITING, 0) = :STATE"), {{QStringLiteral("STATE"), t.value}});
        desc += QString::fromUtf8(t.description);
    }
    if (dtFrom->date() != kNoDate) {
        f.Add(QStringLiteral("IDATE >= :DFROM"), {{QStringLiteral("DFROM"), dtFrom->date()}});
        desc += QStringLiteral(" от дата ") + FormatDate(dtFrom->date());
    }
    if (dtTo->date() != kNoDate) {
        f.Add(QStringLiteral("IDATE <= :DTO"), {{QStringLiteral("DTO"), dtTo->date()}});
        desc += QStringLiteral(" до дата ") + FormatDate(dtTo->date());
    }
    if (!eClient->text().isEmpty()) {
        f.Add(QStringLiteral("COMPANY = :COMPANY"), {{QStringLiteral("COMPANY"), eClient->text()}});
        desc += QStringLiteral(" за клиент ") + eClient->text();
    }
    if (!eEGN->text().isEmpty()) {
        f.Add(QStringLiteral("DANNUM = :DANNUM"), {{QStringLiteral("DANNUM"), eEGN->text()}});
        desc += QStringLiteral(" с ИН/ЕГН ") + eEGN->text();
    }
    if (f.IsEmpty()) {
        SetWhereClause(QStringLiteral("where (1=1)"));
        TIBGridForm::RemoveFilter();
        if (!desc.trimmed().isEmpty()) setWindowTitle(BaseCaption + QStringLiteral(" [") + desc.trimmed() + QStringLiteral("]"));
    } else {
        SetFilter(f.Condition(), desc.trimmed());
        for (const auto& [name, value] : f.Params()) SetParam(name, value);
    }
    TIBGridForm::PrepareQuery();
}

void TfrmInvoices::updateTotals()
{
    m_totals.clear();
    if (!DM || !DM->Connected()) return;
    // the lines and the goods' gross of every invoice in two reads, then each invoice's sums
    QHash<int, std::vector<Goods::TInvoiceLine>> lines;
    for (const QVariantList& r : DM->SelectRows(QStringLiteral(
             "select INVOICE_ID, DETAIL_QTY, DETAIL_PRICE from INVOICE_DETAILS order by INVOICE_ID, ROWNUM")))
        lines[r.value(0).toInt()].push_back(Goods::TInvoiceLine{r.value(1).toDouble(), r.value(2).toDouble()});
    QHash<int, double> gross;
    for (const QVariantList& r : DM->SelectRows(QStringLiteral(
             "select INVOICE_ID, sum(SOLD_PRICE) from OBTAINED_GOODS where INVOICE_ID is not null group by INVOICE_ID")))
        if (!r.value(1).isNull()) gross.insert(r.value(0).toInt(), r.value(1).toDouble());
    const QString configRate = DM->ReadConfig(QStringLiteral("VAT"), QString()).trimmed();
    const int fId = qInvoices->fieldIndex(QStringLiteral("ID"));
    const int fRate = qInvoices->fieldIndex(QStringLiteral("SECOND_VAT"));
    for (int row = 0, n = qInvoices->recordCount(); row < n; ++row) {
        const int id = qInvoices->value(row, fId).toInt();
        const QString own = qInvoices->value(row, fRate).toString().trimmed();
        double rate = 0;
        ParseNumber(own.isEmpty() ? configRate : own, &rate);
        const std::vector<Goods::TInvoiceLine>& ls = lines[id];
        m_totals.insert(id, Goods::KeptInvoiceSums(ls, rate, gross.value(id, -1)).total);
    }
}

void TfrmInvoices::RefreshData()
{
    TIBGridForm::RefreshData();
    recordChanged();
}

// Empties the period, client and number fields. The state tab is left alone, so its condition
// returns with the next PrepareQuery.
void TfrmInvoices::RemoveFilter()
{
    for (QDateEdit* d : {dtFrom, dtTo}) d->setDate(kNoDate);
    eClient->clear();
    eEGN->clear();
    TIBGridForm::RemoveFilter();
}

// Searches the loaded rows from the start or, with fromNext, onwards from the current match.
// Returns false both when no criterion is chosen and when nothing matches, after telling the user
// which.
bool TfrmInvoices::QuickSearch(bool fromNext)
{
    const int field = cbSearchField->currentIndex();
    if (field < 0) {
        ShowNotice(0, fromNext ? QStringLiteral("МОЛЯ, задайте критерий за търсене !") : QStringLiteral("МОЛЯ, задайте критерий за търсене!"));
        return false;
    }
    // Same order as the items of cbSearchField. The number is searched in its padded display form,
    // the one the grid shows.
    const QString names[3] = {QStringLiteral("NUMBER_D"), QStringLiteral("COMPANY"), QStringLiteral("DANNUM")};
    const bool found = m_tdm->SearchText(qInvoices, {names[field]}, eSearch->text(), fromNext);
    if (!found) {
        static const char* first[3] = {"Търсеният номер не е намерен!", "Няма такъв клиент в показаните записи!", "Такъв ИН/ЕГН не е намерен!"};
        static const char* next[3] = {"Друг такъв номер не е намерен!", "Друг такъв клиент не е намерен!", "Друг такъв ИН/ЕГН не е намерен!"};
        ShowNotice(0, QString::fromUtf8(fromNext ? next[field] : first[field]));
    }
    m_searchArmed = found;
    // There is nothing further to find from the last row: with 5 records and index 4 the test is 5
    // < 5, so the button stays off.
    btnSearchNext->setEnabled(found && qInvoices->currentIndex() + 1 < qInvoices->recordCount());
    return found;
}

// Runs the invoice window on the current record. The caller must already have put the dataset into
// insert or edit state.
void TfrmInvoices::runInvoice(bool isNew)
{
    TfrmInvoice dlg(m_tdm, this);
    dlg.setWindowTitle(isNew ? QStringLiteral("Фактура [добавяне]") : QStringLiteral("Фактура [редакция]"));
    if (dlg.OpenInvoice(qInvoices)) dlg.Run();
    // If the window left the record unposted, the change is dropped here, so the refresh starts
    // from browse state.
    if (qInvoices->state() != TDataSet::State::Browse) qInvoices->cancel();
    // The key comes from the window, as a new invoice has none that the caller could know
    // beforehand.
    const int id = dlg.WorkingId();
    Guarded([&] {
        Refresh();
        LocateRecord(qInvoices, KeyFieldName, {id});
    });
}

void TfrmInvoices::InsertRecord()
{
    if (!qInvoices->isOpen()) Guarded([this] { Refresh(); });
    // an invoice asked for a sale that already has one opens that invoice
    const int docId = HasCallParam(QStringLiteral("INVOICE:DOC_ID")) ? TakeCallParam(QStringLiteral("INVOICE:DOC_ID")).toInt() : -1;
    // A successful locate also makes that invoice current, so the edit applies to it. A missing,
    // non-positive or unlisted id falls through to a new invoice.
    if (docId > 0 && qInvoices->locate(QStringLiteral("ID"), docId)) {
        qInvoices->edit();
        runInvoice(false);
        return;
    }
    qInvoices->append();
    runInvoice(true);
}

void TfrmInvoices::EditRecord()
{
    if (!qInvoices->isOpen() || qInvoices->isEmpty()) return;
    qInvoices->edit();
    runInvoice(false);
}

// Runs ahead of the delete of the invoice itself: its detail lines are removed, while the goods it
// sold are kept and merely lose their link to it.
void TfrmInvoices::BeforeDelete()
{
    const SqlArgs id{{QStringLiteral("ID"), qInvoices->field(QStringLiteral("ID"))}};
    DM->ExecSQL(QStringLiteral("delete from INVOICE_DETAILS where INVOICE_ID = :ID"), id);
    DM->ExecSQL(QStringLiteral("update OBTAINED_GOODS set INVOICE_ID = null where INVOICE_ID = :ID"), id);
}

#include "ClientsForm.h"
#include "ClientsLogic.h"
#include "data/DM.h"
#include "EditClient.h"
#include "XMLSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

TfrmClients::TfrmClients(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmClients"));
    setWindowTitle(QStringLiteral("Клиенти"));
    DM = dm;
    Clients::SetupClientDataSets(*dm);
    SettingsPrefix = QStringLiteral("CLIENTS");
    CanFind = true;
    ShowPrintButton = true;
    CanFilter = false;
    ShowListsButton = false;
    InPlaceEditing = false;
    SetQuery(dm->qClients);
    // room for three long names, so the picker tells namesakes apart without widening the column
    const QFontMetrics fm(Grid->font());
    AddColumn(QStringLiteral("NAME_DISPLAY"), QStringLiteral("Име"), TDataSetModel::Format::Text,
              std::max(165, fm.horizontalAdvance(QStringLiteral("Александър Константинов Христодоров")) + fm.averageCharWidth() * 2));
    AddColumn(QStringLiteral("EGN"), QStringLiteral("ЕГН"));
    AddColumn(QStringLiteral("CITY"), QStringLiteral("Град/Село"));
    AddColumn(QStringLiteral("ADDRESS"), QStringLiteral("Адрес"), TDataSetModel::Format::Text, 192);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SetRowColor([this](const TDataSet& ds, int row) {
        const int i = ds.fieldIndex(QStringLiteral("CLIENT_COLOR"));
        return Clients::RowColor(i >= 0 ? ds.value(row, i) : QVariant(), palette().color(QPalette::Base));
    });

    actnNewContract = new QAction(QIcon(QStringLiteral(":/icons/new_loan.svg")), QStringLiteral("Нов Заем"), this);
    actnNewContract->setObjectName(QStringLiteral("actnNewContract"));
    actnNewContract->setToolTip(QStringLiteral("Нов заем за избрания клиент"));
    connect(actnNewContract, &QAction::triggered, this,
            [this] { Clients::StartContractFor(DataSet()->field(QStringLiteral("ID"))); });
    actnNewBlank = new QAction(QIcon(QStringLiteral(":/icons/blank.svg")), QStringLiteral("Нова Бланка"), this);
    actnNewBlank->setObjectName(QStringLiteral("actnNewBlank"));
    connect(actnNewBlank, &QAction::triggered, this, [this] {
        const QVariant id = DataSet()->field(QStringLiteral("ID"));
        close();
        Clients::StartBlankFor(id);
    });
    actnQuickSearch = new QAction(QStringLiteral("Търсене"), this);
    actnQuickSearch->setObjectName(QStringLiteral("actnQuickSearch"));
    actnQuickSearch->setToolTip(QStringLiteral("Панел за търсене"));
    actnQuickSearch->setCheckable(true);
    connect(actnQuickSearch, &QAction::toggled, this, [this](bool on) { showQuickSearch(on); });
    btnNewContract = NewToolButton(actnNewContract, QStringLiteral("btnNewContract"));
    btnNewBlank = NewToolButton(actnNewBlank, QStringLiteral("btnNewBlank"));
    btnQuickSearch = NewToolButton(actnQuickSearch, QStringLiteral("btnQuickSearch"));

    // the quick-search panel takes the second toolbar row (the register has no filter)
    auto* lay = new QHBoxLayout(FilterPanel);
    lay->setContentsMargins(4, 1, 4, 1);
    lay->addWidget(new QLabel(QStringLiteral("Търсене")));
    eSearch = new QLineEdit;
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setToolTip(QStringLiteral("Въведете ЕГН, едно или трите имена на клиент за търсене"));
    eSearch->setPlaceholderText(QStringLiteral("ЕГН или име"));
    eSearch->setClearButtonEnabled(true);
    lay->addWidget(eSearch, 1);
    actnSearch = new QAction(QStringLiteral("Търси"), this);
    actnSearch->setObjectName(QStringLiteral("actnSearch"));
    actnSearchNext = new QAction(QStringLiteral("Следващ"), this);
    actnSearchNext->setObjectName(QStringLiteral("actnSearchNext"));
    for (QAction* a : {actnSearch, actnSearchNext}) {
        auto* b = new QPushButton(a->text());
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(4));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        lay->addWidget(b);
    }
    lay->addStretch(0);

    SearchTimer.setSingleShot(true);
    SearchTimer.setInterval(400);
    connect(&SearchTimer, &QTimer::timeout, this, [this] { RunQuickSearch(); });
    connect(eSearch, &QLineEdit::textEdited, this, [this] {
        UpdateActions();
        SearchTimer.start();
    });
    connect(actnSearch, &QAction::triggered, this, [this] {
        if (DataSet()->isOpen()) DataSet()->first();
        SearchTimer.start();
    });
    connect(actnSearchNext, &QAction::triggered, this, [this] {
        m_nextMode = true;
        SearchTimer.start();
    });
}

void TfrmClients::BuildToolbar()
{
    TIBGridForm::BuildToolbar();
    // Both buttons are hidden first and shown again if they apply, so a toolbar rebuilt in picking
    // mode does not keep them from before.
    btnNewContract->hide();
    btnNewBlank->hide();
    // "Нов Заем" is not offered to a caller that only picks a client
    if (!SelectionMode()) {
        ToolbarLayout.Add(btnNewContract, 1);
        btnNewContract->show();
        if (DM && Clients::BlankFormOffered(*DM)) {
            ToolbarLayout.Add(btnNewBlank, 2);
            btnNewBlank->show();
        }
    }
    ToolbarLayout.Add(btnQuickSearch, 3);
    btnQuickSearch->show();
    UpdateActions();
}

void TfrmClients::UpdateActions()
{
    TIBGridForm::UpdateActions();
    // The constructor calls SetQuery before it creates the actions, so an update arriving that
    // early has nothing to set yet.
    if (!actnNewContract) return;
    TDataSet* ds = DataSet();
    // Without a current row the id stays null, and ClientActionsEnabled then turns both client
    // actions off.
    const QVariant id = ds && ds->isOpen() && !ds->isEmpty() ? ds->field(QStringLiteral("ID")) : QVariant();
    const bool onClient = Clients::ClientActionsEnabled(SelectionMode(), id);
    actnNewContract->setEnabled(onClient);
    actnNewBlank->setEnabled(onClient);
    const bool canSearch = ds && ds->isOpen() && !ds->eof() && !eSearch->text().isEmpty();
    actnSearch->setEnabled(canSearch);
    actnSearchNext->setEnabled(canSearch);
}

void TfrmClients::RunQuickSearch()
{
    // A direct call may come while the timer is still running; stopping it prevents a second
    // search for the same text.
    SearchTimer.stop();
    TDataSet* ds = DataSet();
    if (!ds || !ds->isOpen()) return;
    const QString text = eSearch->text();
    if (text.isEmpty()) {
        ds->first();
        return;
    }
    const bool next = m_nextMode;
    // A plain search scans from row 0, so adding letters to the text looks through the whole list
    // again. The next search starts one row further: from row 4 it begins at row 5, otherwise it
    // would find the current match again.
    const int row = Clients::FindClientRow(*ds, text, next ? ds->currentIndex() + 1 : 0);
    if (row < 0) {
        ShowNotice(1, Clients::NotFoundText(next));
        return;
    }
    m_nextMode = false;
    ds->setCurrentIndex(row);
}

void TfrmClients::showQuickSearch(bool on)
{
    FilterPanel->setVisible(on);
    // The panel can be switched on by LoadSettings while the form is still hidden; the focus is
    // then left alone.
    if (on && isVisible()) eSearch->setFocus();
}

void TfrmClients::LoadSettings()
{
    TIBGridForm::LoadSettings();
    // The action starts unchecked and QAction emits toggled just on a change, so a stored false
    // does not call showQuickSearch.
    if (TXMLSettings* s = Settings()) actnQuickSearch->setChecked(s->ReadBool(QStringLiteral("ShowQuickSearch"), false));
}

void TfrmClients::SaveSettings()
{
    if (TXMLSettings* s = Settings()) s->WriteBool(QStringLiteral("ShowQuickSearch"), actnQuickSearch->isChecked());
    TIBGridForm::SaveSettings();
}

void TfrmClients::AfterShow()
{
    // A search left in next-mode by an earlier showing must not carry over: the first search after
    // a show scans from the top.
    m_nextMode = false;
    TIBGridForm::AfterShow();
}

bool TfrmClients::RefuseDelete()
{
    return Clients::RefuseClientDelete(*m_tdm, DataSet()->field(QStringLiteral("ID")));
}

void TfrmClients::BeforeDelete()
{
    // Uses the current row's ID, so it has to run while the client being deleted is still the
    // current record.
    Clients::DeleteClientContacts(*m_tdm, DataSet()->field(QStringLiteral("ID")));
}

// Expects the dataset to be in insert or edit state already. The actions are refreshed afterwards
// because the dialog may have changed which client is current, or whether there is one.
void TfrmClients::runDialog()
{
    TfrmEditClient dlg(m_tdm, DataSet(), this);
    if (ExecDialog) ExecDialog(dlg);
    else dlg.exec();
    UpdateActions();
}

void TfrmClients::InsertRecord()
{
    DataSet()->append();
    runDialog();
}

void TfrmClients::EditRecord()
{
    if (DataSet()->isEmpty()) return;
    DataSet()->edit();
    runDialog();
}

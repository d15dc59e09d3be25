#include "EditClient.h"
#include "ui/DateBox.h"
#include "ClientsLogic.h"
#include "data/DM.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// fID is the key column in both the clients and the contact dataset. CONTACT_ID,
// CONTACTINFO_TYPE_ID and TEXT are used with the contact dataset alone, and all must match the
// column names in its SQL.
const QString fID = QStringLiteral("ID");
const QString fFirst = QStringLiteral("FIRST_NAME");
const QString fMiddle = QStringLiteral("MIDDLE_NAME");
const QString fLast = QStringLiteral("LAST_NAME");
const QString fEgn = QStringLiteral("EGN");
const QString fCity = QStringLiteral("CITY");
const QString fAddress = QStringLiteral("ADDRESS");
const QString fPassNumber = QStringLiteral("PASS_NUMBER");
const QString fPassDate = QStringLiteral("PASS_DATE");
const QString fPassIssuer = QStringLiteral("PASS_ISSUER");
const QString fPassCity = QStringLiteral("PASS_CITY");
const QString fColor = QStringLiteral("CLIENT_COLOR");
const QString fContactId = QStringLiteral("CONTACT_ID");
const QString fType = QStringLiteral("CONTACTINFO_TYPE_ID");
const QString fText = QStringLiteral("TEXT");

// Guards the writes to a record: handlers that fire while the dataset is merely browsing, or
// before there is one (null gives false), leave it alone.
bool editing(const TDataSet* ds)
{
    return ds && (ds->state() == TDataSet::State::Edit || ds->state() == TDataSet::State::Insert);
}

// A value of spaces counts as blank. That matters because BeforeSave stores a single space in
// required columns left empty.
bool isBlank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Climbs the parent chain, the widget itself included. A null widget gives false, so focus that
// goes nowhere, as when another application is activated, counts as outside.
bool within(const QWidget* w, const QWidget* area)
{
    for (; w; w = w->parentWidget())   // also through popups, which are windows of their own
        if (w == area) return true;
    return false;
}

// "Тип" as a drop-down of the kinds, "Информация" as a line of at most 80 characters.
class TContactDelegate : public QStyledItemDelegate {
public:
    TContactDelegate(const TContactsModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 0) {
            auto* cb = new QComboBox(parent);
            // The id travels as item data, so the model is given the number and the user sees the
            // name.
            for (const auto& [id, name] : m_model->Types()) cb->addItem(name, id);
            return cb;
        }
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // The default editor need not be a line edit, hence the cast before limiting the length.
        if (auto* le = qobject_cast<QLineEdit*>(w)) le->setMaxLength(80);
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* cb = qobject_cast<QComboBox*>(editor)) {
            // The edit role yields the id, not the name. A new line has no kind yet, so findData
            // returns -1 and the box opens with nothing chosen.
            cb->setCurrentIndex(cb->findData(index.data(Qt::EditRole)));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* cb = qobject_cast<QComboBox*>(editor)) {
            // With nothing chosen currentData() is an invalid variant, so the kind stays empty and
            // PostIfComplete goes on treating the line as incomplete.
            model->setData(index, cb->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Not owned; the kinds are read from it each time an editor opens.
    const TContactsModel* m_model;
};

} // namespace

// --- TContactsModel ---------------------------------------------------------

TContactsModel::TContactsModel(TDataSet* ds, QList<std::pair<int, QString>> types, QObject* parent)
    : QAbstractTableModel(parent), m_ds(ds), m_types(std::move(types))
{
    // Every one of these dataset signals ends in a full model reset, so the grid needs no
    // row-by-row bookkeeping. stateChanged matters as well, because entering or leaving insert
    // state adds or removes the extra last row.
    for (auto sig : {&TDataSet::reset, &TDataSet::stateChanged}) connect(ds, sig, this, &TContactsModel::refresh);
    for (auto sig : {&TDataSet::rowChanged, &TDataSet::rowInserted, &TDataSet::rowRemoved})
        connect(ds, sig, this, &TContactsModel::refresh);
}

void TContactsModel::refresh()
{
    // setData reports its own change with dataChanged. A reset at that moment would invalidate the
    // indexes the view is working with and close the cell editor.
    if (m_inSetData) return;
    beginResetModel();
    endResetModel();
}

bool TContactsModel::IsPendingRow(int row) const
{
    // A line being inserted is not yet in recordCount(), so its row number equals the count: with
    // 3 stored lines the rows are 0 to 2 and the pending one is 3.
    return m_ds->state() == TDataSet::State::Insert && row == m_ds->recordCount();
}

int TContactsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_ds->isOpen()) return 0;
    // The extra row exists only in insert state; editing a stored line leaves the count unchanged.
    return m_ds->recordCount() + (m_ds->state() == TDataSet::State::Insert ? 1 : 0);
}

int TContactsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TContactsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const QString& f = index.column() == 0 ? fType : fText;
    // The pending line has no stored row to read by index, so its values come from the dataset's
    // current record.
    const QVariant v = IsPendingRow(index.row()) ? m_ds->field(f) : m_ds->value(index.row(), m_ds->fieldIndex(f));
    if (index.column() == 0 && role == Qt::DisplayRole) {
        if (v.isNull()) return QString();
        for (const auto& [id, name] : m_types)
            if (id == v.toInt()) return name;
        // A kind missing from the list is shown as its bare number, not hidden.
        return v.toString();
    }
    return v;
}

QVariant TContactsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    return section == 0 ? QStringLiteral("Тип") : QStringLiteral("Информация");
}

Qt::ItemFlags TContactsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Returns true also when nothing was being edited. False means that the line still lacks a kind or
// a text and stays in edit state, so the caller decides whether to drop it or let the user go on.
// Errors from post() pass through to the caller.
bool TContactsModel::PostIfComplete()
{
    if (!editing(m_ds)) return true;
    if (isBlank(m_ds->field(fType)) || isBlank(m_ds->field(fText))) return false;
    m_ds->post();
    return true;
}

// Writes one cell into the dataset without posting it; the line is posted later, when the user
// moves to another line, leaves the grid, adds a line or saves. Before writing it settles any
// other line still being edited and makes the target row current.
bool TContactsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole) return false;
    const int row = index.row();
    const bool pending = IsPendingRow(row);
    // True when an edit is open on a line other than the one being written. The pending row is its
    // own line, and so is the current row in edit state; any other combination means the user has
    // moved on.
    const bool otherRow = editing(m_ds) && !pending
                          && !(m_ds->state() == TDataSet::State::Edit && m_ds->currentIndex() == row);
    if (otherRow) {
        // moving to another line: the one left is kept when complete, else dropped
        if (!PostIfComplete()) m_ds->cancel();
        // Posting or cancelling may have changed the number of rows, so the row is checked again
        // before it is used.
        if (row >= m_ds->recordCount()) return false;
    }
    const QString& f = index.column() == 0 ? fType : fText;
    QVariant v = value;
    // An emptied cell is stored as null, not as an empty string.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) v = QVariant();
    // setField works on the current record. The pending row is already current and has no index of
    // its own to move to.
    if (!pending && m_ds->currentIndex() != row) m_ds->setCurrentIndex(row);
    // Holds off refresh() while the field is written. The flag is cleared on the exception path
    // too, otherwise the grid would stop following the dataset.
    m_inSetData = true;
    try {
        m_ds->setField(f, v);
    } catch (...) {
        m_inSetData = false;
        throw;
    }
    m_inSetData = false;
    // Stands in for the suppressed reset; both cells of the row are reported.
    emit dataChanged(this->index(row, 0), this->index(row, 1));
    return true;
}

// --- TfrmEditClient ---------------------------------------------------------

QString TfrmEditClient::DuplicateEgnText(const QString& egn)
{
    return QStringLiteral("Клиент с ЕГН ") + egn + QStringLiteral(" вече съществува! Желаете ли да отворя съответния запис?");
}

// Expects the clients dataset to be in insert or edit state already, since that decides the
// caption, the working id and whether the number may be locked. The order of the steps matters:
// the model must exist before buildControls hands it to the grid, and the defaults are set before
// ShowFields so that they appear in the controls.
TfrmEditClient::TfrmEditClient(Tdm* dm, TDataSet* clients, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditClient"));
    Clients::SetupClientDataSets(*m_dm);
    m_isNew = clients->state() == TDataSet::State::Insert;
    setWindowTitle(m_isNew ? NewCaption() : EditCaption());

    // the working id: a new client takes its number now (a cancelled one uses it up)
    m_workingId = m_isNew ? QVariant(m_dm->NextCounterValue(Clients::kClientCounter)) : clients->field(fID);

    qContactInfo = m_dm->NewDataSet(QStringLiteral(
        "select ID, CONTACT_ID, CONTACTINFO_TYPE_ID, TEXT from CONTACTINFO where CONTACT_ID = :CLIENT_ID order by ID"), this);
    qContactInfo->setInsertSQL(QStringLiteral(
        "insert into CONTACTINFO (ID, CONTACT_ID, CONTACTINFO_TYPE_ID, TEXT) values (:ID, :CONTACT_ID, :CONTACTINFO_TYPE_ID, :TEXT)"));
    qContactInfo->setModifySQL(QStringLiteral(
        "update CONTACTINFO set CONTACT_ID = :CONTACT_ID, CONTACTINFO_TYPE_ID = :CONTACTINFO_TYPE_ID, TEXT = :TEXT where ID = :OLD_ID"));
    qContactInfo->setDeleteSQL(QStringLiteral("delete from CONTACTINFO where ID = :OLD_ID"));
    // the contact lines are written with the client, in the save's unit of work
    qContactInfo->setCachedUpdates(true);
    // Runs for each contact line as it is posted. A new line draws its own ID, a stored one keeps
    // it. The owner is read from m_workingId at that moment, so after a switch to an existing
    // client new lines go to that client.
    qContactInfo->beforePost = [this](TDataSet& ds) {
        if (ds.field(fID).isNull()) ds.setField(fID, m_dm->NextCounterValue(Clients::kContactCounter));
        ds.setField(fContactId, m_workingId);
    };

    QList<std::pair<int, QString>> types;
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from CONTACTINFO_TYPES order by ID")))
        types.append({r.value(0).toInt(), r.value(1).toString()});
    m_contacts = new TContactsModel(qContactInfo, types, this);

    buildControls();
    SetDataSet(clients);
    // The date box and the colour of the mark are not refreshed by the field binding, so they
    // follow the dataset's signals here. The connections come after buildControls because both
    // handlers use its widgets.
    connect(clients, &TDataSet::stateChanged, this, [this] { showPassDate(); paintMark(); });
    connect(clients, &TDataSet::currentChanged, this, [this] { showPassDate(); paintMark(); });

    openContacts();
    applyDefaults();
    // The setting locks the number only for a client that already exists; a new one must still be
    // given its number.
    if (!m_isNew && m_dm->ReadConfig(QStringLiteral("CL_EGN_FXD"), QString()) == QLatin1String("1")) eEGN->setEnabled(false);
    ShowFields();
    showPassDate();
    paintMark();

    // Leaving is judged for the grid as a whole: a move from a cell to its editor, or to the
    // editor's drop-down list, stays within the grid and does not post the line.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (gridContacts && within(old, gridContacts) && !within(now, gridContacts)) ContactsLeft();
    });
}

TfrmEditClient::~TfrmEditClient()
{
    // Child widgets are destroyed after this body has run and may still change the focus. Without
    // the disconnect the handler could then run on a form that is already partly gone.
    disconnect(qApp, nullptr, this, nullptr);
}

bool TfrmEditClient::Execute(Tdm* dm, bool newClient, QWidget* parent)
{
    Clients::SetupClientDataSets(*dm);
    TDataSet* q = dm->qClients;
    if (!q->isOpen()) q->open();
    // The record must enter its state before the form is constructed, because the constructor
    // reads the state to tell a new client from an existing one.
    if (newClient) q->append();
    else q->edit();
    TfrmEditClient dlg(dm, q, parent);
    return dlg.exec() == QDialog::Accepted;
}

void TfrmEditClient::buildControls()
{
    auto* root = new QVBoxLayout(Content());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);
    auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    auto line = [](const QString& name, int maxLen) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setMaxLength(maxLen);
        return e;
    };
    auto townBox = [](const QString& name) {
        auto* cb = new QComboBox;
        cb->setObjectName(name);
        cb->setEditable(true);
        // Pressing Enter must not add the typed text to the list; new towns enter it through
        // CommitTown.
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->lineEdit()->setMaxLength(40);
        cb->setMaxVisibleItems(20);
        cb->setMinimumContentsLength(14);
        return cb;
    };
    auto townButton = [this](const QString& name) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Картотека \"Населени места\""));
        // The click leaves the focus in the town box, so pressing the button does not by itself
        // end the editing there and trigger CommitTown.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this] { runCitiesList(); });
        return b;
    };

    // personal data
    auto* gPerson = new QGroupBox(QStringLiteral("Клиент"));
    auto* gl = new QGridLayout(gPerson);
    gl->setHorizontalSpacing(8);
    gl->setVerticalSpacing(4);
    eFirstName = line(QStringLiteral("eFirstName"), 20);
    eMiddleName = line(QStringLiteral("eMiddleName"), 20);
    eLastName = line(QStringLiteral("eLastName"), 20);
    gl->addWidget(label(QStringLiteral("&Име"), eFirstName), 0, 0);
    gl->addWidget(label(QStringLiteral("&Презиме"), eMiddleName), 0, 1);
    gl->addWidget(label(QStringLiteral("&Фамилия"), eLastName), 0, 2);
    gl->addWidget(eFirstName, 1, 0);
    gl->addWidget(eMiddleName, 1, 1);
    gl->addWidget(eLastName, 1, 2);

    eEGN = line(QStringLiteral("eEGN"), 15);
    // Digits only. The pattern also accepts an empty box; it is Validate that insists on a number.
    eEGN->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eEGN));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(eEGN->font().pointSizeF() + 1);
    fixed.setBold(true);
    eEGN->setFont(fixed);
    cbCity = townBox(QStringLiteral("cbCity"));
    btnCities = townButton(QStringLiteral("btnCities"));
    auto* cityRow = new QHBoxLayout;
    cityRow->setSpacing(2);
    cityRow->addWidget(cbCity, 1);
    cityRow->addWidget(btnCities);
    gl->addWidget(label(QStringLiteral("&ЕГН/ЛНЧ"), eEGN), 2, 0);
    gl->addWidget(label(QStringLiteral("&Град/Село"), cbCity), 2, 1, 1, 2);
    gl->addWidget(eEGN, 3, 0);
    gl->addLayout(cityRow, 3, 1, 1, 2);
    eAddress = line(QStringLiteral("eAddress"), 80);
    gl->addWidget(label(QStringLiteral("&Адрес"), eAddress), 4, 0, 1, 3);
    gl->addWidget(eAddress, 5, 0, 1, 3);
    for (int c = 0; c < 3; ++c) gl->setColumnStretch(c, 1);
    root->addWidget(gPerson);

    // identity card
    auto* gCard = new QGroupBox(QStringLiteral("Лична карта"));
    auto* cl = new QGridLayout(gCard);
    cl->setHorizontalSpacing(8);
    cl->setVerticalSpacing(4);
    ePassNumber = line(QStringLiteral("ePassNumber"), 15);
    ePassNumber->setFont(fixed);
    dePassDate = new TDateBox;   // may stay blank: the minimum stands for "no date"
    dePassDate->setObjectName(QStringLiteral("dePassDate"));
    ePassIssuer = line(QStringLiteral("ePassIssuer"), 40);
    cbPassCity = townBox(QStringLiteral("cbPassCity"));
    btnPassCities = townButton(QStringLiteral("btnPassCities"));
    auto* passCityRow = new QHBoxLayout;
    passCityRow->setSpacing(2);
    passCityRow->addWidget(cbPassCity, 1);
    passCityRow->addWidget(btnPassCities);
    cl->addWidget(label(QStringLiteral("&№"), ePassNumber), 0, 0);
    cl->addWidget(label(QStringLiteral("Издадена &на"), dePassDate), 0, 1);
    cl->addWidget(label(QStringLiteral("Издадена &от"), ePassIssuer), 0, 2);
    cl->addWidget(label(QStringLiteral("Издадена в &град"), cbPassCity), 0, 3);
    cl->addWidget(ePassNumber, 1, 0);
    cl->addWidget(dePassDate, 1, 1);
    cl->addWidget(ePassIssuer, 1, 2);
    cl->addLayout(passCityRow, 1, 3);
    cl->setColumnStretch(0, 2);
    cl->setColumnStretch(1, 2);
    cl->setColumnStretch(2, 2);
    cl->setColumnStretch(3, 3);
    root->addWidget(gCard);

    // contact lines
    auto* gContacts = new QGroupBox(QStringLiteral("Информация за контакти"));
    auto* kl = new QHBoxLayout(gContacts);
    gridContacts = new QTableView;
    gridContacts->setObjectName(QStringLiteral("gridContacts"));
    gridContacts->setModel(m_contacts);
    gridContacts->setItemDelegate(new TContactDelegate(m_contacts, gridContacts));
    gridContacts->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    gridContacts->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    gridContacts->setAlternatingRowColors(true);
    gridContacts->verticalHeader()->setDefaultSectionSize(gridContacts->fontMetrics().height() + 8);
    gridContacts->verticalHeader()->setFixedWidth(16);
    gridContacts->horizontalHeader()->setStretchLastSection(true);
    gridContacts->setColumnWidth(0, 150);
    gridContacts->setMinimumHeight(110);
    // Tab leaves the grid for the next control instead of walking through the cells, as the tab
    // order below expects.
    gridContacts->setTabKeyNavigation(false);
    kl->addWidget(gridContacts, 1);
    auto* kb = new QVBoxLayout;
    btnAddContact = new QPushButton(QStringLiteral("Добави"));
    btnAddContact->setObjectName(QStringLiteral("btnAddContact"));
    btnAddContact->setToolTip(QStringLiteral("Нов ред за контакт (Insert)"));
    // Without focus of its own the button does not pull the user out of the grid, so ContactsLeft
    // is not triggered by the click; AddContact deals with the open line itself.
    btnAddContact->setFocusPolicy(Qt::NoFocus);
    btnDelContact = new QPushButton(QStringLiteral("Изтрий"));
    btnDelContact->setObjectName(QStringLiteral("btnDelContact"));
    btnDelContact->setToolTip(QStringLiteral("Изтриване на избрания контакт"));
    btnDelContact->setFocusPolicy(Qt::NoFocus);
    // In a dialog push buttons are auto-default, and Enter could then add or delete a contact.
    for (QPushButton* b : {btnAddContact, btnDelContact}) b->setAutoDefault(false);
    connect(btnAddContact, &QPushButton::clicked, this, [this] { AddContact(); });
    connect(btnDelContact, &QPushButton::clicked, this, [this] { DeleteContact(); });
    kb->addWidget(btnAddContact);
    kb->addWidget(btnDelContact);
    kb->addStretch(1);
    kl->addLayout(kb);
    auto* scIns = new QShortcut(QKeySequence(Qt::Key_Insert), gridContacts);
    // The keys act while the focus is in the grid or in one of its cell editors, and keep their
    // usual meaning in the other boxes.
    scIns->setContext(Qt::WidgetWithChildrenShortcut);
    connect(scIns, &QShortcut::activated, this, [this] { AddContact(); });
    auto* scDel = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), gridContacts);
    scDel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(scDel, &QShortcut::activated, this, [this] { DeleteContact(); });
    root->addWidget(gContacts, 1);

    // payer mark
    auto* markRow = new QHBoxLayout;
    cbClientColor = new QComboBox;
    cbClientColor->setObjectName(QStringLiteral("cbClientColor"));
    cbClientColor->addItem(QStringLiteral("Коректен платец"), Clients::kCorrectPayer);
    cbClientColor->addItem(QStringLiteral("Некоректен платец"), Clients::kDefaultingPayer);
    cbClientColor->setMinimumContentsLength(18);
    cbClientColor->setAutoFillBackground(true);
    markRow->addWidget(label(QStringLiteral("&Маркировка"), cbClientColor));
    markRow->addWidget(cbClientColor);
    markRow->addStretch(1);
    root->addLayout(markRow);

    BindField(eFirstName, fFirst, QStringLiteral("Име"));
    BindField(eMiddleName, fMiddle, QStringLiteral("Презиме"));
    BindField(eLastName, fLast, QStringLiteral("Фамилия"));
    BindField(eEGN, fEgn, QStringLiteral("ЕГН/ЛНЧ"));
    BindField(eAddress, fAddress, QStringLiteral("Адрес"));
    BindField(ePassNumber, fPassNumber, QStringLiteral("Лична карта №"));
    BindField(ePassIssuer, fPassIssuer, QStringLiteral("Л.К. - изд. от..."));
    BindField(cbClientColor, fColor, QStringLiteral("Маркировка"));
    fillTownLists();
    bindTown(cbCity, fCity);
    bindTown(cbPassCity, fPassCity);
    BindField(cbCity, fCity, QStringLiteral("Град/Село"));
    BindField(cbPassCity, fPassCity, QStringLiteral("Л.К. - изд. в град..."));
    // The date is bound without a control: showPassDate brings it to the box and the handler below
    // takes it back.
    BindField(nullptr, fPassDate, QStringLiteral("ЛК дата на изд."));

    connect(dePassDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // A date set by showPassDate is not user input and must not be written back to the record.
        if (m_showingDate || !editing(DataSet())) return;
        // The minimum date is stored as null. Comparing with the present value first avoids
        // marking the record as changed when nothing has changed.
        const QVariant v = d <= dePassDate->minimumDate() ? QVariant() : QVariant(d);
        if (DataSet()->field(fPassDate) != v) DataSet()->setField(fPassDate, v);
    });
    connect(cbClientColor, &QComboBox::currentIndexChanged, this, [this] { paintMark(); });

    // a blank in a name box moves on to the next box
    eFirstName->installEventFilter(this);
    eMiddleName->installEventFilter(this);

    // Both widgets of a pair must already be in the same window, so this follows the building of
    // the layouts.
    setTabOrder(eFirstName, eMiddleName);
    setTabOrder(eMiddleName, eLastName);
    setTabOrder(eLastName, eEGN);
    setTabOrder(eEGN, cbCity);
    setTabOrder(cbCity, eAddress);
    setTabOrder(eAddress, ePassNumber);
    setTabOrder(ePassNumber, dePassDate);
    setTabOrder(dePassDate, ePassIssuer);
    setTabOrder(ePassIssuer, cbPassCity);
    setTabOrder(cbPassCity, gridContacts);
    setTabOrder(gridContacts, cbClientColor);
    setTabOrder(cbClientColor, btnSave);
    setTabOrder(btnSave, btnCancel);

    // large enough for everything it holds, within the screen
    QSize sz = sizeHint().expandedTo(QSize(620, 520));
    if (const QScreen* scr = screen()) sz = sz.boundedTo(scr->availableGeometry().size() - QSize(0, 40));
    resize(sz);
}

void TfrmEditClient::bindTown(QComboBox* box, const QString& field)
{
    // every change of the text goes to the record, also when it matches a listed town
    connect(box, &QComboBox::editTextChanged, this, [this, field](const QString& t) {
        if (m_fillingTowns || !DataSet() || !editing(DataSet())) return;
        const QVariant v = t.isEmpty() ? QVariant() : QVariant(t);
        if (DataSet()->field(field) != v) DataSet()->setField(field, v);
    });
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { CommitTown(box); });
}

QString TfrmEditClient::townField(QComboBox* box) const
{
    return box == cbPassCity ? fPassCity : fCity;
}

void TfrmEditClient::fillTownLists()
{
    // Starts from the towns typed but not yet written, so they can be chosen in both boxes before
    // the client is saved.
    QStringList towns = m_pendingTowns;
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select NAME from CITIES order by NAME")))
        towns << r.value(0).toString();
    towns.sort();
    m_fillingTowns = true;
    for (QComboBox* cb : {cbCity, cbPassCity}) {
        // refilling the list is no typing: the record keeps its values
        const QSignalBlocker quiet(cb);
        const QString text = cb->currentText();
        cb->clear();
        cb->addItems(towns);
        // Filling an empty combo box selects its first item. The selection is cleared and the
        // saved text put back, otherwise both boxes would show the first town of the list.
        cb->setCurrentIndex(-1);
        cb->setEditText(text);
    }
    m_fillingTowns = false;
}

// Brings a finished town entry into its final form. Typing "Варна " first puts that text into the
// record through bindTown; here it is trimmed to "Варна", remembered as a pending town if it is
// not listed, and both the record and the box receive the trimmed text. An empty box returns at
// once, as its null is already stored.
void TfrmEditClient::CommitTown(QComboBox* box)
{
    const QString text = box->currentText().trimmed();
    if (text.isEmpty() || !DataSet() || !editing(DataSet())) return;
    const bool listed = m_pendingTowns.contains(text)
                        || m_dm->RowExists(QStringLiteral("select NAME from CITIES where NAME = :NAME"), {{QStringLiteral("NAME"), text}});
    if (!listed) {
        // a new town is written with the client, not before it
        m_pendingTowns << text;
        // Refills both boxes, so a town typed for the address can be picked for the identity card
        // too.
        fillTownLists();
    }
    const QString field = townField(box);
    if (DataSet()->field(field).toString() != text) DataSet()->setField(field, text);
    if (box->currentText() != text) {
        // The record already has this text; only the display is being corrected.
        const QSignalBlocker quiet(box);
        box->setEditText(text);
    }
}

void TfrmEditClient::runCitiesList()
{
    Clients::RunMainAction(QStringLiteral("actnCities"));
    // The town dataset is read again if it is open, so that it shows what was changed in the town
    // list. The boxes run their own query.
    if (m_dm->qCities && m_dm->qCities->isOpen()) m_dm->ReopenDataSet(m_dm->qCities, QStringLiteral("NAME"));
    fillTownLists();
}

void TfrmEditClient::applyDefaults()
{
    TDataSet* ds = DataSet();
    if (!editing(ds)) return;
    auto setIfEmpty = [ds](const QString& f, const QVariant& v) {
        // A default that is itself blank, such as a company city that is not configured, is
        // skipped. A column holding the single space stored by BeforeSave counts as empty, so such
        // a client is offered the default when opened for editing again.
        if (isBlank(ds->field(f)) && !isBlank(v)) ds->setField(f, v);
    };
    setIfEmpty(fPassIssuer, QStringLiteral("МВР"));
    const QString companyCity = m_dm->ReadConfig(QStringLiteral("COMPANY_CITY"), QString());
    setIfEmpty(fPassCity, companyCity);
    setIfEmpty(fCity, companyCity);
    if (ds->field(fColor).isNull()) ds->setField(fColor, Clients::kCorrectPayer);
}

void TfrmEditClient::openContacts()
{
    // The query selects by the working id, so the parameter must be set before the reopen. Called
    // again whenever the dialog moves to another client.
    qContactInfo->setParam(QStringLiteral("CLIENT_ID"), m_workingId);
    qContactInfo->reopen();
}

void TfrmEditClient::cancelContactEdit()
{
    if (editing(qContactInfo)) qContactInfo->cancel();
}

// Leaves no contact line in edit state when the client is written: it is either posted or dropped.
void TfrmEditClient::postContacts()
{
    if (!editing(qContactInfo)) return;
    try {
        qContactInfo->post();
    } catch (const std::exception&) {
        // a line that cannot be written is dropped; the client is saved all the same
        qContactInfo->cancel();
    }
}

// An incomplete line is not an error here: it stays open and the user can return to finish it. A
// database error is shown instead of escaping from the focus handler.
void TfrmEditClient::ContactsLeft()
{
    if (!editing(qContactInfo)) return;
    try {
        m_contacts->PostIfComplete();
    } catch (const FbError& e) {
        ShowErrorMessage(e);
    }
}

void TfrmEditClient::AddContact()
{
    if (editing(qContactInfo)) {
        ContactsLeft();
        // Still editing means the line was not complete or could not be posted. No second line is
        // started; the cursor goes to the missing cell. With 2 stored lines and a new one that has
        // a kind but no text, that is row 2, column 1.
        if (editing(qContactInfo)) {   // the line being entered is not complete yet
            const int row = qContactInfo->state() == TDataSet::State::Insert ? qContactInfo->recordCount() : qContactInfo->currentIndex();
            gridContacts->setFocus();
            gridContacts->setCurrentIndex(m_contacts->index(row, isBlank(qContactInfo->field(fType)) ? 0 : 1));
            return;
        }
    }
    qContactInfo->append();
    // append() has put the dataset into insert state, and the model now counts one row more.
    // recordCount() does not include it, so it is exactly the row of the new line.
    const QModelIndex idx = m_contacts->index(qContactInfo->recordCount(), 0);
    gridContacts->setFocus();
    gridContacts->setCurrentIndex(idx);
    gridContacts->edit(idx);
}

void TfrmEditClient::DeleteContact()
{
    const QModelIndex cur = gridContacts->currentIndex();
    if (!cur.isValid()) return;
    // A line not yet posted is dropped without a question, since nothing stored is lost.
    if (m_contacts->IsPendingRow(cur.row())) {
        qContactInfo->cancel();
        return;
    }
    if (ShowMessageBox(QStringLiteral("Моля, потвърдете изтриване!"), mtConfirmation, mbYes | mbNo) != mrYes) return;
    // Any other line in progress is abandoned first, so the dataset is free to move. A pending
    // line sits after all stored ones, so dropping it does not shift the row to be deleted.
    cancelContactEdit();
    qContactInfo->setCurrentIndex(cur.row());
    // With cached updates the deletion reaches the database together with the client.
    qContactInfo->remove();
}

void TfrmEditClient::showPassDate()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    m_showingDate = true;
    const QVariant v = DataSet()->field(fPassDate);
    // A missing or invalid date is shown as the minimum date, which the dateChanged handler turns
    // back into null. The flag around the call keeps that handler quiet.
    dePassDate->setDate(v.isNull() || !v.toDate().isValid() ? dePassDate->minimumDate() : v.toDate());
    m_showingDate = false;
}

void TfrmEditClient::paintMark()
{
    const bool defaulting = cbClientColor->currentData().toInt() == Clients::kDefaultingPayer;
    // Starts from the form's own palette each time, so changing back to a correct payer removes
    // the colour.
    QPalette p = palette();
    if (defaulting) {
        const QColor c = Clients::DefaultingPayerColor(palette().color(QPalette::Window));
        p.setColor(QPalette::Button, c);
        p.setColor(QPalette::Base, c);
        p.setColor(QPalette::Window, c);
    }
    cbClientColor->setPalette(p);
}

bool TfrmEditClient::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (o == eFirstName || o == eMiddleName)) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Shift with the space bar also moves on; Ctrl and Alt combinations pass through. Only key
        // presses are caught, so pasted text can still contain spaces.
        if (k->key() == Qt::Key_Space && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            (o == eFirstName ? eMiddleName : eLastName)->setFocus(Qt::TabFocusReason);
            // The key is consumed, so the space does not end up in the name.
            return true;
        }
    }
    return TfrmBaseDBEditForm::eventFilter(o, e);
}

// Stops at the first required field that is missing: first name, last name, then the number. The
// duplicate check is made for a new client alone. Answering yes moves the dialog to the stored
// client, and even then false is returned, so the user sees that record before saving it.
bool TfrmEditClient::Validate()
{
    if (!(RequireField(fFirst, QString(), eFirstName) && RequireField(fLast, QString(), eLastName)
          && RequireField(fEgn, QString(), eEGN)))
        return false;
    // The duplicate question comes before anything is written: its answer may
    // move the dialog to another client.
    TDataSet* ds = DataSet();
    if (ds->state() == TDataSet::State::Insert) {
        const QString egn = ds->field(fEgn).toString();
        const int same = m_dm->SelectValue(QStringLiteral("select count(*) from CLIENTS where EGN = :EGN"),
                                           {{QStringLiteral("EGN"), egn}}).toInt();
        if (same > 0) {
            // the new client is not written; the dialog stays open either way
            if (ShowMessageBox(DuplicateEgnText(egn), mtError, mbYes | mbNo) == mrYes) {
                openExistingClient(egn);
            } else {
                // The record's ID is emptied, while the number drawn for this client remains in
                // m_workingId; BeforeSave puts it back on the next attempt.
                ds->setField(fID, QVariant());
                eEGN->setFocus(Qt::OtherFocusReason);
                eEGN->selectAll();
            }
            return false;
        }
    }
    return true;
}

// Completes the record just before it is written. The client's key is set, the open contact line
// is posted under the same key, and the pending towns follow.
bool TfrmEditClient::BeforeSave()
{
    TDataSet* ds = DataSet();
    // the columns the database requires are stored as one blank when left empty
    for (const QString& f : {fMiddle, fCity, fPassNumber, fPassCity, fAddress})
        if (ds->field(f).isNull()) ds->setField(f, QStringLiteral(" "));

    if (ds->state() == TDataSet::State::Insert) ds->setField(fID, m_workingId);
    postContacts();
    // the towns typed for this client, in the order they were typed; the
    // save's unit of work takes them back if the client is not written
    for (const QString& town : std::as_const(m_pendingTowns)) {
        // Checked again because the town may have been added through the town list since it was
        // typed. The pending list is not emptied here, so after a failed save the next attempt
        // offers the same towns once more.
        if (m_dm->RowExists(QStringLiteral("select NAME from CITIES where NAME = :NAME"), {{QStringLiteral("NAME"), town}})) continue;
        if (m_dm->qCities && !m_dm->qCities->isOpen()) m_dm->qCities->open();
        m_dm->AddCity(town);
    }
    return true;
}

// Turns the dialog from adding a client into editing the stored one with this number. The new
// client's contact lines and record are discarded first, then the state, caption, working id and
// controls are set up anew. The defaults are not applied, so the client appears as stored.
bool TfrmEditClient::openExistingClient(const QString& egn)
{
    TDataSet* ds = DataSet();
    cancelContactEdit();
    qContactInfo->cancelUpdates();   // the new client's lines were never written
    ds->cancel();
    if (!ds->locate(fEgn, egn)) {
        // The loaded rows may not include this client yet, for example when it was added after
        // they were read, so they are read once more before the search is repeated.
        ds->reopen(fID);
        if (!ds->locate(fEgn, egn)) return false;
    }
    ds->edit();
    m_isNew = false;
    setWindowTitle(EditCaption());
    // Locked here whatever the configuration says.
    eEGN->setEnabled(false);
    // Must change before openContacts, which selects the lines by it; beforePost also files new
    // lines under it.
    m_workingId = ds->field(fID);
    openContacts();
    ShowFields();
    showPassDate();
    paintMark();
    eFirstName->setFocus(Qt::OtherFocusReason);
    return true;
}

// Does not hold the dialog open; it only tidies up. For an existing client the open contact line
// is left as it is.
bool TfrmEditClient::CanClose()
{
    // contact lines of a client that is never saved were never written
    if (DataSet() && DataSet()->state() == TDataSet::State::Insert) cancelContactEdit();
    return true;
}

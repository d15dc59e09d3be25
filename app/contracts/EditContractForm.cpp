#include "EditContractForm.h"
#include "EditContractParts.h"
#include "ui/DateBox.h"
#include "data/TillCheck.h"
#include "contracts/PhotosPage.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "BusinessUtils.h"
#include "data/EuroViews.h"
#include "CallParams.h"
#include "data/DM.h"
#include "money/ChargeRules.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"
#include "documents/dmRep.h"
#include "documents/ContractDocuments.h"
#include "contracts/operations/ContractDocumentsPage.h"
#include "contracts/operations/EditContractOps.h"
#include "contracts/operations/ContractOperations.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// The constructor copies this into PickClient, so it has to be set before a window is made; a
// change made later does not reach an open window. While it is empty, ChooseClient only puts the
// cursor in the client number box.
std::function<int()> TfrmEditContract::DefaultPickClient;

using namespace EditContractParts;

// ------------------------------------------------------------------ datasets

QString TfrmEditContract::ContractSelectSQL() { return ContractOps::ContractSelectSQL(); }

// The caller sets :ID before opening. With a null owner the dataset belongs to the caller, as in
// Execute, which holds it in a unique_ptr.
TDataSet* TfrmEditContract::NewContractDataSet(Tdm* dm, QObject* owner)
{
    auto* ds = new TDataSet(dm->IBTransaction, owner);
    ds->setSelectSQL(ContractSelectSQL());
    // The refresh uses the same select as the opening, so a re-read record gets the joined client
    // columns too and not just those of CONTRACTS.
    ds->setRefreshSQL(ContractSelectSQL());
    const QStringList& cols = contractColumns();
    QStringList params, sets;
    for (const QString& c : cols) {
        // For LOAN this yields ":LOAN" in the value list and "LOAN = :LOAN" in the update. Column
        // names and parameters are joined from the same pass, so their order in the insert
        // matches.
        params << u':' + c;
        sets << c + QStringLiteral(" = :") + c;
    }
    ds->setInsertSQL(QStringLiteral("insert into CONTRACTS (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (")
                     + params.join(QStringLiteral(", ")) + u')');
    // The row is found by OLD_ID and not by :ID, because ID is itself among the columns being set.
    ds->setModifySQL(QStringLiteral("update CONTRACTS set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ID = :OLD_ID"));
    ds->setDeleteSQL(QStringLiteral("delete from CONTRACTS where ID = :OLD_ID"));
    return ds;
}

// Takes a snapshot of the record in the form the contract rules work on. Later writes to the
// dataset do not reach it, so the callers take a new one after they change fields.
TContract TfrmEditContract::ContractFromRecord(const TDataSet& ds)
{
    // A column the dataset does not have reads as null instead of failing, so the method also
    // serves a select with fewer columns; the members concerned then stay empty.
    auto f = [&ds](const char* name) { return ds.hasField(QLatin1String(name)) ? ds.field(QLatin1String(name)) : QVariant(); };
    TContract c;
    c.ID = optInt(f("ID"));
    c.CONTRACT_NO = optInt(f("CONTRACT_NO"));
    c.BRANCH_ID = optInt(f("BRANCH_ID"));
    c.USER_ID = optInt(f("USER_ID"));
    c.CLIENT_ID = optInt(f("CLIENT_ID"));
    c.IS_OWNER = optInt(f("IS_OWNER"));
    c.STATUS = optInt(f("STATUS"));
    c.CONTRACT_TIME = f("CONTRACT_TIME").toDateTime();
    c.CONTRACT_DATE = f("CONTRACT_DATE").toDate();
    c.CONTRACT_TERM = optInt(f("CONTRACT_TERM"));
    c.CONTRACT_END = f("CONTRACT_END").toDate();
    c.CONTRACT_PAY_DATE = f("CONTRACT_PAY_DATE").toDate();
    c.CONTRACT_CASHOUT_DATE = f("CONTRACT_CASHOUT_DATE").toDate();
    c.OWN_AFTER_DAYS = optInt(f("OWN_AFTER_DAYS"));
    c.LOAN = optDouble(f("LOAN"));
    c.ACTIVE_AMOUNT = optDouble(f("ACTIVE_AMOUNT"));
    c.ACTIVE_AMOUNT_DATE = f("ACTIVE_AMOUNT_DATE").toDate();
    c.INTEREST = optDouble(f("INTEREST"));
    c.INTEREST_TYPE = optInt(f("INTEREST_TYPE"));
    c.INTEREST2 = optDouble(f("INTEREST2"));
    c.INTEREST2_TYPE = optInt(f("INTEREST2_TYPE"));
    c.INTEREST3 = optDouble(f("INTEREST3"));
    c.INTEREST3_TYPE = optInt(f("INTEREST3_TYPE"));
    c.INTEREST4 = optDouble(f("INTEREST4"));
    c.INTEREST4_TYPE = optInt(f("INTEREST4_TYPE"));
    c.MIN_INTEREST = optDouble(f("MIN_INTEREST"));
    c.MIN_INTEREST2 = optDouble(f("MIN_INTEREST2"));
    c.MIN_INTEREST3 = optDouble(f("MIN_INTEREST3"));
    c.MIN_INTEREST4 = optDouble(f("MIN_INTEREST4"));
    c.OVERDUE_INTEREST = optDouble(f("OVERDUE_INTEREST"));
    c.OVERPAID_INTEREST = optDouble(f("OVERPAID_INTEREST"));
    c.PAID_BEFORE_TERM = optDouble(f("PAID_BEFORE_TERM"));
    c.PAY_BEFORE_TERM_INTEREST = optDouble(f("PAY_BEFORE_TERM_INTEREST"));
    c.PAID_BEFORE_TERM_DATE = f("PAID_BEFORE_TERM_DATE").toDate();
    c.PASSED_TO_ID = optInt(f("PASSED_TO_ID"));
    c.PASSED_FROM_ID = optInt(f("PASSED_FROM_ID"));
    c.IS_ANNEX = optInt(f("IS_ANNEX"));
    c.PO_NUMBER = optInt(f("PO_NUMBER"));
    c.RO_NUMBER = optInt(f("RO_NUMBER"));
    c.CURRENCY = optInt(f("CURRENCY"));
    c.DOC_TYPE = optInt(f("DOC_TYPE"));
    c.ITEM_TYPE = optInt(f("ITEM_TYPE"));
    return c;
}

// ------------------------------------------------------------------ window

TfrmEditContract::TfrmEditContract(Tdm* dm, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditContract"));
    setWindowTitle(QStringLiteral("Заложен билет [нов]"));
    // A copy, so one window can be given its own picker without changing what later windows get.
    PickClient = DefaultPickClient;

    // The companion lists live in the same transaction as the contract and belong to the window.
    // They are for reading unless write statements are added, as is done below for the items.
    auto companion = [this](const QString& sql) {
        auto* d = new TDataSet(m_dm->IBTransaction, this);
        d->setSelectSQL(sql);
        return d;
    };
    qContactInfo = companion(QStringLiteral(
        "select CI.ID, CI.CONTACT_ID, CI.CONTACTINFO_TYPE_ID, T.NAME as TYPE_NAME, CI.TEXT from CONTACTINFO CI "
        "left join CONTACTINFO_TYPES T on T.ID = CI.CONTACTINFO_TYPE_ID where CI.CONTACT_ID = :CLIENT_ID order by CI.ID"));
    qContractPayments = companion(QStringLiteral("select * from CONTRACT_PAYMENTS where CONTRACT_ID = :C_ID order by ID"));
    // NEW_SUM is worked out by the database: a loan of 500 with 100 added gives 600. If either
    // part is null, the sum is null too.
    qContractAddons = companion(QStringLiteral(
        "select A.*, A.LOAN_AMOUNT + A.PAYMENT_LOAN as NEW_SUM from CONTRACT_ADDONS A where A.CONTRACT_ID = :C_ID order by A.ID"));
    // the history lists are never written back: in a shop that went over to
    // euro, the payments and additional loans of the days before are shown in
    // euro beside the contract's own euro figures
    EuroViews::ShowDayRowsInEuro(qContractPayments, QStringLiteral("PAYMENT_DATE"),
                                 {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("PAYMENT_LOAN"),
                                  QStringLiteral("PAYMENT_INTEREST"), QStringLiteral("PAYMENT_PREPAY")});
    // NEW_SUM is listed although it is derived, because the select has already added it up in the
    // old figures. Left out, a row could show a loan and an addition in euro beside a sum in leva.
    EuroViews::ShowDayRowsInEuro(qContractAddons, QStringLiteral("PAYMENT_DATE"),
                                 {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("PAYMENT_LOAN"), QStringLiteral("NEW_SUM")});
    qContractItems = companion(QStringLiteral(
        "select ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE from CONTRACT_ITEMS where CONTRACT_ID = :C_ID order by ID"));
    qContractItems->setInsertSQL(QStringLiteral(
        "insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, :CONTRACT_ID, :DESCRIPTION, :ITEM_VALUE)"));
    qContractItems->setModifySQL(QStringLiteral(
        "update CONTRACT_ITEMS set DESCRIPTION = :DESCRIPTION, ITEM_VALUE = :ITEM_VALUE where ID = :OLD_ID"));
    qContractItems->setDeleteSQL(QStringLiteral("delete from CONTRACT_ITEMS where ID = :OLD_ID"));
    // the lines of a group pledge are written with the contract, not one by one
    qContractItems->setCachedUpdates(true);
    // Fills in the key and the owner of a new line just before it is posted, so AddItem and
    // StartDraftCopy set only the description and the value. m_currentId is read at that moment
    // and must already be the right contract. A line that has its keys keeps them.
    qContractItems->beforePost = [this](TDataSet& d) {
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), m_dm->NextCounterValue(kItemCounter));
        if (d.field(QStringLiteral("CONTRACT_ID")).isNull()) d.setField(QStringLiteral("CONTRACT_ID"), m_currentId);
    };
    // Gives the four lists a parameter value before they are first opened. OpenContract puts the
    // contract's id in place of the 0, and updateClientLabel the client's.
    for (TDataSet* d : {qContactInfo, qContractPayments, qContractAddons, qContractItems})
        d->setParam(d == qContactInfo ? QStringLiteral("CLIENT_ID") : QStringLiteral("C_ID"), 0);

    // Comes after the companion datasets are made, since the grids built here put their models on
    // them.
    buildUi();
    btnCancel->setText(QStringLiteral("Изход"));
    // "Запис" keeps the window open.
    disconnect(btnSave, &QPushButton::clicked, nullptr, nullptr);
    // The button's earlier handlers are disconnected first; otherwise one click would run them as
    // well as SaveContract. The result is not needed here, because SaveContract reports its own
    // failures.
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveContract(); });
}

TfrmEditContract::~TfrmEditContract() = default;

void TfrmEditContract::buildUi()
{
    // Everything an operator uses fits a 1366×768 shop monitor without
    // scrolling: the client on three rows, the pages take whatever height is
    // left (and all the room of a larger screen), the status and document
    // buttons below them, the remarks and the status beside "Запис".
    layout()->setContentsMargins(6, 6, 6, 6);
    layout()->setSpacing(4);
    auto* root = new QVBoxLayout(Content());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);
    root->addWidget(buildClientGroup());

    pcPages = new QTabWidget;
    pcPages->setObjectName(QStringLiteral("pcPages"));
    pcPages->addTab(buildSubjectPage(), QStringLiteral("Предмет на Сделката"));
    pcPages->addTab(buildPaymentsPage(), QStringLiteral("Плащания"));
    pcPages->addTab(buildOtherPage(), QStringLiteral("Други"));
    // The photos page gets a function and not the id itself, because m_currentId changes during
    // the window's life: in OpenContract, ReopenOn and StartDraftCopy.
    tsPhotos = new TPhotosPage(m_dm, [this] { return m_currentId; });
    tsDocuments = new TContractDocumentsPage(*this);
    pcPages->addTab(tsPhotos, QStringLiteral("Снимки [0]"));
    pcPages->addTab(tsDocuments, QStringLiteral("Документи"));
    // The tab is looked up by its page at each change of the count, so the title stays on the
    // right tab even if the pages are reordered.
    connect(tsPhotos, &TPhotosPage::CountChanged, this,
            [this](int n) { pcPages->setTabText(pcPages->indexOf(tsPhotos), QStringLiteral("Снимки [%1]").arg(n)); });
    // The documents page is rebuilt at each visit, so it shows the contract as it is now, and the
    // photos page learns whether it is in view. The connection is made after the tabs are added:
    // adding the first one already emits currentChanged, at which time tsPhotos and tsDocuments do
    // not exist yet.
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int i) {
        if (pcPages->widget(i) == tsDocuments) tsDocuments->Rebuild();
        tsPhotos->SetActive(pcPages->widget(i) == tsPhotos);
    });
    root->addWidget(pcPages, 1);
    root->addWidget(buildBottom());
    // open filling the screen less its title bar (the pages grow), up to a
    // size where the lists stop gaining anything
    const QSize wanted(1700, 1000);
    // Without a primary screen the wanted size is used as it is.
    const QScreen* scr = QGuiApplication::primaryScreen();
    const QSize room = scr ? scr->availableGeometry().size() - QSize(16, 40) : wanted;
    // The smaller of wanted and available size, but not below what the layout needs. A screen with
    // 1366×728 available leaves 1350×688, which is below 1700×1000 and is taken; on a very large
    // screen the window stops at 1700×1000.
    resize(wanted.boundedTo(room).expandedTo(minimumSizeHint()));
}

QWidget* TfrmEditContract::buildClientGroup()
{
    auto* gb = new QGroupBox(QStringLiteral(" Информация за ЗАЛОГОДАТЕЛ "));
    auto* g = new QGridLayout(gb);
    lblClientName = new QLabel(QStringLiteral("< НЯМА ИЗБРАН >"));
    lblClientName->setTextFormat(Qt::PlainText);   // a typed name is shown as typed, never as markup
    QFont f = lblClientName->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    lblClientName->setFont(f);
    lblClientName->setStyleSheet(QStringLiteral("color: #0b3d91"));
    eClientId = new QLineEdit;
    eClientId->setObjectName(QStringLiteral("eClientId"));
    eClientId->setFixedWidth(70);
    // At most nine digits, so the number fits an int and toInt cannot overflow.
    eClientId->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), eClientId));
    eClientId->setToolTip(QStringLiteral("Номер на клиента от картотеката"));
    // editingFinished comes on Enter and also whenever the box is left. isModified tells typing
    // apart from setText, which resets it, so merely passing through the box does not load the
    // client again.
    connect(eClientId, &QLineEdit::editingFinished, this, [this] {
        if (!eClientId->isModified()) return;
        eClientId->setModified(false);
        const int id = eClientId->text().toInt();
        // An empty box reads as 0 and leaves the record's client as it is. The current client's
        // own number is skipped too, which spares a query and keeps the fields untouched.
        if (id > 0 && id != field(QStringLiteral("CLIENT_ID")).toInt()) SetClient(id);
    });

    // These boxes show the client columns of the record. SetClient writes those columns and
    // ShowFields brings them here, so the boxes are not filled directly.
    auto bindShow = [this](const char* fieldName, const QString& label) {
        QLineEdit* e = readOnlyEdit(0, Qt::AlignLeft);
        BindField(e, QLatin1String(fieldName), label);
        return e;
    };
    // three rows: the client, the identity numbers and the identity card
    g->setContentsMargins(6, 2, 6, 4);
    g->setVerticalSpacing(3);
    g->addWidget(new QLabel(QStringLiteral("Клиент №")), 0, 0);
    g->addWidget(eClientId, 0, 1);
    g->addWidget(lblClientName, 0, 2, 1, 6);
    g->addWidget(caption(QStringLiteral("ЕГН:")), 1, 0);
    g->addWidget(bindShow("CLIENT_EGN", QStringLiteral("ЕГН")), 1, 1);
    g->addWidget(caption(QStringLiteral("Град:")), 1, 2);
    g->addWidget(bindShow("CLIENT_CITY", QStringLiteral("Град")), 1, 3);
    g->addWidget(caption(QStringLiteral("Адрес:")), 1, 4);
    g->addWidget(bindShow("CLIENT_ADDRESS", QStringLiteral("Адрес")), 1, 5, 1, 3);
    g->addWidget(caption(QStringLiteral("ЛК №")), 2, 0);
    g->addWidget(bindShow("CLIENT_PASS_NO", QStringLiteral("ЛК №")), 2, 1);
    g->addWidget(caption(QStringLiteral("ЛК Изд.:")), 2, 2);
    g->addWidget(bindShow("CLIENT_PASS_ISSUER", QStringLiteral("ЛК Изд.")), 2, 3);
    g->addWidget(caption(QStringLiteral("МВР:")), 2, 4);
    g->addWidget(bindShow("CLIENT_PASS_CITY", QStringLiteral("МВР")), 2, 5);
    g->addWidget(caption(QStringLiteral("ЛК изд. на:")), 2, 6);
    g->addWidget(bindShow("CLIENT_PASS_DATE", QStringLiteral("ЛК изд. на")), 2, 7);
    // Bound without an editor: the number box is filled by recordChanged and SetClient, and its
    // typing goes through SetClient. The binding gives the field its label.
    BindField(nullptr, QStringLiteral("CLIENT_ID"), QStringLiteral("Залогодател"));

    auto* gbContacts = new QGroupBox(QStringLiteral(" Контакти "));
    auto* vc = new QVBoxLayout(gbContacts);
    vc->setContentsMargins(4, 0, 4, 2);
    auto* grid = new QTableView;
    auto* m = new TDataSetModel(qContactInfo, grid);
    m->setColumns({{QStringLiteral("TYPE_NAME"), QStringLiteral("Тип"), TDataSetModel::Format::Text, 90},
                   {QStringLiteral("TEXT"), QStringLiteral("Информация"), TDataSetModel::Format::Text, 180}});
    grid->setModel(m);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setFixedHeight(72);
    grid->verticalHeader()->setDefaultSectionSize(20);
    vc->addWidget(grid);
    g->addWidget(gbContacts, 0, 8, 3, 1);

    btnClients = new QPushButton(QStringLiteral("Картотека Клиенти"));
    btnClients->setObjectName(QStringLiteral("btnClients"));
    connect(btnClients, &QPushButton::clicked, this, [this] { ChooseClient(); });
    btnEditMode = new QPushButton(QStringLiteral("Режим редакция"));
    btnEditMode->setObjectName(QStringLiteral("btnEditMode"));
    btnEditMode->setToolTip(QStringLiteral("Позволява редакция на активен договор след въвеждане на административна парола."));
    connect(btnEditMode, &QPushButton::clicked, this, [this] { EnterEditMode(); });
    chkProxy = new QCheckBox(QStringLiteral("С пълномощно"));
    chkProxy->setToolTip(QStringLiteral("Клиентът не е собственик на заложената вещ!"));
    // The box is the reverse of the stored value: checked means IS_OWNER 0. recordChanged sets the
    // box from the record, and the guard keeps that from being written back as an operator's
    // choice.
    connect(chkProxy, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating) return;
        setField(QStringLiteral("IS_OWNER"), on ? 0 : 1);
    });
    auto* vb = new QVBoxLayout;
    vb->addWidget(btnClients);
    vb->addWidget(btnEditMode);
    vb->addWidget(chkProxy);
    vb->setSpacing(3);
    vb->addStretch();
    g->addLayout(vb, 0, 9, 3, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 2);
    g->setColumnStretch(7, 1);
    g->setColumnStretch(8, 2);
    return gb;
}

// Number boxes go round the ordinary field binding: the field is registered without an editor,
// numberEdited turns the text into a value at each keystroke, and showNumbers writes the value
// back as text. Negative decimals mark a whole number.
void TfrmEditContract::bindNumber(QLineEdit* e, const QString& fieldName, const QString& label, int decimals)
{
    BindField(nullptr, fieldName, label);
    e->setAlignment(Qt::AlignRight);
    // With 2 decimals the pattern accepts "12,5" and "-3.25"; a whole number takes up to nine
    // digits, so it fits an int. It limits the form of the text, not the range: Validate refuses
    // the values that make no sense.
    const QString re = decimals < 0 ? QStringLiteral("-?[0-9]{0,9}") : QStringLiteral("-?[0-9]{0,12}([.,][0-9]{0,%1})?").arg(decimals);
    // Letters are kept out by the validator except in "Сума", which reads its text itself on leaving.
    if (fieldName != u"LOAN") e->setValidator(new QRegularExpressionValidator(QRegularExpression(re), e));
    m_numbers << NumberBinding{e, fieldName, decimals};
    // The lambda holds its own copy, since the list may move its elements when the next number is
    // added. textEdited is emitted for typing and not for setText, so showNumbers does not set it
    // off.
    const NumberBinding b = m_numbers.last();
    connect(e, &QLineEdit::textEdited, this, [this, b](const QString& t) { numberEdited(b, t); });
    e->installEventFilter(this);
}

// Stores what has been typed so far and recomputes at once, so the dues follow the keystrokes. A
// comma counts as a decimal point: "12,5" is stored as 12.5.
void TfrmEditContract::numberEdited(const NumberBinding& b, const QString& text)
{
    if (m_updating || !DataSet()) return;
    QString t = text.trimmed();
    t.replace(u',', u'.');
    // Stays null when the text is empty or cannot be read. Null and not 0, so that a required
    // number which was cleared is reported as missing.
    QVariant v;
    if (!t.isEmpty()) {
        double x = 0;
        if (ParseNumber(t, &x)) v = b.decimals < 0 ? QVariant(int(x)) : QVariant(x);
    }
    setField(b.field, v);
    fieldChanged(b.field);
}

// Writes the record's numbers into their boxes, passing over the one being typed in. Without that
// exception, typing 100 in the loan would fail at the first key: the 1 would turn into "1.00"
// under the cursor.
void TfrmEditContract::showNumbers(QLineEdit* except)
{
    // The earlier value is kept and put back instead of false, because recordChanged calls this
    // while it holds the flag itself.
    const bool was = m_updating;
    m_updating = true;
    for (const NumberBinding& b : m_numbers) {
        if (b.editor == except) continue;
        const QVariant v = field(b.field);
        QString t;
        if (!v.isNull()) t = b.decimals < 0 ? QString::number(v.toInt()) : QString::number(v.toDouble(), 'f', b.decimals);
        // An unchanged text is left alone, which keeps the cursor and the selection where they
        // are.
        if (b.editor->text() != t) b.editor->setText(t);
    }
    m_updating = was;
}

QWidget* TfrmEditContract::buildBottom()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    // the remarks and the status share the row of "Запис" and "Изход"
    auto* rem = new QHBoxLayout;
    rem->setContentsMargins(0, 0, 0, 0);
    auto* remarks = new QPlainTextEdit;
    remarks->setObjectName(QStringLiteral("mRemarks"));
    remarks->setTabChangesFocus(true);
    remarks->setFixedHeight(44);
    BindField(remarks, QStringLiteral("REMARKS"), QStringLiteral("Бележки"));
    rem->addWidget(new QLabel(QStringLiteral("Бележки")));
    rem->addWidget(remarks, 1);
    auto* labels = new QVBoxLayout;
    lblStatus = new QLabel;
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setToolTip(QStringLiteral("Статус на договора"));
    QFont f = lblStatus->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lblStatus->setFont(f);
    lblStatus->setStyleSheet(QStringLiteral("color: #006400"));
    // room for the longest status, so none is ever cut
    lblStatus->setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("Активен-продължение")) + 4);
    lblAuthor = new QLabel;
    lblAuthor->setTextFormat(Qt::PlainText);   // a worker's name as typed in the register
    lblAuthor->setToolTip(QStringLiteral("Автор на документа."));
    labels->setSpacing(0);
    labels->addWidget(lblStatus);
    labels->addWidget(lblAuthor);
    rem->addLayout(labels);
    // Goes into the base form's own button row, at its start and with the stretch, so the remarks
    // take the width the buttons leave.
    ButtonRow()->insertLayout(0, rem, 1);

    auto* row = new QHBoxLayout;
    auto* gbStatus = new QGroupBox(QStringLiteral(" Статус на сделката  "));
    auto* sh = new QHBoxLayout(gbStatus);
    sh->setContentsMargins(4, 0, 4, 4);
    sh->setSpacing(4);
    // The object name lets a button be found from outside by name. Whether it is enabled is not
    // settled here but in updateActions, which runs after each change of the record.
    auto mk = [sh](const char* text, const char* name, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        sh->addWidget(b);
        return b;
    };
    btnSign = mk("Подписан", "btnSign",
                 "Подписване на договор\n1. Статус Активен.\n2. Заемът се отчита в касовата книга.");
    btnRedeem = mk("Приключен", "btnRedeem",
                   "Приключване на договор\n1. Лихвите, таксите и главницата се отчитат в касовата книга.");
    btnDefault = mk("Неиздължил се", "btnDefault",
                    "Прекратяване поради неизпълнение\n1. Статус Неизпълнен.\n2. Заложените вещи стават придобити стоки.");
    btnProlong = mk("Удължаване", "btnProlong",
                    "Продължаване без промени\n1. Статус Приключен.\n2. Създава се ново копие на договора.");
    btnContinue = mk("Преподписване", "btnContinue",
                     "Продължаване с промени\n1. Статус Приключен.\n2. Създава се ново копие на договора.");
    btnPartPay = mk("Част.Плащане", "btnPartPay",
                    "Плащане по договор\n1. Плащане на натрупани лихви и такси.\n2. С частично погасяване на главница.\n3. Предплащане на лихви и такси.");
    btnAddon = mk("Додаване", "btnAddon",
                  "Допълнителен заем\n1. Лихвите и таксите преминават в тези от предходен период.\n2. Допълнителната сума се добавя към главницата.");
    // Signing is done by this window, since it ends in the ordinary save. The other six operations
    // are handed to TEditContractOps through RunOperation.
    connect(btnSign, &QPushButton::clicked, this, [this] { SignContract(); });
    connect(btnRedeem, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::Redeem); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::Default); });
    connect(btnProlong, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::Prolong); });
    connect(btnContinue, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::Continue); });
    connect(btnPartPay, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::PartialPayment); });
    connect(btnAddon, &QPushButton::clicked, this, [this] { RunOperation(TContractAction::AdditionalLoan); });
    row->addWidget(gbStatus, 1);

    auto* gbDoc = new QGroupBox(QStringLiteral(" Документ "));
    auto* dh = new QHBoxLayout(gbDoc);
    dh->setContentsMargins(4, 0, 4, 4);
    dh->setSpacing(4);
    cbDocType = new QComboBox;
    // The item data is what DOC_TYPE stores: 0 for "Договор за залог" and 1 for "Заложен билет".
    // PrintContract picks the document by comparing it with 1, so these numbers must not change.
    cbDocType->addItem(QStringLiteral("Договор за залог"), 0);
    cbDocType->addItem(QStringLiteral("Заложен билет"), 1);
    BindField(cbDocType, QStringLiteral("DOC_TYPE"), QStringLiteral("Документ"));
    btnPrint = new QPushButton(QStringLiteral("Печат"));
    btnPrint->setToolTip(QStringLiteral("Преглед и печат на документ за залог"));
    btnROrder = new QPushButton(QStringLiteral("Разх. Ордер"));
    btnROrder->setToolTip(QStringLiteral("Печат на разходен  ордер за отчет на дадената сума по залога"));
    btnPOrder = new QPushButton(QStringLiteral("Прих. Ордер"));
    btnPOrder->setToolTip(QStringLiteral("Печат на приходен ордер за отчет на върнати суми"));
    m_receiptMenu = new QMenu(btnPOrder);
    connect(btnPOrder, &QPushButton::clicked, this, [this] {
        // The menu is filled before it is measured, because its height decides where it opens: one
        // 120 pixels high starts 120 pixels above the button's top edge.
        QMenu* m = ReceiptMenu();
        // the menu opens upward, above the button
        m->popup(btnPOrder->mapToGlobal(QPoint(0, -m->sizeHint().height())));
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintContract(); });
    connect(btnROrder, &QPushButton::clicked, this, [this] { PrintExpenseOrder(); });
    dh->addWidget(cbDocType);
    dh->addWidget(btnPrint);
    dh->addWidget(btnROrder);
    dh->addWidget(btnPOrder);
    row->addWidget(gbDoc);
    v->addLayout(row);
    return w;
}

// ------------------------------------------------------------------ record access

QVariant TfrmEditContract::field(const QString& name) const
{
    // Gives null when there is no dataset, when it is closed or when it lacks the column. Callers
    // can therefore read before a contract is opened; toInt then makes it 0 and toString an empty
    // text.
    const TDataSet* ds = DataSet();
    if (!ds || !ds->isOpen() || !ds->hasField(name)) return QVariant();
    return ds->field(name);
}

// Does nothing without a dataset. It starts no recalculation of its own: whoever changes a field
// on which the dues or buttons depend calls fieldChanged or recordChanged afterwards.
void TfrmEditContract::setField(const QString& name, const QVariant& value)
{
    if (TDataSet* ds = DataSet()) ds->setField(name, value);
}

// ------------------------------------------------------------------ opening

void TfrmEditContract::OpenContract(TDataSet* ds)
{
    // Expects the dataset open and already in insert or edit state. The order matters: id and
    // defaults first, then the lists that hang on the id, then the tariffs and brands, and last
    // the display, which uses them all. The dataset stays with the caller.
    SetDataSet(ds);
    m_inserted = ds->state() == TDataSet::State::Insert;
    // The window follows the dataset: a new state, another record or a reset each leads to a full
    // redraw, so recordChanged must tolerate being called repeatedly.
    connect(ds, &TDataSet::stateChanged, this, [this] { recordChanged(); });
    connect(ds, &TDataSet::currentChanged, this, [this] { recordChanged(); });
    connect(ds, &TDataSet::reset, this, [this] { recordChanged(); });
    setWindowTitle(m_inserted ? QStringLiteral("Заложен билет [нов]") : QStringLiteral("Заложен билет [преглед]"));
    pcPages->setCurrentWidget(tsSubject);

    // The defaults below are not the operator's changes. With the flag set they do not run
    // fieldChanged, which would compute dues on a half-filled record.
    m_updating = true;
    const QVariant id = field(QStringLiteral("ID"));
    // No id means a new contract. Its number is drawn now but kept in m_currentId alone; the ID
    // field stays null until BeforeSave.
    if (id.isNull()) {
        m_currentId = m_dm->NextCounterValue(kContractCounter);
        // Lines stored earlier under this id would otherwise appear in the new contract's list and
        // enter its total.
        m_dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
        setField(QStringLiteral("DOC_TYPE"), 1);
        bool ok = false;
        // The setting is a position in the list: "5" gives the last entry with key 10. Text, a
        // negative number or one past the end falls back to position 2, which carries key 3.
        int pos = m_dm->ReadConfig(QStringLiteral("DEFAULT_ITEM_TYPE"), QStringLiteral("2")).trimmed().toInt(&ok);
        if (!ok || pos < 0 || pos >= cbItemType->count()) pos = 2;
        setField(QStringLiteral("ITEM_TYPE"), cbItemType->itemData(pos));
    } else {
        m_currentId = id.toInt();
    }
    if (m_inserted) {
        if (field(QStringLiteral("CONTRACT_NO")).isNull()) {
            // With an empty table the maximum is null and the proposal is made from no value.
            // m_proposedNo is remembered so that the save can tell an untouched proposal from a
            // number typed by hand.
            const QVariant mx = m_dm->SelectValue(QStringLiteral("select max(CONTRACT_NO) from CONTRACTS"));
            m_proposedNo = ProposeContractNumber(mx.isNull() ? std::nullopt : std::optional<int>(mx.toInt()));
            setField(QStringLiteral("CONTRACT_NO"), m_proposedNo);
        }
        if (field(QStringLiteral("CONTRACT_TIME")).isNull()) {
            QDateTime now = QDateTime::currentDateTime();
            // Seconds are dropped because the editor shows minutes; the stored time is then the
            // one the operator sees.
            now.setTime(QTime(now.time().hour(), now.time().minute()));
            setField(QStringLiteral("CONTRACT_TIME"), now);
            // Set by hand, since fieldChanged, which normally derives the date from the time, is
            // held off here.
            setField(QStringLiteral("CONTRACT_DATE"), now.date());
        }
        if (field(QStringLiteral("OWN_AFTER_DAYS")).isNull()) {
            // A missing or non-numeric setting leaves the field for the operator.
            bool ok = false;
            const int days = m_dm->ReadConfig(QStringLiteral("OWN_AFTER_DAYS"), QString()).trimmed().toInt(&ok);
            if (ok) setField(QStringLiteral("OWN_AFTER_DAYS"), days);
        }
    }
    m_updating = false;

    qContractPayments->setParam(QStringLiteral("C_ID"), m_currentId);
    qContractAddons->setParam(QStringLiteral("C_ID"), m_currentId);
    qContractItems->setParam(QStringLiteral("C_ID"), m_currentId);
    m_dm->ReopenDataSet(qContractPayments);
    m_dm->ReopenDataSet(qContractAddons);
    m_dm->ReopenDataSet(qContractItems);
    tsPhotos->Reload();

    // Kept for updateMinimums, which runs while the operator types and should not read the tariffs
    // each time. ProposeRates loads them again.
    m_taxRows = ::LoadTaxRows(*m_dm);
    // Just the exact text "1" shows the charge. A missing setting reads as "0" and hides it.
    const bool use3 = m_dm->ReadConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("0")) == u"1";
    const bool use4 = m_dm->ReadConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("0")) == u"1";
    for (QWidget* w : m_slot3) w->setVisible(use3);
    for (QWidget* w : m_slot4) w->setVisible(use4);

    cbBrand->clear();
    // The blank first entry stands for no brand. recordChanged selects index 0 for it and
    // brandLeft counts real brands from index 1, so it has to stay first.
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));

    // The bound editors are filled first; recordChanged then sets what is not bound: numbers,
    // brand, client number, labels and dues.
    ShowFields();
    recordChanged();
}

void TfrmEditContract::AfterShow()
{
    if (!DataSet()) return;
    // A null status reads as 0 and counts as an open contract.
    const int status = field(QStringLiteral("STATUS")).toInt();
    m_endClosed->setVisible(status > 2);
    m_endOpen->setVisible(status <= 2);
    if (field(QStringLiteral("IS_ANNEX")).isNull()) setField(QStringLiteral("IS_ANNEX"), 0);
    if (auto* storage = findChild<QComboBox*>(QStringLiteral("cbStorage"))) {
        // Clearing and refilling the list changes the text in the box, so the stored place is put
        // aside first and set again afterwards. The flag marks these changes as the window's own.
        const QString current = field(QStringLiteral("STORAGE_INFO")).toString();
        m_updating = true;
        storage->clear();
        storage->addItems(m_dm->ReadMRU(kStorageMru));
        storage->setEditText(current);
        m_updating = false;
    }
    ShowFields();
    if (field(QStringLiteral("CLIENT_ID")).isNull()) {
        // A client chosen before the window was opened comes as a call parameter, and -1 stands
        // for none. Without one, the choice of a client starts at once, since a contract cannot be
        // saved without it.
        const int id = TakeCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), -1).toInt();
        if (id >= 0) SetClient(id);
        else ChooseClient();
    }
}

// ------------------------------------------------------------------ reactions

bool TfrmEditContract::subjectEnabled() const { return m_subjectEnabled; }

// The flag and the page go together. Controls outside the page, and methods such as AddItem and
// ProposeRates, ask the flag, so disabling the page alone would leave them working.
void TfrmEditContract::setSubjectEnabled(bool on)
{
    m_subjectEnabled = on;
    tsSubject->setEnabled(on);
}

bool TfrmEditContract::activeEqualsLoan() const
{
    // Whole numbers, halves to even, as the shop compares them.
    const double a = std::nearbyint(field(QStringLiteral("ACTIVE_AMOUNT")).toDouble());
    // 100.50 and 100.00 both round to 100 and count as equal, while 101.50 rounds to 102 and
    // differs from 101.00. A missing amount counts as 0.
    const double l = std::nearbyint(field(QStringLiteral("LOAN")).toDouble());
    return a == l;
}

// Redraws everything that depends on the record. It writes to widgets and not to the record, so
// the dataset's signals can call it without setting off another change.
void TfrmEditContract::recordChanged()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    // Kept and restored because callers may already hold the flag; setting it to false at the end
    // would release it under them.
    const bool was = m_updating;
    m_updating = true;
    updateClientLabel();
    updateStatus();
    const QVariant user = field(QStringLiteral("USER_ID"));
    QString author;
    // A contract without an author, or with author 0, shows an empty label and costs no query.
    if (!user.isNull() && user.toInt() != 0) {
        const QVariant name = m_dm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"), {{QStringLiteral("ID"), user.toInt()}});
        author = QStringLiteral("издал: ") + name.toString();
    }
    lblAuthor->setText(author);
    lblLastPaid->setText(FormatDate(field(QStringLiteral("PAID_BEFORE_TERM_DATE")).toDate()));
    // Checked just for a stored 0. toInt makes 0 of a null as well, so the null test keeps a new
    // contract from showing a proxy.
    chkProxy->setChecked(field(QStringLiteral("IS_OWNER")).toInt() == 0 && !field(QStringLiteral("IS_OWNER")).isNull());
    const QVariant brand = field(QStringLiteral("ITEM_BRAND"));
    // A brand id missing from the list gives -1, which becomes the blank entry; the record keeps
    // its id.
    const int bi = brand.isNull() ? 0 : cbBrand->findData(brand.toInt());
    cbBrand->setCurrentIndex(bi < 0 ? 0 : bi);
    const QVariant cid = field(QStringLiteral("CLIENT_ID"));
    eClientId->setText(cid.isNull() ? QString() : QString::number(cid.toInt()));
    // The box with the cursor is passed over, so a redraw while typing does not rewrite the text
    // under the operator's hands.
    showNumbers(qobject_cast<QLineEdit*>(focusWidget()));
    m_updating = was;
    updatePanels();
    updateUnits();
    updateActiveAmountVisible();
    updateCharges();
    updateActions();
}

// Runs after one field has been changed by the operator, or after a calculation standing for such
// a change. First come the fields that follow directly from it, under the flag; then minimums,
// units, dues and buttons, each built on the results before it.
void TfrmEditContract::fieldChanged(const QString& name)
{
    if (m_updating || !DataSet()) return;
    m_updating = true;
    if (name == u"CONTRACT_TIME") {
        const QDateTime t = field(name).toDateTime();
        setField(QStringLiteral("CONTRACT_DATE"), t.isValid() ? QVariant(t.date()) : QVariant());
    } else if (name == u"LOAN") {
        // A new loan sets the active amount to the same sum. That is why EnterEditMode closes the
        // loan box when the two already differ.
        setField(QStringLiteral("ACTIVE_AMOUNT"), field(QStringLiteral("LOAN")));
    } else if (name == u"CLIENT_NAME") {
        updateClientLabel();
    } else if (name == u"STATUS") {
        updateStatus();
    }
    m_updating = false;
    // The minimums come from these inputs. They are written to the record before updateCharges,
    // which reads them from there.
    if (name == u"LOAN" || name == u"INTEREST" || name == u"INTEREST2" || name == u"INTEREST3") updateMinimums();
    if (name == u"ITEM_TYPE") updatePanels();
    updateUnits();
    showNumbers(qobject_cast<QLineEdit*>(focusWidget()));
    updateActiveAmountVisible();
    updateCharges();
    updateActions();
}

// Shows the client's name and contacts. Without a client the contact list is closed, so it does
// not go on showing the previous one's telephones.
void TfrmEditContract::updateClientLabel()
{
    const QVariant id = field(QStringLiteral("CLIENT_ID"));
    if (id.isNull()) {
        lblClientName->setText(QStringLiteral("< НЯМА ИЗБРАН >"));
        qContactInfo->close();
        return;
    }
    lblClientName->setText(field(QStringLiteral("CLIENT_NAME")).toString());
    qContactInfo->setParam(QStringLiteral("CLIENT_ID"), id.toInt());
    m_dm->ReopenDataSet(qContactInfo);
}

void TfrmEditContract::updateStatus()
{
    const TContract c = ContractFromRecord(*DataSet());
    if (!c.STATUS) lblStatus->clear();
    else if (*c.STATUS >= 1 && *c.STATUS <= 4) lblStatus->setText(ContractStatusLabel(c));
    // The contract's data is open while it is new or a draft, and beyond that only in editing
    // mode. The panels follow, since the templates show just while the data is open.
    setSubjectEnabled(m_editMode || !c.STATUS || *c.STATUS <= 1);
    updatePanels();
}

void TfrmEditContract::updatePanels()
{
    const int kind = field(QStringLiteral("ITEM_TYPE")).toInt();
    pnlTechnics->setVisible(kind == 1);
    pnlVehicle->setVisible(kind == 2);
    pnlItems->setVisible(kind == 10);
    // One description memo serves every kind; the group of items writes it itself.
    mDescription->setReadOnly(kind == 10);
    lblDescription->setText(kind == 2 ? QStringLiteral("Описание на залог на автомобил") : QStringLiteral("Описание на залога"));
    const bool memoKind = kind != 1 && kind != 2 && kind != 10;
    gbTemplates->setVisible(memoKind && m_subjectEnabled);
}

void TfrmEditContract::updateUnits()
{
    // a contract closed in leva before the change keeps its leva figures: they
    // are marked as leva, never labelled with the euro
    // a contract not yet saved is made in the shop's currency (BeforeSave writes it)
    const QVariant stored = field(QStringLiteral("CURRENCY"));
    const QVariant currency = stored.isNull() ? QVariant(ShopCurrency()) : stored;
    const int own = EuroViews::ContractValuesInLeva(currency) ? CURRENCY_LEVA : ShopCurrency();
    QDate cashout = field(QStringLiteral("CONTRACT_CASHOUT_DATE")).toDate();
    if (!cashout.isValid()) cashout = field(QStringLiteral("CONTRACT_DATE")).toDate();
    const int loan = EuroViews::ContractLoanInLeva(currency, field(QStringLiteral("STATUS")), cashout,
                                                   field(QStringLiteral("BRANCH_ID")))
                         ? CURRENCY_LEVA
                         : ShopCurrency();
    lblLoanUnit->setText(CurrencySymbolOf(loan));
    lblActiveUnit->setText(CurrencySymbolOf(own));
    lblCurrencyNote->setVisible(own == CURRENCY_LEVA && ShopCurrency() == CURRENCY_EURO);
    lblCurrencyNote->setText(QStringLiteral("Сумите на договора са в %1 (%2).")
                                 .arg(CurrencyWordOf(CURRENCY_LEVA), CurrencySymbolOf(CURRENCY_LEVA)));
    for (int k = 0; k < 4; ++k) {
        const QVariant w = field(QLatin1String(kWayFields[k]));
        lblUnit[size_t(k)]->setText(ChargeUnitText(w.isNull() ? 0 : w.toInt(), own));
        for (int way : {CHARGE_LEVA_PER_DAY, CHARGE_FIXED}) {
            const int i = cbWay[size_t(k)]->findData(way);
            if (i >= 0) cbWay[size_t(k)]->setItemText(i, ChargeTypeBoxText(way, own));
        }
    }
}

void TfrmEditContract::updateActiveAmountVisible()
{
    m_activeRow->setVisible(!activeEqualsLoan());
}

// Recalculates the three minimums from the rates, kind, loan and loaded tariffs, and writes them
// into the record. It displays nothing; updateCharges has to follow.
void TfrmEditContract::updateMinimums()
{
    if (!DataSet()) return;
    const TMinInterestSettings& s = m_dm->Business.minInterest;
    const TEntryMinimums m = EntryMinimums(field(QStringLiteral("INTEREST")).toDouble(), field(QStringLiteral("INTEREST2")).toDouble(),
                                           field(QStringLiteral("INTEREST3")).toDouble(), field(QStringLiteral("ITEM_TYPE")).toInt(),
                                           field(QStringLiteral("LOAN")).toDouble(), m_taxRows, s);
    setField(QStringLiteral("MIN_INTEREST"), m.MIN_INTEREST);
    setField(QStringLiteral("MIN_INTEREST2"), m.MIN_INTEREST2);
    setField(QStringLiteral("MIN_INTEREST3"), m.MIN_INTEREST3);
}

// Works out what the contract owes today and fills the boxes of both pages. The dues are not
// written to the record: they are computed anew on each call.
void TfrmEditContract::updateCharges()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    const TContract c = ContractFromRecord(*DataSet());
    TDuesSettings settings;
    settings.FIX_INCOMP_DATE_CALC = m_dm->Business.fixIncompDateCalc;
    TContractDues dues;
    ContractDues(c, QDate::currentDate(), settings, dues);
    const double sums[4] = {dues.INTEREST_SUM, dues.INTEREST2_SUM, dues.INTEREST3_SUM, dues.INTEREST4_SUM};
    // chargesSet tells whether there was enough to compute with. If not, the boxes stay empty,
    // because 0.00 would read as nothing owed.
    for (int k = 0; k < 4; ++k) eChargeSum[size_t(k)]->setText(dues.chargesSet ? MoneyText(sums[k]) : QString());
    for (int k = 0; k < 3; ++k) {
        const QVariant m = field(QLatin1String(kMinFields[k]));
        eMinimum[size_t(k)]->setText(m.isNull() ? QString() : MoneyText(m.toDouble()));
    }
    ePenaltyDays->setText(dues.PENALTY_DAYS ? QString::number(*dues.PENALTY_DAYS) : QString());
    eSumAll->setText(dues.chargesSet ? MoneyText(dues.SUM_ALL) : QString());
    ePeriods->setText(dues.chargesSet ? QString::number(dues.PERIODS) : QString());
    // Kept in members for the payments page, whose boxes are refreshed at the end of this method.
    m_interestDays = dues.chargesSet ? QString::number(dues.INTEREST_DAYS) : QString();
    m_ownSalePrice = dues.chargesSet ? MoneyText(dues.OWN_SALE_PRICE) : QString();
    eEndDisplay->setText(ShortDateText(dues.CONTRACT_END_DISPLAY));
    eContractEnd->setText(ShortDateText(c.CONTRACT_END));
    eActualTerm->setText(dues.ACTUAL_TERM ? QString::number(*dues.ACTUAL_TERM) : QString());

    // Hints with the charge of one day, and the mark of an applied minimum.
    static const char* const hints[4] = {"Лихва за целия период на договора. По %.2f на ден.",
                                         "Такса за целия период на договора. По %.2f на ден.",
                                         "Такса управление за целия период на договора. По %.2f на ден.",
                                         "Натрупана наказателна лихва. По %.2f на ден."};
    const std::optional<double> rates[4] = {c.INTEREST, c.INTEREST2, c.INTEREST3, c.INTEREST4};
    const std::optional<int> ways[4] = {c.INTEREST_TYPE, c.INTEREST2_TYPE, c.INTEREST3_TYPE, c.INTEREST4_TYPE};
    for (int k = 0; k < 4; ++k) {
        // One day's charge needs amount, term, rate and way together; testing them here also makes
        // it legal to dereference them below.
        const bool set = c.ACTIVE_AMOUNT && c.CONTRACT_TERM && rates[k] && ways[k];
        if (set) {
            const int term = *c.CONTRACT_TERM;
            // The charge for one day of the term, with 0 as the last argument where a minimum
            // would go. With "По %.2f на ден." a result of 0.5 reads 0.50.
            const double perDay = Charge(1, term, *c.ACTIVE_AMOUNT, *rates[k], *ways[k], 0);
            eChargeSum[size_t(k)]->setToolTip(QString::asprintf(hints[k], perDay));
        }
        if (k < 3) {
            bool mark = false;
            if (set && dues.chargesSet) {
                const int term = *c.CONTRACT_TERM;
                // A term below 2 days is counted as one day.
                const int d = term < 2 ? 1 : term;
                // Compares the amount shown with the plain charge for the whole term. With 4.00
                // for the term, 10.00 gets the mark; 4.00 does not, since it would have to exceed
                // 4.005. The half cent keeps floating-point noise from showing the mark.
                mark = sums[k] > roundx(2, Charge(d, term, *c.ACTIVE_AMOUNT, *rates[k], *ways[k], 0)) + 0.005;
            }
            lblMinApplied[size_t(k)]->setVisible(mark);
        }
    }
    // Stays last: the functions read the charge boxes and the two members filled above.
    for (auto& [e, fn] : m_views) e->setText(fn());
}

// Sets the buttons from a fresh snapshot of the record. The operations follow
// ContractActionEnabled, the rule SignContract checks again itself, so a call that does not come
// from the button meets the same limit.
void TfrmEditContract::updateActions()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    const TContract c = ContractFromRecord(*DataSet());
    const bool saved = c.ID.has_value();
    const int status = c.STATUS.value_or(0);
    btnClients->setEnabled(m_subjectEnabled);
    eClientId->setEnabled(m_subjectEnabled);
    // Editing mode is offered just while the data is closed; a draft is open without it.
    btnEditMode->setEnabled(!m_subjectEnabled);
    btnSign->setEnabled(ContractActionEnabled(c, TContractAction::Sign, m_subjectEnabled));
    const bool ops = true;
    btnRedeem->setEnabled(ops && ContractActionEnabled(c, TContractAction::Redeem, m_subjectEnabled));
    btnDefault->setEnabled(ops && ContractActionEnabled(c, TContractAction::Default, m_subjectEnabled));
    btnProlong->setEnabled(ops && ContractActionEnabled(c, TContractAction::Prolong, m_subjectEnabled));
    btnContinue->setEnabled(ops && ContractActionEnabled(c, TContractAction::Continue, m_subjectEnabled));
    btnPartPay->setEnabled(ops && ContractActionEnabled(c, TContractAction::PartialPayment, m_subjectEnabled));
    btnAddon->setEnabled(ops && ContractActionEnabled(c, TContractAction::AdditionalLoan, m_subjectEnabled));
    btnROrder->setEnabled(saved && status > 1);
    if (auto* del = findChild<QPushButton*>(QStringLiteral("btnRemoveItem"))) del->setEnabled(m_subjectEnabled && !qContractItems->isEmpty());
}

// ------------------------------------------------------------------ events

bool TfrmEditContract::eventFilter(QObject* o, QEvent* e)
{
    // Works for the boxes that installed it: the numbers and the brand. The proposal of rates
    // comes before the rewriting of the numbers, so the boxes show the new rates at once.
    if (e->type() == QEvent::FocusOut) {
        if (o == eLoan) ProposeRates();
        if (o == cbBrand) brandLeft();
        for (const NumberBinding& b : m_numbers)
            if (b.editor == o) {
                // Called without an exception, so the box just left is tidied as well: "1000,5"
                // becomes "1000.50". Text that could not be read disappears, since the record
                // holds null for it.
                showNumbers();
                break;
            }
    }
    // The event goes on to the base form, so the box still loses focus in the normal way.
    return TfrmBaseDBEditForm::eventFilter(o, e);
}

bool TfrmEditContract::CloseQuery(int result)
{
    // The base form decides first; if it keeps the window open, the lines must not be deleted.
    if (!TfrmBaseDBEditForm::CloseQuery(result)) return false;
    // Items of a new contract that was never saved go with it.
    if (m_inserted && !m_savedOnce && m_currentId > 0) {
        // A failed clean-up does not keep the operator in the window. OpenContract deletes lines
        // under a newly drawn id in any case.
        try {
            m_dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
        } catch (const std::exception&) {
        }
    }
    return true;
}

// ------------------------------------------------------------------ client

void TfrmEditContract::ChooseClient()
{
    if (!PickClient) {
        // No clients register wired: the client is typed by its number.
        eClientId->setFocus();
        eClientId->selectAll();
        return;
    }
    // Tells the register to hand its selection back. The answer may come as the function's result
    // or as a call parameter, and a positive result wins.
    PutCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"), QStringLiteral("1"));
    const int picked = PickClient();
    TakeCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"));   // not left for the next opening of the register
    int id = TakeCallParam(QStringLiteral("CLIENTS::SELECTION"), -1).toInt();
    if (picked > 0) id = picked;
    // Closing the register without a choice leaves the contract's client as it was.
    if (id <= 0) return;
    SetClient(id);
}

// Puts another client on the contract. False means no client has that number, and the record is
// then untouched.
bool TfrmEditContract::SetClient(int clientId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral(
        "select FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_ISSUER, PASS_CITY, PASS_DATE "
        "from CLIENTS where ID = :ID"), {{QStringLiteral("ID"), clientId}});
    if (r.isEmpty()) {
        // The number box returns to the contract's present client, so it does not show a number
        // the record does not have.
        eClientId->setText(field(QStringLiteral("CLIENT_ID")).isNull() ? QString() : field(QStringLiteral("CLIENT_ID")).toString());
        return false;
    }
    // The client columns come from the join and would change only when the record is read again,
    // so they are copied in by hand. They are not among the written columns: what is saved is
    // CLIENT_ID.
    setField(QStringLiteral("CLIENT_ID"), clientId);
    // Joined as in the select, with a space for a missing part too, so the name looks the same
    // before and after a save.
    setField(QStringLiteral("CLIENT_NAME"),
             r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString());
    setField(QStringLiteral("CLIENT_EGN"), r.value(3));
    setField(QStringLiteral("CLIENT_CITY"), r.value(4));
    setField(QStringLiteral("CLIENT_ADDRESS"), r.value(5));
    setField(QStringLiteral("CLIENT_PASS_NO"), r.value(6));
    setField(QStringLiteral("CLIENT_PASS_ISSUER"), r.value(7));
    setField(QStringLiteral("CLIENT_PASS_CITY"), r.value(8));
    setField(QStringLiteral("CLIENT_PASS_DATE"), r.value(9));
    ShowFields();
    eClientId->setText(QString::number(clientId));
    updateClientLabel();
    updateActions();
    return true;
}

// ------------------------------------------------------------------ tariffs

void TfrmEditContract::ProposeRates()
{
    // Rates are not proposed for a closed contract: leaving the loan box must not alter the terms
    // of one that is signed.
    if (!DataSet() || !m_subjectEnabled) return;
    QString t = eLoan->text().trimmed();
    t.replace(u',', u'.');
    double amount = 0;
    if (!ParseNumber(t, &amount)) return;
    // Read again, so a tariff changed since the window opened counts for this loan; the minimums
    // then use the same rows.
    m_taxRows = ::LoadTaxRows(*m_dm);
    const int itemType = field(QStringLiteral("ITEM_TYPE")).toInt();
    m_updating = true;
    // The kind less 1 is the slot, so the kinds between these two constants must lie within 1 to
    // 4. A found tariff replaces the rate and way in the record, including values typed before.
    for (int kind = TAX_INTEREST; kind <= TAX_OVERDUE; ++kind) {
        if (kind == TAX_MANAGEMENT && m_dm->ReadConfig(QStringLiteral("USE_INTEREST3"), QString()) == u"0") continue;
        if (kind == TAX_OVERDUE && m_dm->ReadConfig(QStringLiteral("USE_INTEREST4"), QString()) == u"0") continue;
        const TTariff tariff = LookupTariff(m_taxRows, kind, itemType, amount);
        // Where no tariff covers the kind and the sum, the operator's own rate stays.
        if (!tariff.found()) continue;
        setField(QLatin1String(kRateFields[kind - 1]), tariff.value);
        setField(QLatin1String(kWayFields[kind - 1]), tariff.way);
    }
    m_updating = false;
    ShowFields();
    // Stands for all the rates written above: one call recalculates minimums, units and dues,
    // instead of one for each rate.
    fieldChanged(QStringLiteral("INTEREST"));
}

// ------------------------------------------------------------------ entry point

bool TfrmEditContract::ConvertBeforeOpening(Tdm* dm, int contractId)
{
    if (contractId == 0 || !EuroViews::Active()) return true;
    // an open contract still in leva in a euro shop goes over first, so the
    // window, its dialogs, receipts and goods rows show what the register shows
    try {
        TUnitOfWork unit(dm->IBTransaction);
        if (ConvertOpenLevaContractToEuro(*dm, contractId)) unit.commit();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    return true;
}

bool TfrmEditContract::Execute(Tdm* dm, int contractId, QWidget* parent)
{
    if (!ConvertBeforeOpening(dm, contractId)) return false;
    std::unique_ptr<TDataSet> ds(NewContractDataSet(dm, nullptr));
    ds->setParam(QStringLiteral("ID"), contractId);
    ds->open();
    if (contractId == 0) {
        ds->append();
    } else {
        if (ds->isEmpty()) return false;
        ds->edit();
    }
    TfrmEditContract f(dm, parent);
    f.OpenContract(ds.get());
    f.exec();
    return f.SavedOnce();
}

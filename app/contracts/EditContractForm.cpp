#include "EditContractForm.h"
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

std::function<int()> TfrmEditContract::DefaultPickClient;

namespace {

// Columns of CONTRACTS the window writes.
const QStringList& contractColumns()
{
    static const QStringList cols = {
        "ID", "CONTRACT_NO", "BRANCH_ID", "USER_ID", "CLIENT_ID", "IS_OWNER", "STATUS", "CONTRACT_TIME",
        "CONTRACT_DATE", "CONTRACT_TERM", "CONTRACT_END", "CONTRACT_PAY_DATE", "CONTRACT_CASHOUT_DATE",
        "OWN_AFTER_DAYS", "LOAN", "ACTIVE_AMOUNT", "ACTIVE_AMOUNT_DATE", "INTEREST", "INTEREST_TYPE", "INTEREST2",
        "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4", "INTEREST4_TYPE", "MIN_INTEREST",
        "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4", "OVERDUE_INTEREST", "OVERPAID_INTEREST",
        "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST", "PAID_BEFORE_TERM_DATE", "PASSED_TO_ID", "PASSED_FROM_ID",
        "IS_ANNEX", "PO_NUMBER", "RO_NUMBER", "CURRENCY", "DOC_TYPE", "ITEM_TYPE", "ITEM_DESCRIPTION", "ITEM_BRAND",
        "ITEM_MODEL", "ITEM_YEAR", "ITEM_SERNUM", "AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD",
        "AUTO_TIRES", "AUTO_MILEAGE", "ITEM_STATUS", "STORAGE_INFO", "TRANSFER_NOTES", "CONTINUATION_NOTES",
        "REMARKS"};
    return cols;
}

const char* const kRateFields[4] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
const char* const kWayFields[4] = {"INTEREST_TYPE", "INTEREST2_TYPE", "INTEREST3_TYPE", "INTEREST4_TYPE"};
const char* const kMinFields[3] = {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3"};

constexpr int kContractCounter = 3;
constexpr int kItemCounter = 121;
constexpr int kStorageMru = 1001;
constexpr int kContractEditRight = 38;

std::optional<int> optInt(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const int x = v.toInt(&ok);
    if (!ok) return std::nullopt;
    return x;
}

std::optional<double> optDouble(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const double x = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return x;
}

QString invalidValueMessage(const QString& label)
{
    return QStringLiteral("Полето \"") + label + QStringLiteral("\" съдържа невалидна стойност!");
}

QLineEdit* readOnlyEdit(int width = 0, Qt::Alignment align = Qt::AlignRight)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(align);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QLabel* caption(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// ------------------------------------------------------------------ datasets

QString TfrmEditContract::ContractSelectSQL()
{
    return QStringLiteral(
        "select C.*, "
        "coalesce(CL.FIRST_NAME, '') || ' ' || coalesce(CL.MIDDLE_NAME, '') || ' ' || coalesce(CL.LAST_NAME, '') as CLIENT_NAME, "
        "CL.EGN as CLIENT_EGN, CL.CITY as CLIENT_CITY, CL.ADDRESS as CLIENT_ADDRESS, CL.PASS_NUMBER as CLIENT_PASS_NO, "
        "CL.PASS_ISSUER as CLIENT_PASS_ISSUER, CL.PASS_CITY as CLIENT_PASS_CITY, CL.PASS_DATE as CLIENT_PASS_DATE "
        "from CONTRACTS C left join CLIENTS CL on CL.ID = C.CLIENT_ID where C.ID = :ID");
}

TDataSet* TfrmEditContract::NewContractDataSet(Tdm* dm, QObject* owner)
{
    auto* ds = new TDataSet(dm->IBTransaction, owner);
    ds->setSelectSQL(ContractSelectSQL());
    ds->setRefreshSQL(ContractSelectSQL());
    const QStringList& cols = contractColumns();
    QStringList params, sets;
    for (const QString& c : cols) {
        params << u':' + c;
        sets << c + QStringLiteral(" = :") + c;
    }
    ds->setInsertSQL(QStringLiteral("insert into CONTRACTS (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (")
                     + params.join(QStringLiteral(", ")) + u')');
    ds->setModifySQL(QStringLiteral("update CONTRACTS set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ID = :OLD_ID"));
    ds->setDeleteSQL(QStringLiteral("delete from CONTRACTS where ID = :OLD_ID"));
    return ds;
}

TContract TfrmEditContract::ContractFromRecord(const TDataSet& ds)
{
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
    PickClient = DefaultPickClient;

    auto companion = [this](const QString& sql) {
        auto* d = new TDataSet(m_dm->IBTransaction, this);
        d->setSelectSQL(sql);
        return d;
    };
    qContactInfo = companion(QStringLiteral(
        "select CI.ID, CI.CONTACT_ID, CI.CONTACTINFO_TYPE_ID, T.NAME as TYPE_NAME, CI.TEXT from CONTACTINFO CI "
        "left join CONTACTINFO_TYPES T on T.ID = CI.CONTACTINFO_TYPE_ID where CI.CONTACT_ID = :CLIENT_ID order by CI.ID"));
    qContractPayments = companion(QStringLiteral("select * from CONTRACT_PAYMENTS where CONTRACT_ID = :C_ID order by ID"));
    qContractAddons = companion(QStringLiteral(
        "select A.*, A.LOAN_AMOUNT + A.PAYMENT_LOAN as NEW_SUM from CONTRACT_ADDONS A where A.CONTRACT_ID = :C_ID order by A.ID"));
    // the history lists are never written back: in a shop that went over to
    // euro, the payments and additional loans of the days before are shown in
    // euro beside the contract's own euro figures
    EuroViews::ShowDayRowsInEuro(qContractPayments, QStringLiteral("PAYMENT_DATE"),
                                 {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("PAYMENT_LOAN"),
                                  QStringLiteral("PAYMENT_INTEREST"), QStringLiteral("PAYMENT_PREPAY")});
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
    qContractItems->beforePost = [this](TDataSet& d) {
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), m_dm->NextCounterValue(kItemCounter));
        if (d.field(QStringLiteral("CONTRACT_ID")).isNull()) d.setField(QStringLiteral("CONTRACT_ID"), m_currentId);
    };
    for (TDataSet* d : {qContactInfo, qContractPayments, qContractAddons, qContractItems})
        d->setParam(d == qContactInfo ? QStringLiteral("CLIENT_ID") : QStringLiteral("C_ID"), 0);

    buildUi();
    btnCancel->setText(QStringLiteral("Изход"));
    // "Запис" keeps the window open.
    disconnect(btnSave, &QPushButton::clicked, nullptr, nullptr);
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
    tsPhotos = new TPhotosPage(m_dm, [this] { return m_currentId; });
    tsDocuments = new TContractDocumentsPage(*this);
    pcPages->addTab(tsPhotos, QStringLiteral("Снимки [0]"));
    pcPages->addTab(tsDocuments, QStringLiteral("Документи"));
    connect(tsPhotos, &TPhotosPage::CountChanged, this,
            [this](int n) { pcPages->setTabText(pcPages->indexOf(tsPhotos), QStringLiteral("Снимки [%1]").arg(n)); });
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int i) {
        if (pcPages->widget(i) == tsDocuments) tsDocuments->Rebuild();
        tsPhotos->SetActive(pcPages->widget(i) == tsPhotos);
    });
    root->addWidget(pcPages, 1);
    root->addWidget(buildBottom());
    // open filling the screen less its title bar (the pages grow), up to a
    // size where the lists stop gaining anything
    const QSize wanted(1700, 1000);
    const QScreen* scr = QGuiApplication::primaryScreen();
    const QSize room = scr ? scr->availableGeometry().size() - QSize(16, 40) : wanted;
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
    eClientId->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), eClientId));
    eClientId->setToolTip(QStringLiteral("Номер на клиента от картотеката"));
    connect(eClientId, &QLineEdit::editingFinished, this, [this] {
        if (!eClientId->isModified()) return;
        eClientId->setModified(false);
        const int id = eClientId->text().toInt();
        if (id > 0 && id != field(QStringLiteral("CLIENT_ID")).toInt()) SetClient(id);
    });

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

void TfrmEditContract::bindNumber(QLineEdit* e, const QString& fieldName, const QString& label, int decimals)
{
    BindField(nullptr, fieldName, label);
    e->setAlignment(Qt::AlignRight);
    const QString re = decimals < 0 ? QStringLiteral("-?[0-9]{0,9}") : QStringLiteral("-?[0-9]{0,12}([.,][0-9]{0,%1})?").arg(decimals);
    // Letters are kept out by the validator except in "Сума", which reads its text itself on leaving.
    if (fieldName != u"LOAN") e->setValidator(new QRegularExpressionValidator(QRegularExpression(re), e));
    m_numbers << NumberBinding{e, fieldName, decimals};
    const NumberBinding b = m_numbers.last();
    connect(e, &QLineEdit::textEdited, this, [this, b](const QString& t) { numberEdited(b, t); });
    e->installEventFilter(this);
}

void TfrmEditContract::numberEdited(const NumberBinding& b, const QString& text)
{
    if (m_updating || !DataSet()) return;
    QString t = text.trimmed();
    t.replace(u',', u'.');
    QVariant v;
    if (!t.isEmpty()) {
        double x = 0;
        if (ParseNumber(t, &x)) v = b.decimals < 0 ? QVariant(int(x)) : QVariant(x);
    }
    setField(b.field, v);
    fieldChanged(b.field);
}

void TfrmEditContract::showNumbers(QLineEdit* except)
{
    const bool was = m_updating;
    m_updating = true;
    for (const NumberBinding& b : m_numbers) {
        if (b.editor == except) continue;
        const QVariant v = field(b.field);
        QString t;
        if (!v.isNull()) t = b.decimals < 0 ? QString::number(v.toInt()) : QString::number(v.toDouble(), 'f', b.decimals);
        if (b.editor->text() != t) b.editor->setText(t);
    }
    m_updating = was;
}

QWidget* TfrmEditContract::buildSubjectPage()
{
    tsSubject = new QWidget;
    auto* h = new QHBoxLayout(tsSubject);

    // Left: the pledge.
    auto* left = new QVBoxLayout;
    auto* kindRow = new QHBoxLayout;
    cbItemType = new QComboBox;
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    const std::pair<const char*, int> kinds[] = {{"Техника", 1}, {"Автомобил", 2}, {"Друго", 3},
                                                 {"Друго 2", 4}, {"Ценности", 5}, {"Група Вещи", 10}};
    for (const auto& [text, key] : kinds) cbItemType->addItem(QString::fromUtf8(text), key);
    BindField(cbItemType, QStringLiteral("ITEM_TYPE"), QStringLiteral("Тип залог"));
    connect(cbItemType, &QComboBox::activated, this, [this] { fieldChanged(QStringLiteral("ITEM_TYPE")); });
    kindRow->addWidget(new QLabel(QStringLiteral("Тип залог:")));
    kindRow->addWidget(cbItemType);
    kindRow->addSpacing(12);
    left->setSpacing(4);
    left->addLayout(kindRow);

    // kind and brand on one row; the description takes the height the panels leave
    auto* brandRow = kindRow;
    cbBrand = new QComboBox;
    cbBrand->setEditable(true);
    cbBrand->setInsertPolicy(QComboBox::NoInsert);
    cbBrand->setMinimumWidth(160);
    BindField(nullptr, QStringLiteral("ITEM_BRAND"), QStringLiteral("Марка"));
    connect(cbBrand, &QComboBox::activated, this, [this](int i) {
        setField(QStringLiteral("ITEM_BRAND"), cbBrand->itemData(i));
    });
    cbBrand->installEventFilter(this);
    brandRow->addWidget(new QLabel(QStringLiteral("Марка")));
    brandRow->addWidget(cbBrand);
    brandRow->addStretch();

    lblDescription = new QLabel(QStringLiteral("Описание на залога"));
    mDescription = new QPlainTextEdit;
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setTabChangesFocus(true);
    mDescription->setMinimumHeight(48);
    BindField(mDescription, QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание на залога"));
    left->addWidget(lblDescription);
    left->addWidget(mDescription, 1);

    // Technics.
    pnlTechnics = new QWidget;
    {
        auto* g = new QGridLayout(pnlTechnics);
        g->setContentsMargins(0, 0, 0, 0);
        auto* model = new QLineEdit;
        auto* year = new QLineEdit;
        year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), year));
        year->setMaxLength(10);
        auto* ser = new QLineEdit;
        model->setMaxLength(40);
        ser->setMaxLength(40);
        BindField(model, QStringLiteral("ITEM_MODEL"), QStringLiteral("Модел"));
        BindField(year, QStringLiteral("ITEM_YEAR"), QStringLiteral("Год. на пр."));
        BindField(ser, QStringLiteral("ITEM_SERNUM"), QStringLiteral("Сериен №"));
        g->addWidget(caption(QStringLiteral("Модел")), 0, 0);
        g->addWidget(model, 0, 1);
        g->addWidget(caption(QStringLiteral("Год. на пр.")), 0, 2);
        g->addWidget(year, 0, 3);
        g->addWidget(caption(QStringLiteral("Сериен №")), 1, 0);
        g->addWidget(ser, 1, 1, 1, 3);
    }
    left->addWidget(pnlTechnics);

    // Vehicle.
    pnlVehicle = new QWidget;
    {
        auto* g = new QGridLayout(pnlVehicle);
        g->setContentsMargins(0, 0, 0, 0);
        const std::tuple<const char*, const char*, int> f[] = {
            {"AUTO_REGNO", "Държ. рег. номер", 10}, {"AUTO_CHASSISNO", "Шаси", 40}, {"AUTO_MOTORNO", "Двигател", 40},
            {"AUTO_LOAD", "Полезен товар", 25},     {"AUTO_MILEAGE", "Километраж", 10}, {"AUTO_TIRES", "Бр. рез. гуми", 10}};
        int i = 0;
        for (const auto& [name, label, len] : f) {
            auto* e = new QLineEdit;
            e->setMaxLength(len);
            BindField(e, QLatin1String(name), QString::fromUtf8(label));
            g->addWidget(caption(QString::fromUtf8(label)), i / 2, (i % 2) * 2);
            g->addWidget(e, i / 2, (i % 2) * 2 + 1);
            ++i;
        }
    }
    left->addWidget(pnlVehicle);

    // Group of items.
    pnlItems = new QWidget;
    {
        auto* v = new QVBoxLayout(pnlItems);
        v->setContentsMargins(0, 0, 0, 0);
        gridItems = new QTableView;
        gridItems->setObjectName(QStringLiteral("gridItems"));
        m_itemsModel = new TDataSetModel(qContractItems, gridItems);
        m_itemsModel->setColumns({{QStringLiteral("DESCRIPTION"), QStringLiteral("Описание"), TDataSetModel::Format::Text, 330},
                                  {QStringLiteral("ITEM_VALUE"), QStringLiteral("Оценка"), TDataSetModel::Format::Money, 90}});
        gridItems->setModel(m_itemsModel);
        gridItems->verticalHeader()->hide();
        gridItems->horizontalHeader()->setStretchLastSection(true);
        gridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gridItems->setSelectionBehavior(QAbstractItemView::SelectRows);
        gridItems->setSelectionMode(QAbstractItemView::SingleSelection);
        gridItems->setColumnWidth(0, 330);
        gridItems->verticalHeader()->setDefaultSectionSize(22);
        gridItems->setMinimumHeight(110);
        v->addWidget(gridItems, 1);
        auto* row = new QHBoxLayout;
        eItemDescription = new QLineEdit;
        eItemDescription->setMaxLength(400);
        eItemDescription->setPlaceholderText(QStringLiteral("Описание"));
        eItemValue = new QLineEdit;
        eItemValue->setFixedWidth(90);
        eItemValue->setAlignment(Qt::AlignRight);
        eItemValue->setPlaceholderText(QStringLiteral("Оценка"));
        eItemValue->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.,][0-9]{0,2})?")), eItemValue));
        auto* add = new QPushButton(QStringLiteral("Добавяне на ред стока"));
        add->setObjectName(QStringLiteral("btnAddItem"));
        auto* del = new QPushButton(QStringLiteral("Премахване на ред"));
        del->setObjectName(QStringLiteral("btnRemoveItem"));
        connect(add, &QPushButton::clicked, this, [this] {
            double x = 0;
            QString t = eItemValue->text();
            t.replace(u',', u'.');
            if (!ParseNumber(t, &x)) x = 0;
            if (AddItem(eItemDescription->text(), x)) {
                eItemDescription->clear();
                eItemValue->clear();
                eItemDescription->setFocus();
            }
        });
        connect(del, &QPushButton::clicked, this, [this] { RemoveItem(); });
        // a row is corrected where it is: chosen in the grid, changed in the boxes, written back
        auto* upd = new QPushButton(QStringLiteral("Корекция на ред"));
        upd->setObjectName(QStringLiteral("btnUpdateItem"));
        upd->setToolTip(QStringLiteral("Записва описанието и оценката от полетата в избрания ред"));
        connect(upd, &QPushButton::clicked, this, [this] {
            double x = 0;
            QString t = eItemValue->text();
            t.replace(u',', u'.');
            if (!ParseNumber(t, &x)) x = 0;
            if (UpdateItem(eItemDescription->text(), x)) {
                eItemDescription->clear();
                eItemValue->clear();
            }
        });
        connect(gridItems, &QTableView::clicked, this, [this](const QModelIndex& i) {
            if (!i.isValid() || i.row() >= qContractItems->recordCount()) return;
            const QVariantList& r = qContractItems->rowAt(i.row());
            eItemDescription->setText(r.value(qContractItems->fieldIndex(QStringLiteral("DESCRIPTION"))).toString());
            eItemValue->setText(FormatMoney(r.value(qContractItems->fieldIndex(QStringLiteral("ITEM_VALUE"))).toDouble()));
        });
        row->addWidget(eItemDescription, 1);
        row->addWidget(eItemValue);
        v->addLayout(row);
        // the buttons under the boxes: the page stays as narrow as a shop monitor needs
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(add);
        buttons->addWidget(upd);
        buttons->addWidget(del);
        v->addLayout(buttons);
    }
    left->addWidget(pnlItems, 3);

    // Templates: two rows of menus, under the description they write into.
    gbTemplates = new QGroupBox;
    gbTemplates->setFlat(true);
    {
        auto* th = new QGridLayout(gbTemplates);
        th->setContentsMargins(0, 0, 0, 0);
        th->setSpacing(3);
        th->addWidget(new QLabel(QStringLiteral("Шаблони:")), 0, 0);
        int at = 0;
        const std::pair<const char*, int> cats[] = {
            {"Ценности", 1}, {"Мобилни Телефони", 2}, {"Аудио / Видео техника", 3}, {"Други", 4}};
        for (const auto& [text, cat] : cats) {
            auto* b = new QToolButton;
            b->setText(QString::fromUtf8(text));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(b);
            b->setMenu(menu);
            const int category = cat;
            connect(menu, &QMenu::aboutToShow, this, [this, category, b] { showTemplatesMenu(category, b); });
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            th->addWidget(b, at / 2, 1 + at % 2);
            ++at;
        }
        th->setColumnStretch(1, 1);
        th->setColumnStretch(2, 1);
    }
    left->insertWidget(left->indexOf(mDescription) + 1, gbTemplates);

    auto* statusRow = new QGridLayout;
    auto* itemStatus = new QLineEdit;
    itemStatus->setMaxLength(200);
    BindField(itemStatus, QStringLiteral("ITEM_STATUS"), QStringLiteral("Състояние на заложената вещ"));
    auto* storage = new QComboBox;
    storage->setObjectName(QStringLiteral("cbStorage"));
    storage->setEditable(true);
    storage->setInsertPolicy(QComboBox::NoInsert);
    storage->lineEdit()->setMaxLength(200);
    BindField(storage, QStringLiteral("STORAGE_INFO"), QStringLiteral("Съхранение"));
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setHorizontalSpacing(6);
    statusRow->addWidget(new QLabel(QStringLiteral("Състояние на заложената вещ")), 0, 0);
    statusRow->addWidget(itemStatus, 0, 1);
    statusRow->addWidget(new QLabel(QStringLiteral("Съхранение")), 1, 0);
    statusRow->addWidget(storage, 1, 1);
    h->setContentsMargins(6, 6, 6, 6);
    h->addLayout(left, 3);

    // Right: the terms and the money.
    auto* right = new QGridLayout;
    int r = 0;
    eContractNo = new QLineEdit;
    eContractNo->setObjectName(QStringLiteral("eContractNo"));
    eContractNo->setToolTip(QStringLiteral("Пореден номер на договор."));
    eContractNo->setFixedWidth(90);
    bindNumber(eContractNo, QStringLiteral("CONTRACT_NO"), QStringLiteral("Заложен билет №"), -1);
    chkAnnex = new QCheckBox(QStringLiteral("Продължен договор"));
    BindField(chkAnnex, QStringLiteral("IS_ANNEX"), QStringLiteral("Продължен договор"));
    right->addWidget(caption(QStringLiteral("№")), r, 0);
    right->addWidget(eContractNo, r, 1);
    right->addWidget(chkAnnex, r, 2, 1, 3);
    ++r;
    eContractTime = new QDateTimeEdit;
    eContractTime->setObjectName(QStringLiteral("eContractTime"));
    SetupDateBox(eContractTime);
    BindField(eContractTime, QStringLiteral("CONTRACT_TIME"), QStringLiteral("Дата и час"));
    connect(eContractTime, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_updating) fieldChanged(QStringLiteral("CONTRACT_TIME"));
    });
    right->addWidget(caption(QStringLiteral("Дата и час ")), r, 0);
    right->addWidget(eContractTime, r, 1, 1, 2);
    ++r;
    eTerm = new QLineEdit;
    eTerm->setObjectName(QStringLiteral("eTerm"));
    eTerm->setToolTip(QStringLiteral("Срок на договора в брой дни."));
    eTerm->setFixedWidth(60);
    bindNumber(eTerm, QStringLiteral("CONTRACT_TERM"), QStringLiteral("Срок"), -1);
    right->addWidget(caption(QStringLiteral("Срок")), r, 0);
    auto* termRow = new QHBoxLayout;
    termRow->addWidget(eTerm);
    termRow->addWidget(new QLabel(QStringLiteral("дни")));
    termRow->addSpacing(8);
    m_endOpen = new QWidget;
    {
        auto* l = new QHBoxLayout(m_endOpen);
        l->setContentsMargins(0, 0, 0, 0);
        eEndDisplay = readOnlyEdit(90, Qt::AlignLeft);
        l->addWidget(new QLabel(QStringLiteral("Срок до дата")));
        l->addWidget(eEndDisplay);
    }
    m_endClosed = new QWidget;
    {
        auto* l = new QHBoxLayout(m_endClosed);
        l->setContentsMargins(0, 0, 0, 0);
        eContractEnd = readOnlyEdit(90, Qt::AlignLeft);
        eActualTerm = readOnlyEdit(45);
        l->addWidget(new QLabel(QStringLiteral("Приключен")));
        l->addWidget(eContractEnd);
        l->addWidget(new QLabel(QStringLiteral("Изминали")));
        l->addWidget(eActualTerm);
        l->addWidget(new QLabel(QStringLiteral("дни")));
    }
    termRow->addWidget(m_endOpen);
    termRow->addWidget(m_endClosed);
    termRow->addStretch();
    right->addLayout(termRow, r, 1, 1, 5);
    ++r;
    eOwnAfter = new QLineEdit;
    eOwnAfter->setFixedWidth(60);
    bindNumber(eOwnAfter, QStringLiteral("OWN_AFTER_DAYS"), QStringLiteral("Става собств. след"), -1);
    right->addWidget(caption(QStringLiteral("Собств. след")), r, 0);
    auto* ownRow = new QHBoxLayout;
    ownRow->addWidget(eOwnAfter);
    ownRow->addWidget(new QLabel(QStringLiteral("дни")));
    ownRow->addStretch();
    right->addLayout(ownRow, r, 1, 1, 3);
    ++r;
    eLoan = new QLineEdit;
    eLoan->setObjectName(QStringLiteral("eLoan"));
    eLoan->setToolTip(QStringLiteral("Главница по договор"));
    eLoan->setFixedWidth(100);
    QFont bf = eLoan->font();
    bf.setBold(true);
    eLoan->setFont(bf);
    bindNumber(eLoan, QStringLiteral("LOAN"), QStringLiteral("Сума"), 2);
    right->addWidget(caption(QStringLiteral("Сума")), r, 0);
    right->addWidget(eLoan, r, 1);
    // every amount with its currency: a loan paid out in leva stays leva beside a euro principal
    lblLoanUnit = new QLabel(CurrencySymbol());
    lblLoanUnit->setObjectName(QStringLiteral("lblLoanUnit"));
    lblLoanUnit->setFixedWidth(18);
    right->addWidget(lblLoanUnit, r, 2);
    m_activeRow = new QWidget;
    {
        auto* l = new QHBoxLayout(m_activeRow);
        l->setContentsMargins(0, 0, 0, 0);
        eActiveAmount = new QLineEdit;
        eActiveAmount->setFixedWidth(100);
        bindNumber(eActiveAmount, QStringLiteral("ACTIVE_AMOUNT"), QStringLiteral("Активна сума"), 2);
        lblActiveUnit = new QLabel(CurrencySymbol());
        lblActiveUnit->setObjectName(QStringLiteral("lblActiveUnit"));
        l->addWidget(new QLabel(QStringLiteral("Активна сума")));
        l->addWidget(eActiveAmount);
        l->addWidget(lblActiveUnit);
        l->addStretch();
    }
    right->addWidget(m_activeRow, r, 3, 1, 3);
    lblCurrencyNote = new QLabel;
    lblCurrencyNote->setObjectName(QStringLiteral("lblCurrencyNote"));
    lblCurrencyNote->setStyleSheet(QStringLiteral("color: #a00000"));
    lblCurrencyNote->hide();
    right->addWidget(lblCurrencyNote, r, 6, 1, 3);
    ++r;

    // Charge rows: caption, rate, unit, way, charge, minimum and mark.
    right->addWidget(new QLabel(QString()), r, 0);
    const char* const rowCaps[4][3] = {{"Лихва", "Лихва бруто", "Мин. лихва"},
                                       {"Такса", "Такса бруто", "Мин. такса"},
                                       {"Такса управление", "Такса бруто", "Мин. такса"},
                                       {"Такса просрочие", "Нак.лихва бруто", "дни"}};
    const char* const rateLabels[4] = {"Лихва", "Такса", "Такса управление", "Такса просрочие"};
    const char* const minHints[3] = {"Минимална платима лихва по договора.", "Минимална платима такса по договора.",
                                     "Минимална платима такса за управление на залога по договора."};
    for (int k = 0; k < 4; ++k) {
        QList<QWidget*> row;
        auto* cap = caption(QString::fromUtf8(rowCaps[k][0]));
        eRate[size_t(k)] = new QLineEdit;
        eRate[size_t(k)]->setObjectName(QStringLiteral("eRate%1").arg(k + 1));
        eRate[size_t(k)]->setFixedWidth(70);
        bindNumber(eRate[size_t(k)], QLatin1String(kRateFields[k]), QString::fromUtf8(rateLabels[k]), 3);
        lblUnit[size_t(k)] = new QLabel(QStringLiteral("%"));
        lblUnit[size_t(k)]->setFixedWidth(18);
        cbWay[size_t(k)] = new QComboBox;
        cbWay[size_t(k)]->setObjectName(QStringLiteral("cbWay%1").arg(k + 1));
        for (int w = -1; w <= 5; ++w) cbWay[size_t(k)]->addItem(ChargeTypeBoxText(w), w);
        // the box as wide as the usual ways; its list shows the longest whole
        cbWay[size_t(k)]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cbWay[size_t(k)]->setMinimumContentsLength(20);
        cbWay[size_t(k)]->view()->setMinimumWidth(cbWay[size_t(k)]->view()->sizeHintForColumn(0) + 24);
        BindField(cbWay[size_t(k)], QLatin1String(kWayFields[k]), QStringLiteral("Начисляване"));
        const QString wayField = QLatin1String(kWayFields[k]);
        connect(cbWay[size_t(k)], &QComboBox::activated, this, [this, wayField] { fieldChanged(wayField); });
        auto* sumCap = caption(QString::fromUtf8(rowCaps[k][1]));
        eChargeSum[size_t(k)] = readOnlyEdit(80);
        eChargeSum[size_t(k)]->setObjectName(QStringLiteral("eChargeSum%1").arg(k + 1));
        auto* minCap = caption(QString::fromUtf8(rowCaps[k][2]));
        row << cap << eRate[size_t(k)] << lblUnit[size_t(k)] << cbWay[size_t(k)] << sumCap << eChargeSum[size_t(k)] << minCap;
        right->addWidget(cap, r, 0);
        right->addWidget(eRate[size_t(k)], r, 1);
        right->addWidget(lblUnit[size_t(k)], r, 2);
        right->addWidget(cbWay[size_t(k)], r, 3);
        right->addWidget(sumCap, r, 4);
        right->addWidget(eChargeSum[size_t(k)], r, 5);
        right->addWidget(minCap, r, 6);
        if (k < 3) {
            eMinimum[size_t(k)] = readOnlyEdit(70);
            eMinimum[size_t(k)]->setToolTip(QString::fromUtf8(minHints[k]));
            BindField(nullptr, QLatin1String(kMinFields[k]), QString::fromUtf8(rowCaps[k][2]));
            lblMinApplied[size_t(k)] = new QLabel(QStringLiteral("="));
            lblMinApplied[size_t(k)]->setToolTip(QStringLiteral("Минималната лихва е приложена!"));
            lblMinApplied[size_t(k)]->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
            lblMinApplied[size_t(k)]->setFixedWidth(12);
            right->addWidget(eMinimum[size_t(k)], r, 7);
            right->addWidget(lblMinApplied[size_t(k)], r, 8);
            row << eMinimum[size_t(k)] << lblMinApplied[size_t(k)];
        } else {
            ePenaltyDays = readOnlyEdit(70);
            ePenaltyDays->setToolTip(QStringLiteral("Брой дни просрочка"));
            right->addWidget(ePenaltyDays, r, 7);
            row << ePenaltyDays;
        }
        if (k == 2) m_slot3 = row;
        if (k == 3) m_slot4 = row;
        ++r;
    }
    eSumAll = readOnlyEdit(90);
    eSumAll->setObjectName(QStringLiteral("eSumAll"));
    eSumAll->setToolTip(QStringLiteral("Обща дължима сума по договора."));
    eSumAll->setFont(bf);
    ePeriods = readOnlyEdit(45);
    // what the contract owes in all (with the overdue fee), not the price the goods are asked at on a default ("Търсена сума:")
    right->addWidget(caption(QStringLiteral("Общо дължимо")), r, 4);
    right->addWidget(eSumAll, r, 5);
    right->addWidget(caption(QStringLiteral("Периоди")), r, 6);
    right->addWidget(ePeriods, r, 7);
    ++r;
    right->setRowStretch(r, 1);
    ++r;
    // the pledge's state and storage under the money, where the column has room
    right->addLayout(statusRow, r, 0, 1, 10);
    right->setVerticalSpacing(4);
    right->setColumnStretch(9, 1);
    h->addLayout(right, 4);
    return tsSubject;
}

QWidget* TfrmEditContract::buildPaymentsPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;

    auto view = [this](int width, std::function<QString()> fn) {
        QLineEdit* e = readOnlyEdit(width);
        m_views.push_back({e, std::move(fn)});
        return e;
    };
    auto money = [this](const char* name) {
        return [this, name] {
            const QVariant v = field(QLatin1String(name));
            return v.isNull() ? QString() : FormatMoney(v.toDouble());
        };
    };
    auto date = [this](const char* name) {
        return [this, name] { return FormatDate(field(QLatin1String(name)).toDate()); };
    };

    // two rows of values above the two lists, which stand side by side so
    // that each gets the page's whole height
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(4);
    auto* gbFirst = new QGroupBox(QStringLiteral(" Първоначална Сделка "));
    {
        auto* g = new QGridLayout(gbFirst);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(3);
        g->addWidget(caption(QStringLiteral("Дата на сделка")), 0, 0);
        g->addWidget(view(90, date("CONTRACT_DATE")), 0, 1);
        g->addWidget(caption(QStringLiteral("Главница")), 1, 0);
        g->addWidget(view(90, money("LOAN")), 1, 1);
    }
    top->addWidget(gbFirst);
    auto* gbCurrent = new QGroupBox(QStringLiteral(" Текущи лихви и такси  "));
    {
        auto* g = new QGridLayout(gbCurrent);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(3);
        g->addWidget(caption(QStringLiteral("Акт. дата")), 0, 0);
        g->addWidget(view(90, date("ACTIVE_AMOUNT_DATE")), 0, 1);
        g->addWidget(caption(QStringLiteral("Акт. главница")), 0, 2);
        g->addWidget(view(90, money("ACTIVE_AMOUNT")), 0, 3);
        g->addWidget(caption(QStringLiteral("Акт. период")), 0, 4);
        auto* d = new QHBoxLayout;
        d->addWidget(view(50, [this] { return m_interestDays; }));
        d->addWidget(new QLabel(QStringLiteral("дни")));
        d->addStretch();
        g->addLayout(d, 0, 5);
        const char* const caps[4] = {"Лихви", "Такси", "Управление", "Просрочие"};
        for (int k = 0; k < 4; ++k) {
            g->addWidget(caption(QString::fromUtf8(caps[k])), 1, 2 * k);
            g->addWidget(view(80, [this, k] { return eChargeSum[size_t(k)]->text(); }), 1, 2 * k + 1);
        }
        g->setColumnStretch(8, 1);
    }
    top->addWidget(gbCurrent, 1);
    v->addLayout(top);

    auto makeGrid = [](TDataSet* ds, const QList<TDataSetModel::Column>& cols) {
        auto* grid = new QTableView;
        auto* m = new TDataSetModel(ds, grid);
        m->setColumns(cols);
        grid->setModel(m);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->setDefaultSectionSize(22);
        grid->setMinimumHeight(90);
        // each column as wide as its title
        const QFontMetrics fm(grid->horizontalHeader()->font());
        for (int i = 0; i < cols.size(); ++i) grid->setColumnWidth(i, std::max(80, fm.horizontalAdvance(cols[i].title) + 18));
        return grid;
    };
    using F = TDataSetModel::Format;
    auto* lists = new QHBoxLayout;
    auto* gbPay = new QGroupBox(QStringLiteral(" Частични плащания "));
    {
        auto* pv = new QVBoxLayout(gbPay);
        pv->setContentsMargins(4, 2, 4, 4);
        pv->addWidget(makeGrid(qContractPayments, {{QStringLiteral("LOAN_DATE"), QStringLiteral("по Заем от Дата"), F::Date},
                                                   {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Заем сума"), F::Money},
                                                   {QStringLiteral("PAYMENT_DATE"), QStringLiteral("Платено на Дата"), F::Date},
                                                   {QStringLiteral("PAYMENT_LOAN"), QStringLiteral("Платено Главница"), F::Money},
                                                   {QStringLiteral("PAYMENT_INTEREST"), QStringLiteral("Платено Л. и Т."), F::Money},
                                                   {QStringLiteral("PAYMENT_PREPAY"), QStringLiteral("Предплатено"), F::Money}}));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Платено главн.")));
        row->addWidget(view(90, money("PAID_BEFORE_TERM")));
        row->addWidget(new QLabel(QStringLiteral("Платено Лихви")));
        row->addWidget(view(90, money("PAY_BEFORE_TERM_INTEREST")));
        row->addWidget(new QLabel(QStringLiteral("Дата посл. пл.")));
        lblLastPaid = new QLabel;
        lblLastPaid->setTextFormat(Qt::PlainText);
        lblLastPaid->setMinimumWidth(80);
        row->addWidget(lblLastPaid);
        row->addStretch();
        pv->addLayout(row);
    }
    lists->addWidget(gbPay, 6);
    auto* gbAdd = new QGroupBox(QStringLiteral(" Допълнително дадени суми към заема  "));
    {
        auto* av = new QVBoxLayout(gbAdd);
        av->setContentsMargins(4, 2, 4, 4);
        av->addWidget(makeGrid(qContractAddons, {{QStringLiteral("LOAN_DATE"), QStringLiteral("по Заем от Дата"), F::Date},
                                                 {QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Заем сума"), F::Money},
                                                 {QStringLiteral("PAYMENT_DATE"), QStringLiteral("Додадено на Дата"), F::Date},
                                                 {QStringLiteral("PAYMENT_LOAN"), QStringLiteral("Додадено Сума"), F::Money},
                                                 {QStringLiteral("NEW_SUM"), QStringLiteral("Нова Сума"), F::Money}}));
    }
    lists->addWidget(gbAdd, 5);
    v->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Ост. лихви и такси")));
    bottom->addWidget(view(90, money("OVERDUE_INTEREST")));
    bottom->addWidget(new QLabel(QStringLiteral("Общо дължимо по сделката")));
    bottom->addWidget(view(90, [this] { return m_ownSalePrice; }));
    bottom->addWidget(new QLabel(QStringLiteral("Надвнесени лихви и такси")));
    bottom->addWidget(view(90, money("OVERPAID_INTEREST")));
    bottom->addStretch();
    v->addLayout(bottom);
    return page;
}

QWidget* TfrmEditContract::buildOtherPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* transfer = new QPlainTextEdit;
    transfer->setTabChangesFocus(true);
    BindField(transfer, QStringLiteral("TRANSFER_NOTES"), QStringLiteral("Данни за прехвърлени права по заложния билет"));
    auto* cont = new QPlainTextEdit;
    cont->setTabChangesFocus(true);
    BindField(cont, QStringLiteral("CONTINUATION_NOTES"),
              QStringLiteral("Данни за удължаване срока на заложния билет и  условия, при които е удължен"));
    v->addWidget(new QLabel(QStringLiteral("Данни за прехвърлени права по заложния билет")));
    v->addWidget(transfer);
    v->addWidget(new QLabel(QStringLiteral("Данни за удължаване срока на заложния билет и  условия, при които е удължен")));
    v->addWidget(cont);
    return page;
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
    ButtonRow()->insertLayout(0, rem, 1);

    auto* row = new QHBoxLayout;
    auto* gbStatus = new QGroupBox(QStringLiteral(" Статус на сделката  "));
    auto* sh = new QHBoxLayout(gbStatus);
    sh->setContentsMargins(4, 0, 4, 4);
    sh->setSpacing(4);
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
    const TDataSet* ds = DataSet();
    if (!ds || !ds->isOpen() || !ds->hasField(name)) return QVariant();
    return ds->field(name);
}

void TfrmEditContract::setField(const QString& name, const QVariant& value)
{
    if (TDataSet* ds = DataSet()) ds->setField(name, value);
}

// ------------------------------------------------------------------ opening

void TfrmEditContract::OpenContract(TDataSet* ds)
{
    SetDataSet(ds);
    m_inserted = ds->state() == TDataSet::State::Insert;
    connect(ds, &TDataSet::stateChanged, this, [this] { recordChanged(); });
    connect(ds, &TDataSet::currentChanged, this, [this] { recordChanged(); });
    connect(ds, &TDataSet::reset, this, [this] { recordChanged(); });
    setWindowTitle(m_inserted ? QStringLiteral("Заложен билет [нов]") : QStringLiteral("Заложен билет [преглед]"));
    pcPages->setCurrentWidget(tsSubject);

    m_updating = true;
    const QVariant id = field(QStringLiteral("ID"));
    if (id.isNull()) {
        m_currentId = m_dm->NextCounterValue(kContractCounter);
        m_dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
        setField(QStringLiteral("DOC_TYPE"), 1);
        bool ok = false;
        int pos = m_dm->ReadConfig(QStringLiteral("DEFAULT_ITEM_TYPE"), QStringLiteral("2")).trimmed().toInt(&ok);
        if (!ok || pos < 0 || pos >= cbItemType->count()) pos = 2;
        setField(QStringLiteral("ITEM_TYPE"), cbItemType->itemData(pos));
    } else {
        m_currentId = id.toInt();
    }
    if (m_inserted) {
        if (field(QStringLiteral("CONTRACT_NO")).isNull()) {
            const QVariant mx = m_dm->SelectValue(QStringLiteral("select max(CONTRACT_NO) from CONTRACTS"));
            m_proposedNo = ProposeContractNumber(mx.isNull() ? std::nullopt : std::optional<int>(mx.toInt()));
            setField(QStringLiteral("CONTRACT_NO"), m_proposedNo);
        }
        if (field(QStringLiteral("CONTRACT_TIME")).isNull()) {
            QDateTime now = QDateTime::currentDateTime();
            now.setTime(QTime(now.time().hour(), now.time().minute()));
            setField(QStringLiteral("CONTRACT_TIME"), now);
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

    m_taxRows = ::LoadTaxRows(*m_dm);
    const bool use3 = m_dm->ReadConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("0")) == u"1";
    const bool use4 = m_dm->ReadConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("0")) == u"1";
    for (QWidget* w : m_slot3) w->setVisible(use3);
    for (QWidget* w : m_slot4) w->setVisible(use4);

    cbBrand->clear();
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));

    ShowFields();
    recordChanged();
}

void TfrmEditContract::AfterShow()
{
    if (!DataSet()) return;
    const int status = field(QStringLiteral("STATUS")).toInt();
    m_endClosed->setVisible(status > 2);
    m_endOpen->setVisible(status <= 2);
    if (field(QStringLiteral("IS_ANNEX")).isNull()) setField(QStringLiteral("IS_ANNEX"), 0);
    if (auto* storage = findChild<QComboBox*>(QStringLiteral("cbStorage"))) {
        const QString current = field(QStringLiteral("STORAGE_INFO")).toString();
        m_updating = true;
        storage->clear();
        storage->addItems(m_dm->ReadMRU(kStorageMru));
        storage->setEditText(current);
        m_updating = false;
    }
    ShowFields();
    if (field(QStringLiteral("CLIENT_ID")).isNull()) {
        const int id = TakeCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), -1).toInt();
        if (id >= 0) SetClient(id);
        else ChooseClient();
    }
}

// ------------------------------------------------------------------ reactions

bool TfrmEditContract::subjectEnabled() const { return m_subjectEnabled; }

void TfrmEditContract::setSubjectEnabled(bool on)
{
    m_subjectEnabled = on;
    tsSubject->setEnabled(on);
}

bool TfrmEditContract::activeEqualsLoan() const
{
    // Whole numbers, halves to even, as the shop compares them.
    const double a = std::nearbyint(field(QStringLiteral("ACTIVE_AMOUNT")).toDouble());
    const double l = std::nearbyint(field(QStringLiteral("LOAN")).toDouble());
    return a == l;
}

void TfrmEditContract::recordChanged()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    const bool was = m_updating;
    m_updating = true;
    updateClientLabel();
    updateStatus();
    const QVariant user = field(QStringLiteral("USER_ID"));
    QString author;
    if (!user.isNull() && user.toInt() != 0) {
        const QVariant name = m_dm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"), {{QStringLiteral("ID"), user.toInt()}});
        author = QStringLiteral("издал: ") + name.toString();
    }
    lblAuthor->setText(author);
    lblLastPaid->setText(FormatDate(field(QStringLiteral("PAID_BEFORE_TERM_DATE")).toDate()));
    chkProxy->setChecked(field(QStringLiteral("IS_OWNER")).toInt() == 0 && !field(QStringLiteral("IS_OWNER")).isNull());
    const QVariant brand = field(QStringLiteral("ITEM_BRAND"));
    const int bi = brand.isNull() ? 0 : cbBrand->findData(brand.toInt());
    cbBrand->setCurrentIndex(bi < 0 ? 0 : bi);
    const QVariant cid = field(QStringLiteral("CLIENT_ID"));
    eClientId->setText(cid.isNull() ? QString() : QString::number(cid.toInt()));
    showNumbers(qobject_cast<QLineEdit*>(focusWidget()));
    m_updating = was;
    updatePanels();
    updateUnits();
    updateActiveAmountVisible();
    updateCharges();
    updateActions();
}

void TfrmEditContract::fieldChanged(const QString& name)
{
    if (m_updating || !DataSet()) return;
    m_updating = true;
    if (name == u"CONTRACT_TIME") {
        const QDateTime t = field(name).toDateTime();
        setField(QStringLiteral("CONTRACT_DATE"), t.isValid() ? QVariant(t.date()) : QVariant());
    } else if (name == u"LOAN") {
        setField(QStringLiteral("ACTIVE_AMOUNT"), field(QStringLiteral("LOAN")));
    } else if (name == u"CLIENT_NAME") {
        updateClientLabel();
    } else if (name == u"STATUS") {
        updateStatus();
    }
    m_updating = false;
    if (name == u"LOAN" || name == u"INTEREST" || name == u"INTEREST2" || name == u"INTEREST3") updateMinimums();
    if (name == u"ITEM_TYPE") updatePanels();
    updateUnits();
    showNumbers(qobject_cast<QLineEdit*>(focusWidget()));
    updateActiveAmountVisible();
    updateCharges();
    updateActions();
}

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

void TfrmEditContract::updateCharges()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    const TContract c = ContractFromRecord(*DataSet());
    TDuesSettings settings;
    settings.FIX_INCOMP_DATE_CALC = m_dm->Business.fixIncompDateCalc;
    TContractDues dues;
    ContractDues(c, QDate::currentDate(), settings, dues);
    const double sums[4] = {dues.INTEREST_SUM, dues.INTEREST2_SUM, dues.INTEREST3_SUM, dues.INTEREST4_SUM};
    for (int k = 0; k < 4; ++k) eChargeSum[size_t(k)]->setText(dues.chargesSet ? MoneyText(sums[k]) : QString());
    for (int k = 0; k < 3; ++k) {
        const QVariant m = field(QLatin1String(kMinFields[k]));
        eMinimum[size_t(k)]->setText(m.isNull() ? QString() : MoneyText(m.toDouble()));
    }
    ePenaltyDays->setText(dues.PENALTY_DAYS ? QString::number(*dues.PENALTY_DAYS) : QString());
    eSumAll->setText(dues.chargesSet ? MoneyText(dues.SUM_ALL) : QString());
    ePeriods->setText(dues.chargesSet ? QString::number(dues.PERIODS) : QString());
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
        const bool set = c.ACTIVE_AMOUNT && c.CONTRACT_TERM && rates[k] && ways[k];
        if (set) {
            const int term = *c.CONTRACT_TERM;
            const double perDay = Charge(1, term, *c.ACTIVE_AMOUNT, *rates[k], *ways[k], 0);
            eChargeSum[size_t(k)]->setToolTip(QString::asprintf(hints[k], perDay));
        }
        if (k < 3) {
            bool mark = false;
            if (set && dues.chargesSet) {
                const int term = *c.CONTRACT_TERM;
                const int d = term < 2 ? 1 : term;
                mark = sums[k] > roundx(2, Charge(d, term, *c.ACTIVE_AMOUNT, *rates[k], *ways[k], 0)) + 0.005;
            }
            lblMinApplied[size_t(k)]->setVisible(mark);
        }
    }
    for (auto& [e, fn] : m_views) e->setText(fn());
}

void TfrmEditContract::updateActions()
{
    if (!DataSet() || !DataSet()->isOpen()) return;
    const TContract c = ContractFromRecord(*DataSet());
    const bool saved = c.ID.has_value();
    const int status = c.STATUS.value_or(0);
    btnClients->setEnabled(m_subjectEnabled);
    eClientId->setEnabled(m_subjectEnabled);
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
    if (e->type() == QEvent::FocusOut) {
        if (o == eLoan) ProposeRates();
        if (o == cbBrand) brandLeft();
        for (const NumberBinding& b : m_numbers)
            if (b.editor == o) {
                showNumbers();
                break;
            }
    }
    return TfrmBaseDBEditForm::eventFilter(o, e);
}

bool TfrmEditContract::CloseQuery(int result)
{
    if (!TfrmBaseDBEditForm::CloseQuery(result)) return false;
    // Items of a new contract that was never saved go with it.
    if (m_inserted && !m_savedOnce && m_currentId > 0) {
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
    PutCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"), QStringLiteral("1"));
    const int picked = PickClient();
    TakeCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"));   // not left for the next opening of the register
    int id = TakeCallParam(QStringLiteral("CLIENTS::SELECTION"), -1).toInt();
    if (picked > 0) id = picked;
    if (id <= 0) return;
    SetClient(id);
}

bool TfrmEditContract::SetClient(int clientId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral(
        "select FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_ISSUER, PASS_CITY, PASS_DATE "
        "from CLIENTS where ID = :ID"), {{QStringLiteral("ID"), clientId}});
    if (r.isEmpty()) {
        eClientId->setText(field(QStringLiteral("CLIENT_ID")).isNull() ? QString() : field(QStringLiteral("CLIENT_ID")).toString());
        return false;
    }
    setField(QStringLiteral("CLIENT_ID"), clientId);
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
    if (!DataSet() || !m_subjectEnabled) return;
    QString t = eLoan->text().trimmed();
    t.replace(u',', u'.');
    double amount = 0;
    if (!ParseNumber(t, &amount)) return;
    m_taxRows = ::LoadTaxRows(*m_dm);
    const int itemType = field(QStringLiteral("ITEM_TYPE")).toInt();
    m_updating = true;
    for (int kind = TAX_INTEREST; kind <= TAX_OVERDUE; ++kind) {
        if (kind == TAX_MANAGEMENT && m_dm->ReadConfig(QStringLiteral("USE_INTEREST3"), QString()) == u"0") continue;
        if (kind == TAX_OVERDUE && m_dm->ReadConfig(QStringLiteral("USE_INTEREST4"), QString()) == u"0") continue;
        const TTariff tariff = LookupTariff(m_taxRows, kind, itemType, amount);
        if (!tariff.found()) continue;
        setField(QLatin1String(kRateFields[kind - 1]), tariff.value);
        setField(QLatin1String(kWayFields[kind - 1]), tariff.way);
    }
    m_updating = false;
    ShowFields();
    fieldChanged(QStringLiteral("INTEREST"));
}

// ------------------------------------------------------------------ items

bool TfrmEditContract::AddItem(const QString& description, double value)
{
    if (!m_subjectEnabled || field(QStringLiteral("ITEM_TYPE")).toInt() != 10 || description.trimmed().isEmpty()) return false;
    try {
        if (!qContractItems->isOpen()) qContractItems->open();
        qContractItems->append();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description.trimmed());
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    } catch (const std::exception&) {
        // A row that cannot be stored is dropped without a word.
        qContractItems->cancel();
        return false;
    }
    itemsChanged();
    return true;
}

bool TfrmEditContract::UpdateItem(const QString& description, double value)
{
    if (!m_subjectEnabled || qContractItems->isEmpty() || description.trimmed().isEmpty()) return false;
    const QModelIndex cur = gridItems->currentIndex();
    if (!cur.isValid()) return false;
    qContractItems->setCurrentIndex(cur.row());
    try {
        qContractItems->edit();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description.trimmed());
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    } catch (const std::exception& e) {
        qContractItems->cancel();
        ShowErrorMessage(e);
        return false;
    }
    itemsChanged();
    return true;
}

bool TfrmEditContract::RemoveItem()
{
    if (!m_subjectEnabled || qContractItems->isEmpty()) return false;
    const QModelIndex cur = gridItems->currentIndex();
    if (cur.isValid()) qContractItems->setCurrentIndex(cur.row());
    qContractItems->remove();
    itemsChanged();
    return true;
}

void TfrmEditContract::itemsChanged()
{
    double total = 0;
    QStringList texts;
    for (int i = 0; i < qContractItems->recordCount(); ++i) {
        const QVariantList& row = qContractItems->rowAt(i);
        total += roundx(2, row.value(qContractItems->fieldIndex(QStringLiteral("ITEM_VALUE"))).toDouble());
        texts << row.value(qContractItems->fieldIndex(QStringLiteral("DESCRIPTION"))).toString();
    }
    total = roundx(2, total);
    const QVariant loan = field(QStringLiteral("LOAN"));
    const bool loanChanges = total > 0 && (loan.isNull() || !SameMoney(total, loan.toDouble()));
    m_updating = true;
    if (loanChanges) setField(QStringLiteral("LOAN"), total);
    setField(QStringLiteral("ITEM_DESCRIPTION"), texts.join(QStringLiteral("; ")));
    m_updating = false;
    ShowFields();
    if (loanChanges) fieldChanged(QStringLiteral("LOAN"));
    else updateActions();
}

// ------------------------------------------------------------------ templates and brands

void TfrmEditContract::showTemplatesMenu(int category, QToolButton* button)
{
    QMenu* menu = button->menu();
    menu->clear();
    const auto rows = m_dm->SelectRows(QStringLiteral("select ID, NAME from GOODS_TEMPLATES where ITEM_CATEGORY = :CAT order by NAME"),
                                       {{QStringLiteral("CAT"), category}});
    if (rows.isEmpty()) {
        menu->addAction(QStringLiteral("няма въведени"))->setEnabled(false);
        return;
    }
    for (const QVariantList& r : rows) {
        const int id = r.value(0).toInt();
        menu->addAction(r.value(1).toString(), this, [this, id] { ApplyTemplate(id); });
    }
}

void TfrmEditContract::ApplyTemplate(int templateId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral("select ITEM_DESCRIPTION, OWN_DAYS, BRAND_ID from GOODS_TEMPLATES where ID = :ID"),
                                              {{QStringLiteral("ID"), templateId}});
    if (r.isEmpty()) return;
    QString text = r.value(0).toString();
    const int p = int(text.indexOf(QStringLiteral("{pos}"))) + 1;
    if (p > 0) text.remove(p - 1, 5);
    QTextCursor cur = mDescription->textCursor();
    const int old = cur.selectionStart();
    cur.insertText(text);   // the memo writes ITEM_DESCRIPTION itself
    cur.setPosition(std::max(0, old + p - 1));
    mDescription->setTextCursor(cur);
    setField(QStringLiteral("ITEM_DESCRIPTION"), mDescription->toPlainText());
    setField(QStringLiteral("OWN_AFTER_DAYS"), r.value(1).isNull() ? 0 : r.value(1).toInt());
    setField(QStringLiteral("ITEM_BRAND"), r.value(2).isNull() ? QVariant() : QVariant(r.value(2).toInt()));
    recordChanged();
}

void TfrmEditContract::brandLeft()
{
    if (m_updating || !DataSet()) return;
    const QString text = cbBrand->currentText().trimmed();
    const int i = cbBrand->findText(text, Qt::MatchFixedString);
    if (text.isEmpty()) {
        setField(QStringLiteral("ITEM_BRAND"), QVariant());
        return;
    }
    if (i > 0) {
        setField(QStringLiteral("ITEM_BRAND"), cbBrand->itemData(i));
        return;
    }
    if (ShowMessageBox(QStringLiteral("Въведената марка не е описана в базата данни.\r\nЖелаете ли да я добавите?"),
                       mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const int id = m_dm->AddBrand(text);
    m_updating = true;
    cbBrand->clear();
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));
    cbBrand->setCurrentIndex(std::max(0, cbBrand->findData(id)));
    m_updating = false;
    setField(QStringLiteral("ITEM_BRAND"), id);
}

// ------------------------------------------------------------------ validation and saving

bool TfrmEditContract::Validate()
{
    auto fail = [this](const QString& text, QWidget* focus) {
        if (focus && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(text, mtError, mbOK);
        return false;
    };
    auto require = [this](const char* name, QWidget* focus) {
        if (RequireField(QLatin1String(name))) return true;
        if (focus && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
        return false;
    };
    auto missing = [this](const char* name) {
        const QVariant v = field(QLatin1String(name));
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
    };

    if (!require("CONTRACT_NO", eContractNo)) return false;
    // a new contract on the proposed number gets a freshly drawn one at the save
    const bool drawnAtSave = DataSet()->state() == TDataSet::State::Insert && m_proposedNo > 0
                             && field(QStringLiteral("CONTRACT_NO")).toInt() == m_proposedNo;
    if (field(QStringLiteral("IS_ANNEX")).toInt() == 0 && !drawnAtSave) {
        const QVariant id = field(QStringLiteral("ID"));
        const bool dup = m_dm->RowExists(QStringLiteral("select 1 from CONTRACTS where CONTRACT_NO = :NO and ID <> :ID"),
                                         {{QStringLiteral("NO"), field(QStringLiteral("CONTRACT_NO")).toInt()},
                                          {QStringLiteral("ID"), id.isNull() ? m_currentId : id.toInt()}});
        if (dup) return fail(DuplicateValueMessage(FieldLabel(QStringLiteral("CONTRACT_NO"))), eContractNo);
    }
    if (!require("CONTRACT_TIME", eContractTime)) return false;
    if (!require("CONTRACT_TERM", eTerm)) return false;
    if (field(QStringLiteral("CONTRACT_TERM")).toInt() <= 0) return fail(invalidValueMessage(FieldLabel(QStringLiteral("CONTRACT_TERM"))), eTerm);
    if (missing("ITEM_TYPE")) return fail(QStringLiteral("Изберете тип на залога!"), cbItemType);

    struct Need { const char* field; const char* text; QWidget* focus; };
    QList<Need> needs;
    switch (field(QStringLiteral("ITEM_TYPE")).toInt()) {
    case 1:
        needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription},
                 {"ITEM_MODEL", "Попълнете Модел!", FieldEditor(QStringLiteral("ITEM_MODEL"))},
                 {"ITEM_YEAR", "Попълнете Година на производство!", FieldEditor(QStringLiteral("ITEM_YEAR"))},
                 {"ITEM_SERNUM", "Попълнете Сериен номер!", FieldEditor(QStringLiteral("ITEM_SERNUM"))}};
        break;
    case 2:
        needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription},
                 {"AUTO_REGNO", "Попълнете Регистрационен номер!", FieldEditor(QStringLiteral("AUTO_REGNO"))},
                 {"AUTO_CHASSISNO", "Попълнете Номер на шасито!", FieldEditor(QStringLiteral("AUTO_CHASSISNO"))},
                 {"AUTO_MOTORNO", "Попълнете Номер на мотора!", FieldEditor(QStringLiteral("AUTO_MOTORNO"))},
                 {"AUTO_LOAD", "Попълнете Полезен товар!", FieldEditor(QStringLiteral("AUTO_LOAD"))},
                 {"AUTO_TIRES", "Попълнете Брой резервни гуми!", FieldEditor(QStringLiteral("AUTO_TIRES"))},
                 {"AUTO_MILEAGE", "Попълнете Показание на километража!", FieldEditor(QStringLiteral("AUTO_MILEAGE"))}};
        break;
    case 3: needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription}}; break;
    default: break;
    }
    for (const Need& n : needs)
        if (field(QLatin1String(n.field)).isNull()) return fail(QString::fromUtf8(n.text), n.focus);

    if (!require("LOAN", eLoan)) return false;
    // A pawn without money paid out is no loan.
    // a loan larger than the documents can print is refused like one of 0
    if (field(QStringLiteral("LOAN")).toDouble() <= 0 || !AmountFits(field(QStringLiteral("LOAN")).toDouble()))
        return fail(invalidValueMessage(FieldLabel(QStringLiteral("LOAN"))), eLoan);
    if (!require("INTEREST", eRate[0])) return false;
    if (!require("OWN_AFTER_DAYS", eOwnAfter)) return false;
    if (field(QStringLiteral("OWN_AFTER_DAYS")).toInt() <= 0)
        return fail(QStringLiteral("Полето \"Става собств. след\" съдържа невалидна стойност!"), eOwnAfter);
    // The database would refuse these; the operator hears it in plain words.
    if (!require("CLIENT_ID", eClientId)) return false;
    if (missing("ITEM_DESCRIPTION")) return fail(QStringLiteral("Попълнете Залог!"), mDescription);
    return true;
}

bool TfrmEditContract::BeforeSave()
{
    auto setIfNull = [this](const char* name, const QVariant& v) {
        if (field(QLatin1String(name)).isNull()) setField(QLatin1String(name), v);
    };
    m_updating = true;
    setIfNull("ID", m_currentId);
    setIfNull("STATUS", CONTRACT_STATUS_DRAFT);
    setIfNull("IS_OWNER", 1);
    // a contract is made in the shop's currency: after the change to euro its
    // figures are euro, and the windows and reports tell them by this
    setIfNull("CURRENCY", ShopCurrency());
    setIfNull("IS_ANNEX", 0);
    const QDate day = field(QStringLiteral("CONTRACT_TIME")).toDateTime().date();
    setField(QStringLiteral("CONTRACT_DATE"), day);
    setIfNull("CONTRACT_CASHOUT_DATE", day);
    setIfNull("ACTIVE_AMOUNT_DATE", day);
    if (field(QStringLiteral("USER_ID")).isNull()) setField(QStringLiteral("USER_ID"), m_dm->CurrentWorker());
    setIfNull("ACTIVE_AMOUNT", field(QStringLiteral("LOAN")));
    for (const char* name : {"PAID_BEFORE_TERM", "OVERDUE_INTEREST", "OVERPAID_INTEREST", "PAY_BEFORE_TERM_INTEREST"})
        setIfNull(name, 0.0);
    for (const char* name : kWayFields) setIfNull(name, CHARGE_NONE);
    m_updating = false;
    const QString storage = field(QStringLiteral("STORAGE_INFO")).toString().trimmed();
    if (!storage.isEmpty()) m_dm->WriteMRU(kStorageMru, storage, 20);
    return TfrmBaseDBEditForm::BeforeSave();
}

bool TfrmEditContract::postContract()
{
    // Called inside the save's unit of work.
    TDataSet* ds = DataSet();
    const bool inserting = ds->state() == TDataSet::State::Insert;
    if (inserting && field(QStringLiteral("IS_ANNEX")).toInt() == 0 && m_proposedNo > 0
        && field(QStringLiteral("CONTRACT_NO")).toInt() == m_proposedNo) {
        // The proposed number is drawn now, on the numbers' own counter: no
        // other workstation can take it, even before this contract is committed.
        const int drawn = m_dm->NextContractNumber();
        if (drawn != m_proposedNo) {
            m_numberNotice = QStringLiteral("Номер %1 е зает междувременно от друго работно място.\r\nДоговорът се записва с номер %2.")
                                 .arg(m_proposedNo)
                                 .arg(drawn);
            m_proposedNo = drawn;
            setField(QStringLiteral("CONTRACT_NO"), drawn);
        }
    }
    WriteRecord();
    return true;
}

bool TfrmEditContract::SaveContract()
{
    TDataSet* ds = DataSet();
    if (!ds) return false;
    m_numberNotice.clear();
    try {
        if (ds->state() == TDataSet::State::Browse) ds->edit();
        if (!Validate()) return false;
        TUnitOfWork unit(m_dm->IBTransaction);
        if (!BeforeSave()) return false;
        if (!postContract()) return false;
        unit.commit();
    } catch (const FbError& e) {
        if (TBaseDM::IsUniqueViolation(e) && e.message().contains(QLatin1String("CONTRACTS_NO_UNQ"))) {
            // another workstation saved the same number a moment ago
            ShowMessageBox(DuplicateValueMessage(FieldLabel(QStringLiteral("CONTRACT_NO"))), mtError, mbOK);
            eContractNo->setFocus();
        } else {
            ShowErrorMessage(e);
        }
        showNumbers();
        return false;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        showNumbers();
        return false;
    }
    m_savedOnce = true;
    m_inserted = false;
    setWindowTitle(QStringLiteral("Заложен билет [преглед]"));
    ds->edit();
    ShowFields();
    showNumbers();
    recordChanged();
    if (!m_numberNotice.isEmpty()) ShowMessageBox(m_numberNotice, mtInformation, mbOK);
    return true;
}

bool TfrmEditContract::SignContract()
{
    if (!DataSet()) return false;
    const TContract c = ContractFromRecord(*DataSet());
    if (!ContractActionEnabled(c, TContractAction::Sign, m_subjectEnabled)) return false;
    const int status = c.STATUS.value_or(0);
    if (status < 3) {
        // the loan leaves the till: asked before anything is drawn or written
        if (!TillCheck::ConfirmPayout(*m_dm, field(QStringLiteral("LOAN")).toDouble())) return false;
        // the number is consumed even when the save is then refused
        const int ro = m_dm->NextDocumentNumber(QStringLiteral("RO_NUMBER"));
        static const char* const kSigned[] = {"STATUS", "RO_NUMBER", "ACTIVE_AMOUNT", "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST",
                                              "CONTRACT_CASHOUT_DATE"};
        QVariantList before;
        for (const char* f : kSigned) before << field(QLatin1String(f));
        m_updating = true;
        // A draft of the days before the change to euro went over whole: its
        // loan is euro and is paid out now, so it goes into today's cash, not
        // into a leva day's (whose figures are leva and whose balances are made).
        if (IsLevaDayOfEuroShop(field(QStringLiteral("CONTRACT_CASHOUT_DATE")).toDate())
            && field(QStringLiteral("CURRENCY")).toInt() == CURRENCY_EURO)
            setField(QStringLiteral("CONTRACT_CASHOUT_DATE"), QDate::currentDate());
        setField(QStringLiteral("STATUS"), CONTRACT_STATUS_ACTIVE);
        setField(QStringLiteral("RO_NUMBER"), ro);
        setField(QStringLiteral("ACTIVE_AMOUNT"), field(QStringLiteral("LOAN")));
        setField(QStringLiteral("PAID_BEFORE_TERM"), 0.0);
        setField(QStringLiteral("PAY_BEFORE_TERM_INTEREST"), 0.0);
        m_updating = false;
        if (SaveContract()) return true;
        // not signed: the window shows the draft again, so it can be signed once more
        if (DataSet() && DataSet()->state() != TDataSet::State::Browse) {
            m_updating = true;
            for (int i = 0; i < before.size(); ++i) setField(QLatin1String(kSigned[i]), before[i]);
            m_updating = false;
            ShowFields();
            recordChanged();
        }
        return false;
    }

    // Return to active status (editing mode only).
    if (!m_editMode) return false;
    if (c.PASSED_TO_ID) {
        ShowMessageBox(QStringLiteral("Договорът е продължен с друг договор и не може да бъде върнат в статус \"АКТИВЕН\"!"),
                       mtError, mbOK);
        return false;
    }
    const bool goodsGone = m_dm->RowExists(
        QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and "
                       "(SOLD_DATE is not null or INVOICE_ID is not null or coalesce(IS_SCRAPPED, 0) <> 0)"),
        {{QStringLiteral("ID"), m_currentId}});
    if (goodsGone) {
        ShowMessageBox(QStringLiteral("Стоки по договора са продадени или бракувани и той не може да бъде върнат в статус \"АКТИВЕН\"!"),
                       mtError, mbOK);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("Желаете ли да върнете договора в статус \"АКТИВЕН\"?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    TDataSet* ds = DataSet();
    try {
        if (ds->state() == TDataSet::State::Browse) ds->edit();
        // the goods go back and the contract opens again, or neither
        TUnitOfWork unit(m_dm->IBTransaction);
        m_updating = true;
        setField(QStringLiteral("CONTRACT_END"), QVariant());
        setField(QStringLiteral("CONTRACT_PAY_DATE"), QVariant());
        setField(QStringLiteral("PO_NUMBER"), QVariant());
        setField(QStringLiteral("STATUS"), CONTRACT_STATUS_ACTIVE);
        m_updating = false;
        m_dm->ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
        WriteRecord();
        // closed in leva before the change to euro: it owes euro from now on
        if (EuroViews::ContractValuesInLeva(field(QStringLiteral("CURRENCY")))) {
            ConvertReopenedContractToEuro(*m_dm, m_currentId);
            ds->refreshRecord();
        }
        unit.commit();
        ds->edit();
    } catch (const std::exception& e) {
        m_updating = false;
        ShowErrorMessage(e);
        ShowFields();
        recordChanged();
        return false;
    }
    m_savedOnce = true;
    m_endClosed->setVisible(false);
    m_endOpen->setVisible(true);
    recordChanged();
    return true;
}

bool TfrmEditContract::EnterEditMode()
{
    if (m_subjectEnabled && m_editMode) return true;
    if (!m_dm->CheckRight(kContractEditRight, false)) return false;
    m_editMode = true;
    setSubjectEnabled(true);
    updatePanels();
    eActiveAmount->setReadOnly(activeEqualsLoan());
    eLoan->setReadOnly(!eActiveAmount->isReadOnly());
    updateActions();
    return true;
}

bool TfrmEditContract::RunOperation(TContractAction a)
{
    TEditContractOps ops(*this);
    return ops.Run(a);
}

QMenu* TfrmEditContract::ReceiptMenu()
{
    TEditContractOps ops(*this);
    ops.FillReceiptMenu(m_receiptMenu);
    return m_receiptMenu;
}

void TfrmEditContract::ReopenOn(int contractId)
{
    TDataSet* ds = DataSet();
    m_currentId = contractId;
    ds->setParam(QStringLiteral("ID"), contractId);
    m_dm->ReopenDataSet(ds);
    ds->edit();
    for (TDataSet* d : {qContractPayments, qContractAddons, qContractItems}) {
        d->setParam(QStringLiteral("C_ID"), m_currentId);
        m_dm->ReopenDataSet(d);
    }
    tsPhotos->Reload();
    m_inserted = false;
    m_savedOnce = true;
    setWindowTitle(QStringLiteral("Заложен билет [преглед]"));
    ShowFields();
    recordChanged();
    const int status = field(QStringLiteral("STATUS")).toInt();
    m_endClosed->setVisible(status > 2);
    m_endOpen->setVisible(status <= 2);
}

void TfrmEditContract::StartDraftCopy(const QVariantMap& values, const std::vector<std::pair<QString, double>>& items)
{
    TDataSet* ds = DataSet();
    const int newId = m_dm->NextCounterValue(kContractCounter);
    m_updating = true;
    if (ds->state() != TDataSet::State::Browse) ds->cancel();
    ds->append();
    m_currentId = newId;
    m_dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (ds->hasField(it.key())) ds->setField(it.key(), it.value());
    for (TDataSet* d : {qContractPayments, qContractAddons, qContractItems}) {
        d->setParam(QStringLiteral("C_ID"), m_currentId);
        m_dm->ReopenDataSet(d);
    }
    tsPhotos->Reload();
    for (const auto& [description, value] : items) {
        qContractItems->append();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description);
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    }
    m_updating = false;
    m_inserted = true;
    m_proposedNo = 0;
    setWindowTitle(QStringLiteral("Заложен билет [нов]"));
    setSubjectEnabled(true);
    ShowFields();
    recordChanged();
    m_endClosed->setVisible(false);
    m_endOpen->setVisible(true);
    pcPages->setCurrentWidget(tsSubject);
}

// ------------------------------------------------------------------ printing

void TfrmEditContract::putContractBoard()
{
    const TContract c = ContractFromRecord(*DataSet());
    const QString P = QStringLiteral("CONTRACT::");
    auto put = [&P](const char* name, const QVariant& v) { PutCallParam(P + QLatin1String(name), v); };
    put("CLIENT_NAME", lblClientName->text());
    put("CLIENT_PHONE", c.CLIENT_ID ? m_dm->GetContactInfo(*c.CLIENT_ID, 1) : QString());
    put("CLIENT_EGN", field(QStringLiteral("CLIENT_EGN")).toString());
    put("CLIENT_CITY", field(QStringLiteral("CLIENT_CITY")).toString());
    put("CLIENT_LKNO", field(QStringLiteral("CLIENT_PASS_NO")).toString());
    put("CLIENT_MVR_INST", field(QStringLiteral("CLIENT_PASS_ISSUER")).toString());
    put("CLIENT_MVR_CITY", field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    put("CLIENT_LK_DATE", FormatDate(field(QStringLiteral("CLIENT_PASS_DATE")).toDate()));
    put("CLIENT_NOW", FormatDateTime(c.CONTRACT_TIME));
    put("CONTR_TERM", c.CONTRACT_TERM.value_or(0));
    put("CONTR_END", eEndDisplay->text());
    put("ITEM_DESC", field(QStringLiteral("ITEM_DESCRIPTION")).toString());
    const double loan = c.LOAN.value_or(0);
    // every amount of the ticket with two decimals, its symbol after a blank
    put("LOAN", FormatMoney(loan));
    put("MIN_INTEREST", FormatMoney(c.MIN_INTEREST.value_or(0)));
    put("MIN_INTEREST2", FormatMoney(c.MIN_INTEREST2.value_or(0)));
    put("MIN_INTEREST3", FormatMoney(c.MIN_INTEREST3.value_or(0)));
    put("MIN_INTEREST4", FormatMoney(c.MIN_INTEREST4.value_or(0)));
    put("LOAN_SPELL", MoneyInWords(loan));
    put("CLIENT_NOT_OWNER", c.IS_OWNER.value_or(1) == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    // the charge block for the whole term on the loan, as the annex computes its own
    for (const auto& [name, value] : ChargeBlock(c, loan, 0, c.CONTRACT_TERM.value_or(0), P, QString()))
        PutCallParam(name, value);
    put("CLIENT_ADDRESS", field(QStringLiteral("CLIENT_ADDRESS")).toString());
    put("ITEM_BRAND", cbBrand->currentText());
    const std::pair<const char*, const char*> texts[] = {
        {"ITEM_MODEL", "ITEM_MODEL"},     {"ITEM_YEAR", "ITEM_YEAR"},     {"ITEM_SERNUM", "ITEM_SERNUM"},
        {"AUTO_REGNO", "AUTO_REGNO"},     {"AUTO_CHASSIS", "AUTO_CHASSISNO"}, {"AUTO_MOTOR", "AUTO_MOTORNO"},
        {"AUTO_LOAD", "AUTO_LOAD"},       {"AUTO_TIRES", "AUTO_TIRES"},   {"AUTO_MILEAGE", "AUTO_MILEAGE"},
        {"ITEM_STATUS", "ITEM_STATUS"},   {"STORAGE_INFO", "STORAGE_INFO"}};
    for (const auto& [name, fieldName] : texts) put(name, field(QLatin1String(fieldName)).toString());
    put("ITEM_TYPE", QString::number(c.ITEM_TYPE.value_or(0)));
    put("BARCODE", QString::number(c.CONTRACT_NO.value_or(0)));
}

void TfrmEditContract::putROrderBoard()
{
    const QString P = QStringLiteral("RORDER::");
    auto put = [&P](const char* name, const QVariant& v) { PutCallParam(P + QLatin1String(name), v); };
    const double loan = field(QStringLiteral("LOAN")).toDouble();
    put("CLIENT_NAME", lblClientName->text());
    put("CLIENT_ADDRESS", QStringLiteral("гр.") + field(QStringLiteral("CLIENT_CITY")).toString() + QStringLiteral(", ")
                              + field(QStringLiteral("CLIENT_ADDRESS")).toString());
    put("CONTRACT_NO", field(QStringLiteral("CONTRACT_NO")).toInt());
    put("CONTRACT_DATE", OrderDateText(field(QStringLiteral("CONTRACT_DATE")).toDate()));
    put("LOAN", MoneyText(loan));
    put("LOAN_SPELL", MoneyInWords(loan));
    put("CLIENT_LKNO", field(QStringLiteral("CLIENT_PASS_NO")).toString());
    put("CLIENT_MVR_CITY", field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    put("CLIENT_LK_DATE", FormatDate(field(QStringLiteral("CLIENT_PASS_DATE")).toDate()));
    const QVariant ro = field(QStringLiteral("RO_NUMBER"));
    put("RONUMBER", PadNumber(ro.toLongLong()));
    put("NOW_DATE", OrderDateText(QDate::currentDate()));
    put("NOW_TIME", QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

QDate TfrmEditContract::issuedOn() const
{
    // a draft is printed as it will be signed: today; a signed contract as it was
    if (field(QStringLiteral("STATUS")).toInt() <= CONTRACT_STATUS_DRAFT) return QDate::currentDate();
    const QDate paidOut = field(QStringLiteral("CONTRACT_CASHOUT_DATE")).toDate();
    return paidOut.isValid() ? paidOut : field(QStringLiteral("CONTRACT_DATE")).toDate();
}

bool TfrmEditContract::PrintContract()
{
    // Only a contract that is stored is printed: the paper must match the database.
    if (!SaveContract()) return false;
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    const TDocumentCurrency currency(issuedOn());
    putContractBoard();
    return rep->PrintContract(field(QStringLiteral("DOC_TYPE")).toInt() == 1);
}

bool TfrmEditContract::PrintExpenseOrder()
{
    if (field(QStringLiteral("STATUS")).toInt() <= 1) return false;
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    const TDocumentCurrency currency(issuedOn());
    putROrderBoard();
    return rep->PrintDocument(QStringLiteral("REP_RORDER"));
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

#include "EditCreditForm.h"
#include "ui/DateBox.h"
#include "data/TillCheck.h"
#include "data/EuroViews.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "CreditDialogRun.h"
#include "CreditDocuments.h"
#include "data/DM.h"
#include "EditCreditIncompleteForm.h"
#include "EditCreditItemsForm.h"
#include "EditCreditLoanForm.h"
#include "EditCreditPartialReturnForm.h"
#include "EditCreditReturnForm.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"
#include "documents/dmRep.h"
#include "ui/MessageForm.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

// Shared default picker, assigned to PickClient when a window is constructed, so it has to be set
// before the window is created. While it is empty ChooseClient() returns without doing anything.
std::function<int()> TfrmEditCredit::DefaultPickClient;

namespace {

// The three counters go to NextCounterValue() to number new rows in CREDITS, CREDIT_RETURNS and
// OBTAINED_GOODS, in that order of declaration. The last constant is the right EnterEditMode()
// checks. Mixing up two counters would give a table ids from another table's sequence.
constexpr int kCreditCounter = 3;
constexpr int kReturnCounter = 110;
constexpr int kGoodsCounter = 102;
constexpr int kCreditRight = 25;

// For Cyrillic literals that arrive as const char*. They have to be decoded as UTF-8:
// QLatin1String would turn each Cyrillic letter, two bytes long, into two wrong characters. Object
// names are plain ASCII, so QLatin1String is enough for them.
const QString P(const char* s) { return QString::fromUtf8(s); }

QLabel* valueLabel(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);   // client data as typed, never as markup
    l->setMinimumWidth(120);
    return l;
}

// Builds a read-only grid over a dataset and keeps the grid's current row and the dataset's
// current record equal in both directions. The delete actions work on the dataset's current
// record, so this link is what makes them hit the row the operator selected. The model belongs to
// the owner passed in, since a view does not take ownership of its model.
QTableView* listView(const char* name, TDataSet* ds, const QList<TDataSetModel::Column>& cols, QWidget* owner)
{
    auto* v = new QTableView;
    v->setObjectName(QLatin1String(name));
    auto* m = new TDataSetModel(ds, owner);
    m->setColumns(cols);
    v->setModel(m);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->hide();
    // Widths can be set only after setModel(), because the header has no sections before that. A
    // width of 0 leaves the default, and the last column is stretched afterwards whatever its
    // width says.
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].width > 0) v->setColumnWidth(i, cols[i].width);
    v->horizontalHeader()->setStretchLastSection(true);
    // Grid to dataset. The row comparison stops the echo: setCurrentIndex() may emit
    // currentChanged, which selects the row, which would come back here. The selection model
    // exists only once the model is set, so this connection must stay below setModel().
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v,
                     [ds](const QModelIndex& idx) { if (idx.isValid() && idx.row() != ds->currentIndex()) ds->setCurrentIndex(idx.row()); });
    // Dataset to grid, for moves made in code such as locate(). A negative row means there is no
    // current record, and the selection is then left as it is.
    QObject::connect(ds, &TDataSet::currentChanged, v, [v](int row) {
        if (row >= 0 && v->currentIndex().row() != row) v->selectRow(row);
    });
    return v;
}

} // namespace

TDataSet* TfrmEditCredit::NewCreditDataSet(Tdm* dm, QObject* owner)
{
    auto* ds = new TDataSet(dm->IBTransaction, owner);
    ds->setSelectSQL(QStringLiteral(
        "select C.ID, C.CREDIT_NO, C.CLIENT_ID, C.CREDIT_DATE, C.CREDIT_TIME, C.CONTRACT_END, C.STATUS, C.USER_ID, "
        "C.BRANCH_ID, C.REMARKS, "
        "coalesce(CL.FIRST_NAME, '') || ' ' || coalesce(CL.MIDDLE_NAME, '') || ' ' || coalesce(CL.LAST_NAME, '') as CLIENT_NAME, "
        "CL.EGN as CLIENT_EGN, CL.CITY as CLIENT_CITY, CL.ADDRESS as CLIENT_ADDRESS, CL.PASS_NUMBER as CLIENT_PASS_NO, "
        "CL.PASS_ISSUER as CLIENT_PASS_ISSUER, CL.PASS_CITY as CLIENT_PASS_CITY, CL.PASS_DATE as CLIENT_PASS_DATE, W.NAME as USER_NAME "
        "from CREDITS C left join CLIENTS CL on CL.ID = C.CLIENT_ID left join WORKERS W on W.ID = C.USER_ID "
        "where C.ID = :ID"));
    ds->setInsertSQL(QStringLiteral(
        "insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, CONTRACT_END, STATUS, USER_ID, BRANCH_ID, REMARKS) "
        "values (:ID, :CREDIT_NO, :CLIENT_ID, :CREDIT_DATE, :CREDIT_TIME, :CONTRACT_END, :STATUS, :USER_ID, :BRANCH_ID, :REMARKS)"));
    ds->setModifySQL(QStringLiteral(
        "update CREDITS set CREDIT_NO = :CREDIT_NO, CLIENT_ID = :CLIENT_ID, CREDIT_DATE = :CREDIT_DATE, CREDIT_TIME = :CREDIT_TIME, "
        "CONTRACT_END = :CONTRACT_END, STATUS = :STATUS, USER_ID = :USER_ID, BRANCH_ID = :BRANCH_ID, REMARKS = :REMARKS "
        "where ID = :OLD_ID"));
    ds->setDeleteSQL(QStringLiteral("delete from CREDITS where ID = :OLD_ID"));
    return ds;
}

TfrmEditCredit::TfrmEditCredit(Tdm* dm, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditCredit"));
    setWindowTitle(QStringLiteral("Кредит [нов]"));
    PickClient = DefaultPickClient;

    auto companion = [this](const QString& sql) {
        auto* d = new TDataSet(m_dm->IBTransaction, this);
        d->setSelectSQL(sql);
        return d;
    };
    qItems = companion(QStringLiteral(
        "select I.ID, I.CREDIT_ID, I.ITEM_DESCRIPTION, I.BRAND_ID, I.ITEM_PRICE, B.NAME as BRAND_D "
        "from CREDIT_ITEMS I left join BRANDS B on B.ID = I.BRAND_ID where I.CREDIT_ID = :THECREDIT_ID Order By I.ID"));
    qItems->setInsertSQL(QStringLiteral("insert into CREDIT_ITEMS (ID, CREDIT_ID, ITEM_DESCRIPTION, BRAND_ID, ITEM_PRICE) "
                                        "values (:ID, :CREDIT_ID, :ITEM_DESCRIPTION, :BRAND_ID, :ITEM_PRICE)"));
    qItems->setModifySQL(QStringLiteral("update CREDIT_ITEMS set ITEM_DESCRIPTION = :ITEM_DESCRIPTION, BRAND_ID = :BRAND_ID, "
                                        "ITEM_PRICE = :ITEM_PRICE where ID = :OLD_ID"));
    qItems->setDeleteSQL(QStringLiteral("delete from CREDIT_ITEMS where ID = :OLD_ID"));
    qLoans = companion(QStringLiteral(
        "select ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, INTEREST, INTEREST_TYPE, LOAN_END_DATE, "
        "LOAN_STATUS, TOTAL_INTEREST, PENALTY_INTEREST, PENALTY_INTEREST_TYPE, RO_NUMBER from CREDIT_LOANS where CREDIT_ID = :THECREDIT_ID order by ID"));
    qLoans->setInsertSQL(QStringLiteral(
        "insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, INTEREST, INTEREST_TYPE, "
        "LOAN_END_DATE, LOAN_STATUS, TOTAL_INTEREST, PENALTY_INTEREST, PENALTY_INTEREST_TYPE, RO_NUMBER) values (:ID, :CREDIT_ID, "
        ":LOAN_DATE, :LOAN_AMOUNT, :LOAN_ACTIVE_AMOUNT, :LOAN_TERM, :INTEREST, :INTEREST_TYPE, :LOAN_END_DATE, :LOAN_STATUS, "
        ":TOTAL_INTEREST, :PENALTY_INTEREST, :PENALTY_INTEREST_TYPE, :RO_NUMBER)"));
    qLoans->setModifySQL(QStringLiteral(
        "update CREDIT_LOANS set LOAN_DATE = :LOAN_DATE, LOAN_AMOUNT = :LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT = :LOAN_ACTIVE_AMOUNT, "
        "LOAN_TERM = :LOAN_TERM, INTEREST = :INTEREST, INTEREST_TYPE = :INTEREST_TYPE, LOAN_END_DATE = :LOAN_END_DATE, "
        "LOAN_STATUS = :LOAN_STATUS, TOTAL_INTEREST = :TOTAL_INTEREST, RO_NUMBER = :RO_NUMBER where ID = :OLD_ID"));
    qLoans->setDeleteSQL(QStringLiteral("delete from CREDIT_LOANS where ID = :OLD_ID"));
    qLoans->setCalcFields({QStringLiteral("LOAN_END_DISPLAY"), QStringLiteral("LOAN_ACTUAL_TERM"), QStringLiteral("INTEREST_TYPE_D"),
                           QStringLiteral("INTEREST_SUM"), QStringLiteral("OWN_SALE_PRICE"), QStringLiteral("LOAN_AMOUNT_D"),
                           QStringLiteral("LOAN_ACTIVE_AMOUNT_D")},
                          [this](const TDataSet& ds, const QVariantList& row, QVariantList& calc) { loanCalc(ds, row, calc); });
    qReturns = companion(QStringLiteral(
        "select ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, IS_COMPLETE, PO_NUMBER "
        "from CREDIT_RETURNS where CREDIT_ID = :THECREDIT_ID order by ID"));
    qReturns->setInsertSQL(QStringLiteral(
        "insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, IS_COMPLETE, "
        "PO_NUMBER) values (:ID, :CREDIT_ID, :CREDIT_LOAN_ID, :RETURN_DATE, :RETURN_AMOUNT, :RETURN_INTEREST, :IS_COMPLETE, "
        ":PO_NUMBER)"));
    qReturns->setModifySQL(QStringLiteral(
        "update CREDIT_RETURNS set RETURN_DATE = :RETURN_DATE, RETURN_AMOUNT = :RETURN_AMOUNT, RETURN_INTEREST = :RETURN_INTEREST "
        "where ID = :OLD_ID"));
    qReturns->setDeleteSQL(QStringLiteral("delete from CREDIT_RETURNS where ID = :OLD_ID"));
    // the rows are written back as stored: a euro shop sees a leva day's return in euro beside them
    qReturns->setCalcFields({QStringLiteral("RETURN_AMOUNT_D"), QStringLiteral("RETURN_INTEREST_D")},
                            [](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
                                const auto v = [&](const char* f) { return row.value(ds.fieldIndex(QLatin1String(f))); };
                                const bool leva = EuroViews::DayInLeva(v("RETURN_DATE").toDate());
                                calc[0] = EuroViews::Shown(v("RETURN_AMOUNT"), leva);
                                calc[1] = EuroViews::Shown(v("RETURN_INTEREST"), leva);
                            });
    // the lines are written with the credit, in the save's unit of work
    for (TDataSet* d : {qItems, qLoans, qReturns}) {
        d->setCachedUpdates(true);
        d->setParam(QStringLiteral("THECREDIT_ID"), 0);
    }
    qContactInfo = companion(QStringLiteral(
        "select CI.ID, T.NAME as TYPE_NAME, CI.TEXT from CONTACTINFO CI left join CONTACTINFO_TYPES T on T.ID = CI.CONTACTINFO_TYPE_ID "
        "where CI.CONTACT_ID = :CLIENT_ID order by CI.ID"));
    qContactInfo->setParam(QStringLiteral("CLIENT_ID"), 0);

    buildUi();
    btnCancel->setText(QStringLiteral("Изход"));
    disconnect(btnSave, &QPushButton::clicked, nullptr, nullptr);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveCredit(); });
}

TfrmEditCredit::~TfrmEditCredit() = default;

void TfrmEditCredit::buildUi()
{
    auto* root = new QVBoxLayout(Content());
    root->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;

    auto* gbClient = new QGroupBox(QStringLiteral(" Информация за ЗАЛОГОДАТЕЛ "));
    auto* cg = new QGridLayout(gbClient);
    lblClientName = valueLabel("lblClientName");
    lblClientName->setText(QStringLiteral("< НЯМА ИЗБРАН >"));
    QFont f = lblClientName->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lblClientName->setFont(f);
    lblClientName->setStyleSheet(QStringLiteral("color: #0b3d91"));
    lblEgn = valueLabel("lblEgn");
    lblCity = valueLabel("lblCity");
    lblAddress = valueLabel("lblAddress");
    lblPassNo = valueLabel("lblPassNo");
    lblPassIssuer = valueLabel("lblPassIssuer");
    lblPassCity = valueLabel("lblPassCity");
    cg->addWidget(new QLabel(QStringLiteral("Име:")), 0, 0);
    cg->addWidget(lblClientName, 0, 1, 1, 3);
    cg->addWidget(new QLabel(QStringLiteral("ЕГН:")), 1, 0);
    cg->addWidget(lblEgn, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("Град:")), 1, 2);
    cg->addWidget(lblCity, 1, 3);
    cg->addWidget(new QLabel(QStringLiteral("Адрес:")), 2, 0);
    cg->addWidget(lblAddress, 2, 1, 1, 3);
    cg->addWidget(new QLabel(QStringLiteral("ЛК №")), 3, 0);
    cg->addWidget(lblPassNo, 3, 1);
    cg->addWidget(new QLabel(QStringLiteral("ЛК Изд.:")), 3, 2);
    cg->addWidget(lblPassIssuer, 3, 3);
    cg->addWidget(new QLabel(QStringLiteral("МВР Град:")), 4, 0);
    cg->addWidget(lblPassCity, 4, 1);
    auto* gbContacts = new QGroupBox(QStringLiteral(" Контакти "));
    auto* ch = new QVBoxLayout(gbContacts);
    ch->setContentsMargins(2, 2, 2, 2);
    lstContacts = new QListWidget;
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setMaximumHeight(60);
    ch->addWidget(lstContacts);
    cg->addWidget(gbContacts, 0, 4, 4, 1);
    btnClients = new QPushButton(QStringLiteral("Картотека Клиенти"));
    btnClients->setObjectName(QStringLiteral("btnClients"));
    btnEditMode = new QPushButton(QStringLiteral("Режим редакция"));
    btnEditMode->setObjectName(QStringLiteral("btnEditMode"));
    auto* cb = new QHBoxLayout;
    cb->addWidget(btnClients);
    cb->addWidget(btnEditMode);
    cg->addLayout(cb, 4, 2, 1, 3, Qt::AlignRight);
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);
    top->addWidget(gbClient, 3);

    auto* right = new QVBoxLayout;
    gbSigning = new QGroupBox(QStringLiteral(" Сключване на кредита "));
    auto* sg = new QGridLayout(gbSigning);
    eCreditNo = new QLineEdit;
    eCreditNo->setObjectName(QStringLiteral("eCreditNo"));
    eCreditNo->setValidator(new QIntValidator(1, 2147483647, eCreditNo));
    eCreditNo->setFixedWidth(90);
    eCreditTime = new QDateTimeEdit;
    eCreditTime->setObjectName(QStringLiteral("eCreditTime"));
    SetupDateBox(eCreditTime);
    sg->addWidget(new QLabel(QStringLiteral("№")), 0, 0);
    sg->addWidget(eCreditNo, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("Дата и час")), 1, 0);
    sg->addWidget(eCreditTime, 1, 1);
    right->addWidget(gbSigning);
    auto* endRow = new QHBoxLayout;
    lblContractEnd = new QLabel(QStringLiteral("Приключен"));
    eContractEnd = new QLineEdit;
    eContractEnd->setObjectName(QStringLiteral("eContractEnd"));
    eContractEnd->setReadOnly(true);
    eContractEnd->setFixedWidth(90);
    endRow->addWidget(lblContractEnd);
    endRow->addWidget(eContractEnd);
    endRow->addStretch(1);
    right->addLayout(endRow);
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QFont sf = lblStatus->font();
    sf.setBold(true);
    sf.setPointSizeF(sf.pointSizeF() * 1.2);
    lblStatus->setFont(sf);
    lblAuthor = valueLabel("lblAuthor");
    right->addWidget(lblStatus);
    right->addWidget(lblAuthor);
    right->addStretch(1);
    top->addLayout(right, 1);

    auto* gbState = new QGroupBox(QStringLiteral(" Състояние на кредита  "));
    auto* st = new QVBoxLayout(gbState);
    auto stateButton = [&](const char* text, const char* name, const char* hint) {
        auto* b = new QPushButton(P(text));
        b->setObjectName(QLatin1String(name));
        b->setToolTip(P(hint));
        b->setAutoDefault(false);
        st->addWidget(b);
        return b;
    };
    btnDefault = stateButton("Неиздължил се", "btnDefault", "Срокът на договора е изтекъл. Залогодателят не се е издължил.");
    btnSign = stateButton("Подписан", "btnSign", "Договорът е в сила.");
    btnComplete = stateButton("Приключен", "btnComplete", "Залогодателя се е издължил. Договорът е изпълнен.");
    btnPartReturn = stateButton("Част.Връщ.", "btnPartReturn", "Частично връщане");
    st->addStretch(1);
    top->addWidget(gbState);
    root->addLayout(top);

    auto* notes = new QHBoxLayout;
    notes->addWidget(new QLabel(QStringLiteral("Бележки")));
    mRemarks = new QPlainTextEdit;
    mRemarks->setObjectName(QStringLiteral("mRemarks"));
    mRemarks->setMaximumHeight(44);
    mRemarks->setTabChangesFocus(true);
    notes->addWidget(mRemarks, 1);
    btnPreview = new QPushButton(QStringLiteral("Преглед"));
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setToolTip(QStringLiteral("Преглед и печат на договор"));
    btnPreview->setAutoDefault(false);
    notes->addWidget(btnPreview);
    root->addLayout(notes);

    using F = TDataSetModel::Format;
    auto list = [&](const char* title, QTableView* view, QPushButton** add, QPushButton** del, const char* addName,
                    const char* delName, QPushButton* print = nullptr) {
        auto* gb = new QGroupBox(P(title));
        auto* h = new QHBoxLayout(gb);
        h->setContentsMargins(4, 2, 4, 2);
        h->addWidget(view, 1);
        auto* b = new QVBoxLayout;
        *add = new QPushButton(QStringLiteral("+"));
        (*add)->setObjectName(QLatin1String(addName));
        (*add)->setToolTip(QStringLiteral("Добавяне"));
        *del = new QPushButton(QStringLiteral("−"));
        (*del)->setObjectName(QLatin1String(delName));
        (*del)->setToolTip(QStringLiteral("Изтриване"));
        for (QPushButton* x : {*add, *del}) {
            x->setFixedWidth(30);
            x->setAutoDefault(false);
            b->addWidget(x);
        }
        b->addStretch(1);
        h->addLayout(b);
        if (print) {
            print->setAutoDefault(false);
            b->addWidget(print);
        }
        return gb;
    };
    gridItems = listView("gridItems", qItems,
                         {{QStringLiteral("BRAND_D"), QStringLiteral("Марка"), F::Text, 110},
                          {QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание"), F::Text, 520},
                          {QStringLiteral("ITEM_PRICE"), QStringLiteral("Оценка"), F::Money, 90}},
                         this);
    gridLoans = listView("gridLoans", qLoans,
                         {{QStringLiteral("LOAN_DATE"), QStringLiteral("Дата"), F::Date, 85},
                          {QStringLiteral("LOAN_AMOUNT_D"), QStringLiteral("Взето"), F::Money, 85},
                          {QStringLiteral("LOAN_ACTIVE_AMOUNT_D"), QStringLiteral("Активна сума"), F::Money, 95},
                          {QStringLiteral("INTEREST_TYPE_D"), QStringLiteral("Тип лихва"), F::Text, 150},
                          {QStringLiteral("LOAN_TERM"), QStringLiteral("Период"), F::Integer, 60},
                          {QStringLiteral("INTEREST"), QStringLiteral("Лихва"), F::Auto, 60},
                          {QStringLiteral("LOAN_END_DISPLAY"), QStringLiteral("Падеж"), F::Date, 85},
                          {QStringLiteral("INTEREST_SUM"), QStringLiteral("Лихва бруто"), F::Money, 90},
                          {QStringLiteral("OWN_SALE_PRICE"), QStringLiteral("Търсена сума"), F::Money, 95}},
                         this);
    gridReturns = listView("gridReturns", qReturns,
                           {{QStringLiteral("RETURN_DATE"), QStringLiteral("Дата на връщане"), F::Date, 120},
                            {QStringLiteral("RETURN_AMOUNT_D"), QStringLiteral("Върнато (%1)").arg(CurrencySymbol()), F::Money, 110},
                            {QStringLiteral("RETURN_INTEREST_D"), QStringLiteral("Лихва (%1)").arg(CurrencySymbol()), F::Money, 110}},
                           this);
    root->addWidget(list(" Стоки по заем ", gridItems, &btnAddItem, &btnDelItem, "btnAddItem", "btnDelItem"), 1);
    btnROrder = new QPushButton(QStringLiteral("Разх. Ордер"));
    btnROrder->setObjectName(QStringLiteral("btnROrder"));
    btnROrder->setToolTip(QStringLiteral("Печат на разходен ордер за избрания заем"));
    btnPOrder = new QPushButton(QStringLiteral("Прих. Ордер"));
    btnPOrder->setObjectName(QStringLiteral("btnPOrder"));
    btnPOrder->setToolTip(QStringLiteral("Печат на приходен ордер за избраното връщане"));
    root->addWidget(list(" Дадени заеми ", gridLoans, &btnAddLoan, &btnDelLoan, "btnAddLoan", "btnDelLoan", btnROrder), 1);
    root->addWidget(list(" Върнато по заем ", gridReturns, &btnAddReturn, &btnDelReturn, "btnAddReturn", "btnDelReturn", btnPOrder), 1);

    auto guard = [this](auto fn) {
        return [this, fn] {
            try {
                fn();
            } catch (const std::exception& e) {
                ShowErrorMessage(e);
            }
            refreshView();
        };
    };
    connect(btnClients, &QPushButton::clicked, this, guard([this] { ChooseClient(); }));
    connect(btnEditMode, &QPushButton::clicked, this, guard([this] { EnterEditMode(); }));
    connect(btnSign, &QPushButton::clicked, this, guard([this] { Sign(); }));
    connect(btnDefault, &QPushButton::clicked, this, guard([this] { Default(); }));
    connect(btnComplete, &QPushButton::clicked, this, guard([this] { Complete(); }));
    connect(btnPartReturn, &QPushButton::clicked, this, guard([this] { PartialReturn(); }));
    connect(btnAddReturn, &QPushButton::clicked, this, guard([this] { PartialReturn(); }));
    connect(btnAddItem, &QPushButton::clicked, this, guard([this] { AddItem(); }));
    connect(btnAddLoan, &QPushButton::clicked, this, guard([this] { AddLoan(); }));
    connect(btnDelItem, &QPushButton::clicked, this, guard([this] { DeleteItem(); }));
    connect(btnDelLoan, &QPushButton::clicked, this, guard([this] { DeleteLoan(); }));
    connect(btnDelReturn, &QPushButton::clicked, this, guard([this] { DeleteReturn(); }));
    connect(btnPreview, &QPushButton::clicked, this, guard([this] { Preview(); }));
    for (TDataSet* d : {qLoans, qReturns}) connect(d, &TDataSet::currentChanged, this, [this] { updateOrderButtons(); });
    connect(btnROrder, &QPushButton::clicked, this,
            guard([this] { PrintLoanOrder(qLoans->field(QStringLiteral("ID")).toInt()); }));
    connect(btnPOrder, &QPushButton::clicked, this,
            guard([this] { PrintReturnReceipt(qReturns->field(QStringLiteral("PO_NUMBER")).toInt()); }));
    connect(eCreditNo, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int n = t.trimmed().toInt(&ok);
        setField(QStringLiteral("CREDIT_NO"), ok ? QVariant(n) : QVariant());
    });

    const QSize want(1120, 720);
    const QScreen* scr = QGuiApplication::primaryScreen();
    resize(scr ? want.boundedTo(scr->availableGeometry().size() - QSize(20, 40)) : want);
}

// ------------------------------------------------------------------ record

QVariant TfrmEditCredit::field(const QString& name) const
{
    // Gives a null value while no record is attached or open, so callers get 0, an empty text or
    // an invalid date instead of a crash. loanCalc() and stored() can therefore be used at any
    // point of the window's life.
    return DataSet() && DataSet()->isOpen() ? DataSet()->field(name) : QVariant();
}

// Changes one field of the credit record in memory. A browsing record is switched to editing
// first, while a record already in insert or edit state is left in it, so a new credit stays an
// insert. Needs the dataset attached by OpenCredit().
void TfrmEditCredit::setField(const QString& name, const QVariant& v)
{
    TDataSet* ds = DataSet();
    if (ds->state() == TDataSet::State::Browse) ds->edit();
    ds->setField(name, v);
}

// A null status reads as 0, which lies below the named states; refreshView() shows it as a draft,
// and fillDefaults() replaces it on saving.
int TfrmEditCredit::Status() const { return field(QStringLiteral("STATUS")).toInt(); }

// Tells whether the credit's row is already in the database. An existing credit is opened for
// editing and counts at once; a new one counts after its first successful writeCredit(). The
// answer decides if a line change is saved immediately or waits.
bool TfrmEditCredit::stored() const
{
    return DataSet() && (DataSet()->state() != TDataSet::State::Insert || m_savedOnce);
}

// Copies the rows of qLoans into plain structures for the calculation functions and dialogs. It
// reads by row number and so does not move the current loan. The result is a snapshot: it has to
// be taken again after a loan has been posted.
QList<TCreditLoanRow> TfrmEditCredit::Loans() const
{
    QList<TCreditLoanRow> out;
    // Column positions are looked up once, before the loop, rather than by name for each row.
    const auto ix = [this](const char* f) { return qLoans->fieldIndex(QLatin1String(f)); };
    const int iId = ix("ID"), iDate = ix("LOAN_DATE"), iAmount = ix("LOAN_AMOUNT"), iActive = ix("LOAN_ACTIVE_AMOUNT"),
              iTerm = ix("LOAN_TERM"), iRate = ix("INTEREST"), iWay = ix("INTEREST_TYPE"), iEnd = ix("LOAN_END_DATE"),
              iStatus = ix("LOAN_STATUS");
    for (int r = 0; r < qLoans->recordCount(); ++r) {
        TCreditLoanRow l;
        l.id = qLoans->value(r, iId).toInt();
        l.date = qLoans->value(r, iDate).toDate();
        l.amount = qLoans->value(r, iAmount).toDouble();
        const QVariant a = qLoans->value(r, iActive);
        // A null active amount is kept unset and not turned into 0, because the two differ: null
        // means no remaining sum was ever recorded, while 0.0 is what writeFullRepayment() stores
        // for a repaid loan.
        if (!a.isNull()) l.active = a.toDouble();
        l.term = qLoans->value(r, iTerm).toInt();
        l.rate = qLoans->value(r, iRate).toDouble();
        l.way = qLoans->value(r, iWay).toInt();
        l.endDate = qLoans->value(r, iEnd).toDate();
        l.status = qLoans->value(r, iStatus).toInt();
        out << l;
    }
    return out;
}

void TfrmEditCredit::loanCalc(const TDataSet& ds, const QVariantList& row, QVariantList& calc)
{
    const auto v = [&](const char* f) { const int i = ds.fieldIndex(QLatin1String(f)); return i >= 0 ? row.value(i) : QVariant(); };
    const TCreditLoanRow l = CreditLoanRowOf(v);
    const TCreditLoanColumns c = CreditLoanColumns(l, QDate::currentDate());
    // "Падеж": the due date while the loan is open, the day it was repaid after
    calc[0] = c.endDisplay.isValid() ? QVariant(c.endDisplay) : QVariant();
    calc[1] = c.actualTerm ? QVariant(*c.actualTerm) : QVariant();
    calc[2] = c.typeText;
    // a euro shop sees the figures of a loan paid out in leva and of a credit
    // closed before the change in euro; the rows keep what is stored
    const bool paidInLeva = EuroViews::DayInLeva(l.date) && Status() != CREDIT_STATUS_DRAFT;
    const bool closedInLeva = EuroViews::DayInLeva(field(QStringLiteral("CONTRACT_END")).toDate());
    calc[3] = QString::asprintf("%.2f", closedInLeva ? LevaToEuro(c.interest) : c.interest);
    calc[4] = EuroViews::Shown(c.ownSalePrice, closedInLeva);
    calc[5] = EuroViews::Shown(v("LOAN_AMOUNT"), paidInLeva);
    calc[6] = EuroViews::Shown(v("LOAN_ACTIVE_AMOUNT"), closedInLeva);
}

void TfrmEditCredit::OpenCredit(TDataSet* ds)
{
    SetDataSet(ds);
    BindField(eCreditNo, QStringLiteral("CREDIT_NO"), QStringLiteral("№"));
    BindField(eCreditTime, QStringLiteral("CREDIT_TIME"), QStringLiteral("Дата и час"));
    BindField(mRemarks, QStringLiteral("REMARKS"), QStringLiteral("Бележки"));
    m_inserted = ds->state() == TDataSet::State::Insert;
    m_currentId = ds->field(QStringLiteral("ID")).toInt();
    if (m_currentId <= 0) m_currentId = m_dm->NextCounterValue(kCreditCounter);
    if (ds->field(QStringLiteral("CREDIT_NO")).isNull()) {
        m_proposedNo = m_dm->SelectValue(QStringLiteral("select coalesce(max(CREDIT_NO), 0) + 1 from CREDITS")).toInt();
        ds->setField(QStringLiteral("CREDIT_NO"), m_proposedNo);
    }
    if (ds->field(QStringLiteral("CREDIT_TIME")).isNull()) {
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute()));
        ds->setField(QStringLiteral("CREDIT_TIME"), now);
    }
    for (TDataSet* d : {qItems, qLoans, qReturns}) {
        d->setParam(QStringLiteral("THECREDIT_ID"), m_currentId);
        d->open();
    }
    setWindowTitle(m_inserted ? QStringLiteral("Кредит [нов]") : QStringLiteral("Кредит [преглед]"));
    ShowFields();
    refreshView();
}

// Asks for a client as soon as a credit without one appears. A caller may have left a client id in
// the call parameters, and that one is taken without opening the picker; the default of -1 stands
// for no such id. If the id is not found in CLIENTS, SetClient() returns false and the credit
// simply stays without a client.
void TfrmEditCredit::AfterShow()
{
    TfrmBaseDBEditForm::AfterShow();
    if (!field(QStringLiteral("CLIENT_ID")).isNull()) return;
    const int id = TakeCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), -1).toInt();
    if (id < 0) ChooseClient();
    else SetClient(id);
}

void TfrmEditCredit::refreshView()
{
    if (!DataSet()) return;
    const int status = Status();
    const bool signing = status <= CREDIT_STATUS_DRAFT || m_editMode;
    gbSigning->setEnabled(signing);
    btnClients->setEnabled(signing);
    btnEditMode->setEnabled(!signing);
    static const char* const names[] = {"", "Предварителен", "Активен", "Приключен", "НЕ изпълнен"};
    lblStatus->setText(P(names[status >= 1 && status <= 4 ? status : 1]));
    const QString author = field(QStringLiteral("USER_NAME")).toString();
    lblAuthor->setText(field(QStringLiteral("USER_ID")).toInt() == 0 ? QString() : QStringLiteral("издал: ") + author);
    const bool ended = status > CREDIT_STATUS_ACTIVE;
    lblContractEnd->setVisible(ended);
    eContractEnd->setVisible(ended);
    eContractEnd->setText(FormatDate(field(QStringLiteral("CONTRACT_END")).toDate()));
    const QString name = field(QStringLiteral("CLIENT_NAME")).toString().trimmed();
    lblClientName->setText(field(QStringLiteral("CLIENT_ID")).isNull() || name.isEmpty() ? QStringLiteral("< НЯМА ИЗБРАН >")
                                                                                          : field(QStringLiteral("CLIENT_NAME")).toString());
    lblEgn->setText(field(QStringLiteral("CLIENT_EGN")).toString());
    lblCity->setText(field(QStringLiteral("CLIENT_CITY")).toString());
    lblAddress->setText(field(QStringLiteral("CLIENT_ADDRESS")).toString());
    lblPassNo->setText(field(QStringLiteral("CLIENT_PASS_NO")).toString());
    lblPassIssuer->setText(field(QStringLiteral("CLIENT_PASS_ISSUER")).toString());
    lblPassCity->setText(field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    const int loans = qLoans->recordCount();
    btnSign->setEnabled(CreditActionEnabled(TCreditAction::Sign, true, status, loans));
    btnDefault->setEnabled(CreditActionEnabled(TCreditAction::Default, stored(), status, loans));
    btnComplete->setEnabled(CreditActionEnabled(TCreditAction::Complete, stored(), status, loans));
    btnPartReturn->setEnabled(CreditActionEnabled(TCreditAction::PartialReturn, stored(), status, loans));
    btnAddReturn->setEnabled(CreditActionEnabled(TCreditAction::AddReturn, stored(), status, loans));
    // a prepared credit is still being put together; a signed one changes only in editing mode
    const bool canDelete = signing;
    btnDelItem->setEnabled(canDelete && !qItems->isEmpty());
    btnDelLoan->setEnabled(canDelete && !qLoans->isEmpty());
    btnDelReturn->setEnabled(m_editMode && !qReturns->isEmpty());
    updateOrderButtons();
    lstContacts->clear();
    if (qContactInfo->isOpen())
        for (int r = 0; r < qContactInfo->recordCount(); ++r)
            lstContacts->addItem(qContactInfo->value(r, qContactInfo->fieldIndex(QStringLiteral("TYPE_NAME"))).toString() + QStringLiteral(": ")
                                 + qContactInfo->value(r, qContactInfo->fieldIndex(QStringLiteral("TEXT"))).toString());
}

// ------------------------------------------------------------------ client

void TfrmEditCredit::ChooseClient()
{
    // The disabled group box doubles as the rule that a signed credit keeps its client, so a
    // direct call obeys it just as the button does.
    if (!gbSigning->isEnabled() || !PickClient) return;
    // The flag asks the client window to hand back a selection. It is taken off again right after
    // the picker returns, so that a later, ordinary opening of that window does not find it.
    PutCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"), QStringLiteral("1"));
    const int picked = PickClient();
    TakeCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION"));
    int id = TakeCallParam(QStringLiteral("CLIENTS::SELECTION"), -1).toInt();
    // The picker can answer in two ways, by its return value or by the CLIENTS::SELECTION
    // parameter. A positive return value wins: with 12 returned and 7 in the parameter, client 12
    // is set. If neither is positive the current client stays.
    if (picked > 0) id = picked;
    if (id > 0) SetClient(id);
}

// Sets the client of the credit and copies the details into the record, so the labels change
// without reading the credit again. Only CLIENT_ID is saved; the rest is display data. An unknown
// id returns false before any field is changed.
bool TfrmEditCredit::SetClient(int clientId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral(
        "select FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_ISSUER, PASS_CITY from CLIENTS where ID = :ID"),
        {{QStringLiteral("ID"), clientId}});
    if (r.isEmpty()) return false;
    setField(QStringLiteral("CLIENT_ID"), clientId);
    // The values are taken by position, so the order of the select list above must stay as it is.
    // The name is joined with single spaces like CLIENT_NAME in the credit query, and a null part
    // simply becomes empty.
    setField(QStringLiteral("CLIENT_NAME"), r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString());
    setField(QStringLiteral("CLIENT_EGN"), r.value(3));
    setField(QStringLiteral("CLIENT_CITY"), r.value(4));
    setField(QStringLiteral("CLIENT_ADDRESS"), r.value(5));
    setField(QStringLiteral("CLIENT_PASS_NO"), r.value(6));
    setField(QStringLiteral("CLIENT_PASS_ISSUER"), r.value(7));
    setField(QStringLiteral("CLIENT_PASS_CITY"), r.value(8));
    m_dm->SetParamAndRefresh(qContactInfo, QStringLiteral("CLIENT_ID"), clientId, QStringLiteral("CLIENT_ID"));
    refreshView();
    return true;
}

// ------------------------------------------------------------------ saving

bool TfrmEditCredit::Validate()
{
    // The client is checked by hand because it has no edit field of its own; focus goes to the
    // button that opens the picker. The first failing check ends the validation, so the operator
    // sees one message at a time.
    if (field(QStringLiteral("CLIENT_ID")).isNull()) {
        ShowMessageBox(QStringLiteral("Моля, изберете клиент!"), mtWarning, mbOK);
        btnClients->setFocus();
        return false;
    }
    if (!RequireField(QStringLiteral("CREDIT_NO"))) return false;
    if (!RequireField(QStringLiteral("CREDIT_TIME"))) return false;
    return true;
}

// Completes the record just before it is written. ID, STATUS and USER_ID are filled only when
// null, so a later save by somebody else keeps the first operator, and a status set by Sign() is
// not put back to draft. CREDIT_DATE is derived anew each time, so changing CREDIT_TIME to another
// day moves the date along with it.
void TfrmEditCredit::fillDefaults()
{
    if (field(QStringLiteral("ID")).isNull()) setField(QStringLiteral("ID"), m_currentId);
    if (field(QStringLiteral("STATUS")).isNull()) setField(QStringLiteral("STATUS"), CREDIT_STATUS_DRAFT);
    setField(QStringLiteral("CREDIT_DATE"), field(QStringLiteral("CREDIT_TIME")).toDateTime().date());
    if (field(QStringLiteral("USER_ID")).isNull()) setField(QStringLiteral("USER_ID"), m_dm->CurrentWorker());
}

bool TfrmEditCredit::BeforeSave()
{
    fillDefaults();
    return TfrmBaseDBEditForm::BeforeSave();
}

bool TfrmEditCredit::writeCredit(const std::function<void()>& changes)
{
    TDataSet* ds = DataSet();
    if (!ds) return false;
    m_numberNotice.clear();
    if (ds->state() == TDataSet::State::Browse) ds->edit();
    if (!Validate()) return false;
    // The record's values as the operator left them: a unit that fails puts
    // them back, so the window never shows a state the database does not hold.
    QVariantList before;
    for (const QString& f : ds->fieldNames()) before << ds->field(f);
    bool written = false;
    try {
        TUnitOfWork unit(m_dm->IBTransaction);
        if (changes) changes();
        if (BeforeSave()) {
            if (ds->state() == TDataSet::State::Insert && m_proposedNo > 0
                && field(QStringLiteral("CREDIT_NO")).toInt() == m_proposedNo) {
                // drawn now, on the numbers' own counter: no other workstation gets it
                const int drawn = m_dm->NextCreditNumber();
                if (drawn != m_proposedNo) {
                    m_numberNotice = QStringLiteral("Номер %1 е зает междувременно от друго работно място.\r\nКредитът се записва с номер %2.")
                                         .arg(m_proposedNo)
                                         .arg(drawn);
                    m_proposedNo = drawn;
                    setField(QStringLiteral("CREDIT_NO"), drawn);
                }
            }
            WriteRecord();
            unit.commit();
            written = true;
        }
    } catch (const FbError& e) {
        if (TBaseDM::IsUniqueViolation(e) && e.message().contains(QLatin1String("CREDITS_NO_UNQ"))) {
            ShowMessageBox(QStringLiteral("Полето \"№\" съдържа повтаряща се стойност!"), mtError, mbOK);
            eCreditNo->setFocus();
        } else {
            ShowErrorMessage(e);
        }
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    if (!written) {
        if (ds->state() == TDataSet::State::Browse) ds->edit();
        const QStringList names = ds->fieldNames();
        for (int i = 0; i < names.size(); ++i)
            if (ds->field(names[i]) != before[i]) ds->setField(names[i], before[i]);
        ShowFields();
        refreshView();
        return false;
    }
    m_savedOnce = true;
    m_inserted = false;
    setWindowTitle(QStringLiteral("Кредит [преглед]"));
    // the operator's name and the joined columns as the database has them now
    try {
        ds->refreshRecord();
    } catch (const std::exception&) {
    }
    if (ds->state() == TDataSet::State::Browse) ds->edit();
    ShowFields();
    refreshView();
    if (!m_numberNotice.isEmpty()) ShowMessageBox(m_numberNotice, mtInformation, mbOK);
    return true;
}

bool TfrmEditCredit::SaveCredit() { return writeCredit(nullptr); }

// ------------------------------------------------------------------ states

bool TfrmEditCredit::Sign()
{
    if (!CreditActionEnabled(TCreditAction::Sign, true, Status(), qLoans->recordCount())) return false;
    const QString refusal = CreditSignRefusal(!field(QStringLiteral("CLIENT_ID")).isNull(), qLoans->recordCount(), qItems->recordCount());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, mtWarning, mbOK);
        return false;
    }
    // the credit's loans leave the till when it is signed
    double payout = 0;
    for (const TCreditLoanRow& l : Loans()) payout += l.amount;
    if (!TillCheck::ConfirmPayout(*m_dm, payout)) return false;
    QList<int> paidOut;
    if (!writeCredit([&] {
            setField(QStringLiteral("STATUS"), CREDIT_STATUS_ACTIVE);
            paidOut = numberLoans({});
        }))
        return false;
    for (int loanId : paidOut) PrintLoanOrder(loanId);
    return true;
}

QList<int> TfrmEditCredit::numberLoans(const QList<int>& only)
{
    // each loan paid out gets its expense order's number inside the unit
    QList<int> numbered;
    const int keep = qLoans->currentIndex();
    const int iId = qLoans->fieldIndex(QStringLiteral("ID")), iRo = qLoans->fieldIndex(QStringLiteral("RO_NUMBER"));
    for (int r = 0; r < qLoans->recordCount(); ++r) {
        const int id = qLoans->value(r, iId).toInt();
        if (!qLoans->value(r, iRo).isNull() || (!only.isEmpty() && !only.contains(id))) continue;
        qLoans->setCurrentIndex(r);
        qLoans->edit();
        qLoans->setField(QStringLiteral("RO_NUMBER"), m_dm->TakeDocumentNumber(QStringLiteral("RO_NUMBER")));
        qLoans->post();
        numbered << id;
    }
    if (keep >= 0 && keep < qLoans->recordCount()) qLoans->setCurrentIndex(keep);
    return numbered;
}

// True if at least one article taken over from this credit was sold, invoiced or scrapped. The
// condition is the exact opposite of the one in deleteStockGoods(), and the two must be changed
// together. With two articles, one still in stock and one sold, the answer is true.
bool TfrmEditCredit::goodsGone() const
{
    return m_dm->RowExists(QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and "
                                          "(SOLD_DATE is not null or SOLD_PRICE is not null or INVOICE_ID is not null "
                                          "or coalesce(IS_SCRAPPED, 0) <> 0)"),
                           {{QStringLiteral("ID"), m_currentId}});
}

// Removes the articles of this credit that are still untouched in stock. Called inside the
// repayment callbacks, so the articles leave the register in the same unit of work that closes the
// credit.
void TfrmEditCredit::deleteStockGoods()
{
    m_dm->ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID and SOLD_DATE is null and SOLD_PRICE is null "
                                 "and INVOICE_ID is null and coalesce(IS_SCRAPPED, 0) = 0"),
                  {{QStringLiteral("ID"), m_currentId}});
}

// Marks the credit as not repaid and, if the operator chose so, puts each pledged item into the
// goods register. Everything the dialog needs is copied beforehand, and the goods rows are
// inserted within writeCredit(), next to the status change. The chosen date serves both as the
// ownership date of the goods and as the end of the contract.
bool TfrmEditCredit::Default()
{
    if (!CreditActionEnabled(TCreditAction::Default, stored(), Status(), qLoans->recordCount())) return false;
    QList<TfrmEditCreditIncomplete::Item> items;
    for (int r = 0; r < qItems->recordCount(); ++r)
        items.append({qItems->value(r, qItems->fieldIndex(QStringLiteral("ITEM_DESCRIPTION"))).toString(),
                      qItems->value(r, qItems->fieldIndex(QStringLiteral("ITEM_PRICE"))).toDouble()});
    TfrmEditCreditIncomplete dlg(field(QStringLiteral("CREDIT_DATE")).toDate(), Loans(), items, QDate::currentDate(), this);
    if (RunCreditDialog(dlg) != QDialog::Accepted) return false;
    const QDate date = dlg.Date();
    const bool toGoods = dlg.ToGoods();
    return writeCredit([&] {
        if (toGoods) {
            const QString client = field(QStringLiteral("CLIENT_NAME")).toString().left(120);
            // Empty remarks go to the register as null, not as an empty text.
            const QVariant remarks = field(QStringLiteral("REMARKS")).toString().isEmpty() ? QVariant() : field(QStringLiteral("REMARKS"));
            for (int r = 0; r < qItems->recordCount(); ++r) {
                // Items are read by row number, which leaves the current row of the grid alone.
                // Each item becomes one article, and its estimated price becomes the lowest sale
                // price.
                const QVariant brand = qItems->value(r, qItems->fieldIndex(QStringLiteral("BRAND_ID")));
                m_dm->ExecSQL(QStringLiteral(
                    "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
                    "BRAND_ID, MIN_SALE_PRICE, REMARKS, BRANCH_ID, IS_SCRAPPED) values (:ID, :CONTRACT_ID, :CONTRACT_NO, :FROM_CLIENT_ID, "
                    ":FROM_CLIENT, :OWN_DATE, :DESCRIPTION, :BRAND_ID, :MIN_SALE_PRICE, :REMARKS, :BRANCH_ID, 0)"),
                    {{QStringLiteral("ID"), m_dm->NextCounterValue(kGoodsCounter)},
                     {QStringLiteral("CONTRACT_ID"), m_currentId},
                     {QStringLiteral("CONTRACT_NO"), field(QStringLiteral("CREDIT_NO"))},
                     {QStringLiteral("FROM_CLIENT_ID"), field(QStringLiteral("CLIENT_ID"))},
                     {QStringLiteral("FROM_CLIENT"), client},
                     {QStringLiteral("OWN_DATE"), date},
                     // the goods register keeps 400 characters; the credit keeps the whole text
                     {QStringLiteral("DESCRIPTION"), qItems->value(r, qItems->fieldIndex(QStringLiteral("ITEM_DESCRIPTION"))).toString().left(400)},
                     {QStringLiteral("BRAND_ID"), brand.isNull() ? QVariant() : brand},
                     {QStringLiteral("MIN_SALE_PRICE"), qItems->value(r, qItems->fieldIndex(QStringLiteral("ITEM_PRICE"))).toDouble()},
                     {QStringLiteral("REMARKS"), remarks},
                     {QStringLiteral("BRANCH_ID"), field(QStringLiteral("BRANCH_ID"))}});
            }
        }
        setField(QStringLiteral("STATUS"), CREDIT_STATUS_DEFAULTED);
        setField(QStringLiteral("CONTRACT_END"), date);
    });
}

// The money comes in on `returnDate`; the interest ran to `endDate`, which the
// loan keeps (LOAN_END_DATE), so its row and the reprinted order show the
// days and the interest charged.
void TfrmEditCredit::writeFullRepayment(const TCreditFullRepayment& fig, const QDate& endDate, const QDate& returnDate,
                                        int poNumber)
{
    for (const TCreditReturnLine& line : fig.lines) {
        qReturns->append();
        qReturns->setField(QStringLiteral("ID"), m_dm->NextCounterValue(kReturnCounter));
        qReturns->setField(QStringLiteral("CREDIT_ID"), m_currentId);
        qReturns->setField(QStringLiteral("CREDIT_LOAN_ID"), line.loanId);
        qReturns->setField(QStringLiteral("RETURN_DATE"), returnDate);
        qReturns->setField(QStringLiteral("RETURN_AMOUNT"), line.principal);
        qReturns->setField(QStringLiteral("RETURN_INTEREST"), line.interest);
        qReturns->setField(QStringLiteral("IS_COMPLETE"), 1);
        qReturns->setField(QStringLiteral("PO_NUMBER"), poNumber);
        qReturns->post();
        if (!qLoans->locate(QStringLiteral("ID"), line.loanId)) throw FbError(QStringLiteral("Заемът не е намерен."));
        qLoans->edit();
        qLoans->setField(QStringLiteral("LOAN_ACTIVE_AMOUNT"), 0.0);
        qLoans->setField(QStringLiteral("LOAN_STATUS"), LOAN_REPAID);
        qLoans->setField(QStringLiteral("LOAN_END_DATE"), endDate);
        qLoans->post();
    }
}

bool TfrmEditCredit::Complete()
{
    if (!CreditActionEnabled(TCreditAction::Complete, stored(), Status(), qLoans->recordCount())) return false;
    if (Status() == CREDIT_STATUS_DEFAULTED && goodsGone()) {
        ShowMessageBox(QStringLiteral("Стоки по заема са продадени или бракувани и той не може да бъде приключен!"), mtError, mbOK);
        return false;
    }
    TfrmEditCreditReturn dlg(Loans(), QDate::currentDate(), this);
    if (RunCreditDialog(dlg) != QDialog::Accepted) return false;
    return repayInFull(CreditFullRepayment(Loans(), dlg.EndDate()), dlg.EndDate(), dlg.CashDate());
}

bool TfrmEditCredit::repayInFull(const TCreditFullRepayment& fig, const QDate& endDate, const QDate& cashDate)
{
    int po = 0;
    if (!writeCredit([&] {
            po = m_dm->TakeDocumentNumber(QStringLiteral("PO_NUMBER"));
            writeFullRepayment(fig, endDate, cashDate, po);
            deleteStockGoods();
            setField(QStringLiteral("STATUS"), CREDIT_STATUS_CLOSED);
            setField(QStringLiteral("CONTRACT_END"), cashDate);
        }))
        return false;
    PrintReturnReceipt(po);
    return true;
}

bool TfrmEditCredit::PartialReturn()
{
    if (!stored()) return false;
    const QString refusal = CreditReturnRefusal(Status());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, mtWarning, mbOK);
        return false;
    }
    const QList<TCreditLoanRow> loans = Loans();
    if (std::none_of(loans.begin(), loans.end(), [](const TCreditLoanRow& l) { return l.isOpen() && l.remaining() > 0; })) {
        ShowMessageBox(QStringLiteral("Няма непогасени заеми!"), mtWarning, mbOK);
        return false;
    }
    const QDate today = QDate::currentDate();
    TfrmEditCreditPartialReturn dlg(loans, today, this);
    if (RunCreditDialog(dlg) != QDialog::Accepted) return false;
    if (dlg.FullMode()) return repayInFull(CreditFullRepayment(loans, dlg.EndDate()), dlg.EndDate(), today);
    const int loanId = dlg.LoanId();
    const QDate date = dlg.PartialDate();
    const TCreditPartial p = dlg.Partial();
    const int keepRow = qLoans->currentIndex();
    int po = 0;
    const bool ok = writeCredit([&] {
        po = m_dm->TakeDocumentNumber(QStringLiteral("PO_NUMBER"));
        qReturns->append();
        qReturns->setField(QStringLiteral("ID"), m_dm->NextCounterValue(kReturnCounter));
        qReturns->setField(QStringLiteral("CREDIT_ID"), m_currentId);
        qReturns->setField(QStringLiteral("CREDIT_LOAN_ID"), loanId);
        qReturns->setField(QStringLiteral("RETURN_DATE"), date);
        qReturns->setField(QStringLiteral("RETURN_AMOUNT"), p.principal);
        qReturns->setField(QStringLiteral("RETURN_INTEREST"), p.interest);
        qReturns->setField(QStringLiteral("IS_COMPLETE"), 1);
        qReturns->setField(QStringLiteral("PO_NUMBER"), po);
        qReturns->post();
        if (!qLoans->locate(QStringLiteral("ID"), loanId)) throw FbError(QStringLiteral("Заемът не е намерен."));
        const double remaining = qLoans->field(QStringLiteral("LOAN_ACTIVE_AMOUNT")).isNull()
                                     ? qLoans->field(QStringLiteral("LOAN_AMOUNT")).toDouble()
                                     : qLoans->field(QStringLiteral("LOAN_ACTIVE_AMOUNT")).toDouble();
        const TCreditLoanState s = CreditAfterReturn(remaining, p.principal);
        qLoans->edit();
        qLoans->setField(QStringLiteral("LOAN_ACTIVE_AMOUNT"), s.active);
        qLoans->setField(QStringLiteral("LOAN_STATUS"), s.status);
        if (s.status == LOAN_REPAID) qLoans->setField(QStringLiteral("LOAN_END_DATE"), date);
        qLoans->post();
        // the last open loan repaid closes the credit
        if (CreditAllRepaid(Loans())) {
            setField(QStringLiteral("STATUS"), CREDIT_STATUS_CLOSED);
            setField(QStringLiteral("CONTRACT_END"), date);
        }
    });
    if (keepRow >= 0 && keepRow < qLoans->recordCount()) qLoans->setCurrentIndex(keepRow);
    if (ok) PrintReturnReceipt(po);
    return ok;
}

// ------------------------------------------------------------------ lines

bool TfrmEditCredit::AddItem()
{
    // The dialog works on qItems directly and gets the credit id, so the new item belongs to this
    // credit even before the credit row exists.
    TfrmEditCreditItems dlg(m_dm, qItems, m_currentId, this);
    if (RunCreditDialog(dlg) != QDialog::Accepted) return false;
    // a credit in the database gets its new line at once; a new one with its first save
    return stored() ? SaveCredit() : true;
}

bool TfrmEditCredit::AddLoan()
{
    TfrmEditCreditLoan dlg(m_dm, qLoans, m_currentId, this);
    if (RunCreditDialog(dlg) != QDialog::Accepted) return false;
    if (!stored()) return true;
    if (Status() == CREDIT_STATUS_DRAFT) return SaveCredit();
    // a loan added to a signed credit is paid out with its save
    const int loanId = qLoans->field(QStringLiteral("ID")).toInt();
    QList<int> paidOut;
    if (!writeCredit([&] { paidOut = numberLoans({loanId}); })) return false;
    for (int id : paidOut) PrintLoanOrder(id);
    return true;
}

// Refuses without asking when there is no row to delete, so callers can go on to use the current
// record after a true answer.
bool TfrmEditCredit::confirmDelete(TDataSet* ds)
{
    if (!ds->isOpen() || ds->isEmpty()) return false;
    return ShowMessageBox(QStringLiteral("Моля потвърдете изтриване!"), mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TfrmEditCredit::DeleteItem()
{
    if (!btnDelItem->isEnabled() || !confirmDelete(qItems)) return false;
    // Items of a credit not yet stored exist only in the cache, so removing them there is enough
    // and no unit of work is needed.
    if (!stored()) {
        qItems->remove();
        return true;
    }
    return writeCredit([this] { qItems->remove(); });
}

// Deletes the current loan if no return refers to it. That check comes before the confirmation, so
// the operator is not asked about a deletion that would be refused anyway. To remove a loan that
// has returns, the returns have to be deleted first.
bool TfrmEditCredit::DeleteLoan()
{
    if (!btnDelLoan->isEnabled() || qLoans->isEmpty()) return false;
    const QVariant loanId = qLoans->field(QStringLiteral("ID"));
    const int ix = qReturns->fieldIndex(QStringLiteral("CREDIT_LOAN_ID"));
    for (int r = 0; r < qReturns->recordCount(); ++r)
        if (qReturns->value(r, ix).toInt() == loanId.toInt()) {
            ShowMessageBox(QStringLiteral("По заема има върнати суми и той не може да бъде изтрит!"), mtError, mbOK);
            return false;
        }
    if (!confirmDelete(qLoans)) return false;
    if (!stored()) {
        qLoans->remove();
        return true;
    }
    return writeCredit([this] { qLoans->remove(); });
}

// Takes back a booked return and undoes its effect on the loan. For a loan with 300 still owed and
// a deleted return of 200, CreditAfterReturnDeleted() gets 300 and 200 and supplies the new sum
// and status. A closed credit becomes active again and loses its end date, since its loans are no
// longer all repaid.
bool TfrmEditCredit::DeleteReturn()
{
    if (!btnDelReturn->isEnabled() || !confirmDelete(qReturns)) return false;
    // Both values are read while the return is still the current record; inside the callback it
    // gets removed.
    const int loanId = qReturns->field(QStringLiteral("CREDIT_LOAN_ID")).toInt();
    const double amount = qReturns->field(QStringLiteral("RETURN_AMOUNT")).toDouble();
    return writeCredit([&] {
        // the loan owes again what the return had paid
        if (qLoans->locate(QStringLiteral("ID"), loanId)) {
            const TCreditLoanState s = CreditAfterReturnDeleted(qLoans->field(QStringLiteral("LOAN_ACTIVE_AMOUNT")).toDouble(), amount);
            qLoans->edit();
            qLoans->setField(QStringLiteral("LOAN_ACTIVE_AMOUNT"), s.active);
            qLoans->setField(QStringLiteral("LOAN_STATUS"), s.status);
            qLoans->setField(QStringLiteral("LOAN_END_DATE"), QVariant());
            qLoans->post();
        }
        qReturns->remove();
        if (Status() == CREDIT_STATUS_CLOSED) {
            setField(QStringLiteral("STATUS"), CREDIT_STATUS_ACTIVE);
            setField(QStringLiteral("CONTRACT_END"), QVariant());
        }
    });
}

// Opens a signed credit for correction if the operator has the right. A second call returns at
// once without checking the right again, and no method here switches the mode off, so it lasts as
// long as the window.
bool TfrmEditCredit::EnterEditMode()
{
    if (m_editMode) return true;
    if (!m_dm->CheckRight(kCreditRight, false)) return false;
    m_editMode = true;
    refreshView();
    return true;
}

// ------------------------------------------------------------------ printing

void TfrmEditCredit::putBoard()
{
    const QString prefix = QStringLiteral("CREDIT::");
    auto put = [&prefix](const char* name, const QVariant& v) { PutCallParam(prefix + QLatin1String(name), v); };
    const QVariant clientId = field(QStringLiteral("CLIENT_ID"));
    put("CLIENT_NAME", field(QStringLiteral("CLIENT_NAME")).toString());
    put("CLIENT_PHONE", clientId.isNull() ? QString() : m_dm->GetContactInfo(clientId.toInt(), 1));
    put("CREDIT_ID", m_currentId);
    put("CLIENT_EGN", field(QStringLiteral("CLIENT_EGN")).toString());
    put("CLIENT_CITY", field(QStringLiteral("CLIENT_CITY")).toString());
    put("CLIENT_LKNO", field(QStringLiteral("CLIENT_PASS_NO")).toString());
    put("CLIENT_MVR_INST", field(QStringLiteral("CLIENT_PASS_ISSUER")).toString());
    put("CLIENT_MVR_CITY", field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    put("CLIENT_NOW", FormatDateTime(field(QStringLiteral("CREDIT_TIME")).toDateTime()));
    put("CREDIT_NO", field(QStringLiteral("CREDIT_NO")).toInt());
    put("CREDIT_DATE", FormatDate(field(QStringLiteral("CREDIT_DATE")).toDate()));
    put("CLIENT_ADDRESS", field(QStringLiteral("CLIENT_ADDRESS")).toString());
    put("CREDIT_TIME", FormatDateTime(field(QStringLiteral("CREDIT_TIME")).toDateTime()));
    // the articles on the end and the ownership: the last open loan's due date
    const QDate due = CreditLatestDue(Loans());
    const QDate signedOn = field(QStringLiteral("CREDIT_DATE")).toDate();
    if (due.isValid()) {
        put("CONTR_END", FormatDate(due));
        put("CONTR_TERM", QString::number(signedOn.isValid() ? signedOn.daysTo(due) : 0));
    }
    bool ok = false;
    const int own = m_dm->ReadConfig(QStringLiteral("OWN_AFTER_DAYS"), QString()).trimmed().toInt(&ok);
    // a shop without the setting leaves the line to fill in, rather than "0 дни"
    if (ok && own > 0) put("OWN_DAYS", QString::number(own));
}

void TfrmEditCredit::updateOrderButtons()
{
    // a paper only for what is stored with its number (rows of before the numbers have none)
    const auto numbered = [this](TDataSet* d, const char* number) {
        return stored() && d->isOpen() && !d->isEmpty() && !d->field(QLatin1String(number)).isNull();
    };
    btnROrder->setEnabled(numbered(qLoans, "RO_NUMBER"));
    btnPOrder->setEnabled(numbered(qReturns, "PO_NUMBER"));
}

TCreditPaperHead TfrmEditCredit::paperHead() const
{
    TCreditPaperHead h;
    h.clientName = field(QStringLiteral("CLIENT_NAME")).toString();
    h.clientCity = field(QStringLiteral("CLIENT_CITY")).toString();
    h.clientAddress = field(QStringLiteral("CLIENT_ADDRESS")).toString();
    h.passNo = field(QStringLiteral("CLIENT_PASS_NO")).toString();
    h.passCity = field(QStringLiteral("CLIENT_PASS_CITY")).toString();
    h.passDate = field(QStringLiteral("CLIENT_PASS_DATE")).toDate();
    h.creditNo = field(QStringLiteral("CREDIT_NO")).toInt();
    h.creditDate = field(QStringLiteral("CREDIT_DATE")).toDate();
    h.now = QTime::currentTime();
    return h;
}

bool TfrmEditCredit::printBoard(const TBoard& board, const QString& key, const QDate& issued)
{
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    // a paper of a leva day is printed in leva, as it was issued
    const TDocumentCurrency currency(issued);
    for (const auto& [name, value] : board) PutCallParam(name, value);
    return rep->PrintDocument(key);
}

bool TfrmEditCredit::PrintLoanOrder(int loanId)
{
    // read from the database: the paper shows what was paid out
    const QVariantList r = m_dm->SelectValues(
        QStringLiteral("select L.ID, L.LOAN_DATE, L.LOAN_AMOUNT, L.RO_NUMBER from CREDIT_LOANS L "
                       "join CREDITS C on C.ID = L.CREDIT_ID where L.ID = :ID and L.CREDIT_ID = :CREDIT and C.STATUS > 1"),
        {{QStringLiteral("ID"), loanId}, {QStringLiteral("CREDIT"), m_currentId}});
    if (r.isEmpty() || r.value(3).isNull()) return false;
    TCreditLoanRow loan;
    loan.id = r.value(0).toInt();
    loan.date = r.value(1).toDate();
    loan.amount = r.value(2).toDouble();
    return printBoard(CreditLoanOrderBoard(paperHead(), loan, r.value(3).toInt()), QStringLiteral("REP_RORDER"), loan.date);
}

bool TfrmEditCredit::PrintReturnReceipt(int poNumber)
{
    if (poNumber <= 0) return false;
    QList<TCreditReturnRow> rows;
    for (const QVariantList& r : m_dm->SelectRows(
             // the return that repaid its loan charged interest to the loan's end
             QStringLiteral("select R.CREDIT_LOAN_ID, R.RETURN_DATE, R.RETURN_AMOUNT, R.RETURN_INTEREST, "
                            "case when L.LOAN_STATUS = :REPAID and R.ID = (select max(R2.ID) from CREDIT_RETURNS R2 "
                            "where R2.CREDIT_LOAN_ID = R.CREDIT_LOAN_ID) then L.LOAN_END_DATE end "
                            "from CREDIT_RETURNS R left join CREDIT_LOANS L on L.ID = R.CREDIT_LOAN_ID "
                            "where R.CREDIT_ID = :CREDIT and R.PO_NUMBER = :PO order by R.ID"),
             {{QStringLiteral("CREDIT"), m_currentId}, {QStringLiteral("PO"), poNumber}, {QStringLiteral("REPAID"), LOAN_REPAID}}))
        rows << TCreditReturnRow{r.value(0).toInt(), r.value(1).toDate(), r.value(2).toDouble(), r.value(3).toDouble(),
                                 r.value(4).toDate()};
    if (rows.isEmpty()) return false;
    // the repayment that ended the credit is its last one
    const QVariantList st = m_dm->SelectValues(
        QStringLiteral("select C.STATUS, (select max(R.ID) from CREDIT_RETURNS R where R.CREDIT_ID = C.ID), "
                       "(select max(R.ID) from CREDIT_RETURNS R where R.CREDIT_ID = C.ID and R.PO_NUMBER = :PO) "
                       "from CREDITS C where C.ID = :CREDIT"),
        {{QStringLiteral("CREDIT"), m_currentId}, {QStringLiteral("PO"), poNumber}});
    const bool closes = st.value(0).toInt() == CREDIT_STATUS_CLOSED && st.value(1) == st.value(2);
    return printBoard(CreditReturnReceiptBoard(paperHead(), rows, Loans(), closes, poNumber), QStringLiteral("REP_PORDER"),
                      rows.first().date);
}

bool TfrmEditCredit::Preview()
{
    // only what is stored is printed: the paper must match the database
    if (!SaveCredit()) return false;
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    // Filled after the save and not before it, because the first save may have replaced the
    // proposed credit number with the one drawn.
    putBoard();
    return rep->PrintDocument(QStringLiteral("REP_CREDIT"));
}

// ------------------------------------------------------------------ entry point

bool TfrmEditCredit::Execute(Tdm* dm, int creditId, QWidget* parent)
{
    // The dataset has no Qt parent, so this pointer alone owns it. It is declared before the
    // window and is therefore destroyed after it, which keeps the record valid for as long as the
    // window uses it.
    std::unique_ptr<TDataSet> ds(NewCreditDataSet(dm, nullptr));
    ds->setParam(QStringLiteral("ID"), creditId);
    ds->open();
    // Id 0 asks for a new credit and appends a record to the open dataset. For any other id an
    // empty result means the credit does not exist, and the method returns false without showing a
    // window.
    if (creditId == 0) {
        ds->append();
    } else {
        if (ds->isEmpty()) return false;
        ds->edit();
    }
    TfrmEditCredit f(dm, parent);
    f.OpenCredit(ds.get());
    f.exec();
    // Reports whether a save succeeded at any time while the window was open, not how it was
    // closed. The caller can thus refresh its list even if the operator saved first and then left
    // with "Изход".
    return f.SavedOnce();
}

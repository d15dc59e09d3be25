#include "EditGoodsForm.h"
#include "ui/DateBox.h"
#include "data/CashBook.h"
#include "data/EuroViews.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "money/GoodsFigures.h"
#include "BuyersForm.h"
#include "InvoicesForm.h"
#include "BusinessUtils.h"
#include "db/FbConnection.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "documents/dmRep.h"
#include "ui/MessageForm.h"
#include "ui/RemarksDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace {
// QDateEdit cannot hold an empty value, so this day plays that part: loadRow() shows a null date
// as it, and the date handlers turn it back into null.
const QDate kNoDate(1900, 1, 1);

QDateEdit* dateEdit(const char* name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    SetupDateBox(d);
    d->setMinimumDate(kNoDate);   // stands for an empty date
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kNoDate);
    return d;
}

QString dateText(const QVariant& v)
{
    return v.isNull() ? QString() : FormatDate(v.toDate());
}

QPushButton* button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    // Keeps Enter in one of the dialog's fields from pressing a button, which matters here because
    // some of them write to the database.
    b->setAutoDefault(false);
    return b;
}
} // namespace

// the contracts register is another subsystem's: the main window sets these two
std::function<int(Tdm*, QWidget*)> TfrmEditGoods::PickContract;

std::function<int(Tdm*, int, QWidget*)> TfrmEditGoods::PickBuyer = [](Tdm* dm, int current, QWidget* parent) {
    return TfrmBuyers::PickBuyer(dm, current, parent);
};

// Takes no arguments about the sale: MakeInvoice() leaves them in the call parameters before
// calling this.
std::function<void(Tdm*, QWidget*)> TfrmEditGoods::ShowInvoices = [](Tdm* dm, QWidget* parent) {
    TfrmInvoices w(dm, parent);
    w.setModal(true);
    w.ShowAndProcess();
    w.exec();
};

std::function<void(Tdm*, int, QWidget*)> TfrmEditGoods::ShowContract;

std::function<int(Tdm*, TDataSet*, std::function<void()>, QWidget*)> TfrmEditGoods::PayOutCash;

// The remarks come back through text. False means the operator gave none, which Scrap() takes as
// empty remarks and not as a wish to stop.
std::function<bool(QString&, QWidget*)> TfrmEditGoods::AskScrapRemarks = [](QString& text, QWidget* parent) {
    return EditRemarks(QStringLiteral("Бележки по бракуването"), text, parent);
};

TfrmEditGoods::TfrmEditGoods(Tdm* dm, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditGoods"));
    setWindowTitle(QStringLiteral("Придобити стоки"));
    build();
    // "Запис" keeps the window open in edit mode
    disconnect(btnSave, &QPushButton::clicked, this, nullptr);
    // SaveGoods() shows its own errors, so this connection does without the guard that build()
    // puts around the other actions.
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveGoods(); });
    btnCancel->setText(QStringLiteral("Изход"));
}

void TfrmEditGoods::build()
{
    auto* v = new QVBoxLayout(Content());
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("По договор/билет №")));
    eContractNo = new QLineEdit;
    eContractNo->setObjectName(QStringLiteral("eContractNo"));
    eContractNo->setReadOnly(true);
    eContractNo->setFixedWidth(100);
    top->addWidget(eContractNo);
    btnPickContract = button("Избор на договор", "btnPickContract", this);
    btnContract = button("Договор/Билет", "btnContract", this);
    top->addWidget(btnPickContract);
    top->addWidget(btnContract);
    top->addStretch(1);
    btnClientInfo = new QToolButton;
    btnClientInfo->setObjectName(QStringLiteral("btnClientInfo"));
    btnClientInfo->setText(QStringLiteral("Залогодател"));
    btnClientInfo->setCheckable(true);
    top->addWidget(btnClientInfo);
    v->addLayout(top);

    gbClient = new QGroupBox(QStringLiteral(" Информация за ЗАЛОГОДАТЕЛ "));
    gbClient->setObjectName(QStringLiteral("gbClient"));
    auto* cg = new QGridLayout(gbClient);
    cg->setContentsMargins(4, 2, 4, 2);
    auto info = [&](const char* caption, int row, int col) {
        cg->addWidget(new QLabel(QString::fromUtf8(caption)), row, col);
        auto* l = new QLabel;
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont fnt = l->font();
        fnt.setBold(true);
        l->setFont(fnt);
        cg->addWidget(l, row, col + 1);
        return l;
    };
    lblClName = info("Име:", 0, 0);
    lblClEgn = info("ЕГН:", 1, 0);
    lblClCity = info("Град:", 2, 0);
    lblClAddress = info("Адрес:", 3, 0);
    lblClPass = info("ЛК №", 0, 2);
    lblClIssuer = info("Изд.:", 1, 2);
    lblClPassCity = info("Град:", 2, 2);
    lblClPassDate = info("Изд. на:", 3, 2);
    auto* gbContacts = new QGroupBox(QStringLiteral(" Контакти "));
    auto* cl = new QVBoxLayout(gbContacts);
    cl->setContentsMargins(2, 2, 2, 2);
    gridContacts = new QTableWidget(0, 2);
    gridContacts->setObjectName(QStringLiteral("gridContacts"));
    gridContacts->setHorizontalHeaderLabels({QStringLiteral("Тип"), QStringLiteral("Информация")});
    gridContacts->horizontalHeader()->setStretchLastSection(true);
    gridContacts->verticalHeader()->hide();
    gridContacts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cl->addWidget(gridContacts);
    cg->addWidget(gbContacts, 0, 4, 4, 1);
    cg->setColumnStretch(4, 1);
    gbClient->setFixedHeight(120);
    v->addWidget(gbClient);

    pnlItem = new QWidget;
    pnlItem->setObjectName(QStringLiteral("pnlItem"));
    auto* ig = new QGridLayout(pnlItem);
    ig->setContentsMargins(0, 0, 0, 0);
    ig->addWidget(new QLabel(QStringLiteral("Залог")), 0, 0, Qt::AlignTop);
    mDescription = new QPlainTextEdit;
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setFixedHeight(54);
    ig->addWidget(mDescription, 0, 1, 1, 3);
    ig->addWidget(new QLabel(QStringLiteral("Марка")), 1, 0);
    cbBrand = new QComboBox;
    cbBrand->setObjectName(QStringLiteral("cbBrand"));
    ig->addWidget(cbBrand, 1, 1);
    ig->addWidget(new QLabel(QStringLiteral("Забележки по състоянието")), 2, 0, Qt::AlignTop);
    mItemStatus = new QPlainTextEdit;
    mItemStatus->setObjectName(QStringLiteral("mItemStatus"));
    mItemStatus->setFixedHeight(54);
    ig->addWidget(mItemStatus, 2, 1, 1, 2);
    btnScrap = button("Брак", "btnScrap", pnlItem);
    ig->addWidget(btnScrap, 2, 3, Qt::AlignTop);
    ig->setColumnStretch(2, 1);
    v->addWidget(pnlItem);

    auto* money = new QHBoxLayout;
    auto* gbOwn = new QGroupBox(QStringLiteral(" Придобиване "));
    auto* og = new QFormLayout(gbOwn);
    og->setContentsMargins(4, 2, 4, 2);
    dtOwnDate = dateEdit("dtOwnDate", gbOwn);
    eMinSalePrice = new QLineEdit;
    eMinSalePrice->setObjectName(QStringLiteral("eMinSalePrice"));
    eLoan = new QLineEdit;
    eLoan->setObjectName(QStringLiteral("eLoan"));
    eLoan->setReadOnly(true);
    og->addRow(QStringLiteral("Дата"), dtOwnDate);
    og->addRow(QStringLiteral("Търсена цена"), eMinSalePrice);
    og->addRow(QStringLiteral("Вложена сума"), eLoan);
    money->addWidget(gbOwn, 2);

    gbSale = new QGroupBox(QStringLiteral(" Продажба на стоката "));
    gbSale->setObjectName(QStringLiteral("gbSale"));
    auto* sg = new QGridLayout(gbSale);
    sg->setContentsMargins(4, 2, 4, 2);
    dtSoldDate = dateEdit("dtSoldDate", gbSale);
    eSoldPrice = new QLineEdit;
    eSoldPrice->setObjectName(QStringLiteral("eSoldPrice"));
    btnCalcVat = button("Сметни продажна цена с ДДС", "btnCalcVat", gbSale);
    eSaleDoc = new QLineEdit;
    eSaleDoc->setObjectName(QStringLiteral("eSaleDoc"));
    eSaleDoc->setMaxLength(120);
    eBuyer = new QLineEdit;
    eBuyer->setObjectName(QStringLiteral("eBuyer"));
    eBuyer->setMaxLength(40);
    btnBuyers = button("Картотека купувачи", "btnBuyers", gbSale);
    eBuyerEgn = new QLineEdit;
    eBuyerEgn->setObjectName(QStringLiteral("eBuyerEgn"));
    eBuyerEgn->setMaxLength(25);
    btnLoadEgn = button("Зареди от ЕГН", "btnLoadEgn", gbSale);
    cbBuyerCity = new QComboBox;
    cbBuyerCity->setObjectName(QStringLiteral("cbBuyerCity"));
    cbBuyerCity->setEditable(true);
    cbBuyerCity->setInsertPolicy(QComboBox::NoInsert);
    cbBuyerCity->lineEdit()->setMaxLength(40);
    eBuyerAddress = new QLineEdit;
    eBuyerAddress->setObjectName(QStringLiteral("eBuyerAddress"));
    eBuyerAddress->setMaxLength(80);
    eRazlika = new QLineEdit;
    eRazlika->setObjectName(QStringLiteral("eRazlika"));
    eRazlika->setReadOnly(true);
    btnPayBack = button("Върни", "btnPayBack", gbSale);
    btnPayBack->setToolTip(QStringLiteral("Изплащане на разлика от продажната цена"));
    int r = 0;
    auto row = [&](const char* caption, QWidget* w, QWidget* extra = nullptr) {
        sg->addWidget(new QLabel(QString::fromUtf8(caption)), r, 0);
        sg->addWidget(w, r, 1);
        if (extra) sg->addWidget(extra, r, 2);
        ++r;
    };
    row("Дата", dtSoldDate);
    row("Прод. Цена", eSoldPrice, btnCalcVat);
    row("Документ", eSaleDoc);
    row("Купувач", eBuyer, btnBuyers);
    row("ЕГН/ЛНЧ", eBuyerEgn, btnLoadEgn);
    row("Гр/с", cbBuyerCity);
    row("Адрес", eBuyerAddress);
    row("Разлика", eRazlika, btnPayBack);
    sg->setColumnStretch(1, 1);
    money->addWidget(gbSale, 3);
    v->addLayout(money);
    lblLeva = new QLabel(QStringLiteral("Стоката е излязла от склада преди преминаването към евро: сумите са в лева."));
    lblLeva->setObjectName(QStringLiteral("lblLeva"));
    lblLeva->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblLeva->hide();
    v->addWidget(lblLeva);

    v->addWidget(new QLabel(QStringLiteral("Бележки")));
    mRemarks = new QPlainTextEdit;
    mRemarks->setObjectName(QStringLiteral("mRemarks"));
    mRemarks->setFixedHeight(44);
    v->addWidget(mRemarks);

    btnEditMode = button("Редакция", "btnEditMode", this);
    btnEditMode->setToolTip(QStringLiteral("Режим Редакция"));
    btnReceipt = button("Разписка", "btnReceipt", this);
    btnReceipt->setToolTip(QStringLiteral("Стокова разписка"));
    btnInvoice = button("Фактура", "btnInvoice", this);
    btnNotice = button("Уведомл.", "btnNotice", this);
    btnNotice->setToolTip(QStringLiteral("Уведомление при продажба на заложената вещ."));
    int i = 0;
    for (QPushButton* b : {btnEditMode, btnReceipt, btnInvoice, btnNotice}) ButtonRow()->insertWidget(i++, b);
    ButtonRow()->insertStretch(i, 1);

    // every action runs guarded: a database error is shown, nothing escapes the event loop
    auto guard = [this](auto fn) {
        return [this, fn] {
            try {
                fn();
            } catch (const std::exception& e) {
                ShowErrorMessage(e);
            }
            UpdateButtons();
        };
    };
    connect(btnPickContract, &QPushButton::clicked, this, guard([this] { ChooseContract(); }));
    connect(btnContract, &QPushButton::clicked, this, guard([this] {
        if (ShowContract && m_dm->CheckRight(6, false)) ShowContract(m_dm, f(QStringLiteral("CONTRACT_ID")).toInt(), this);
    }));
    connect(btnClientInfo, &QToolButton::toggled, this, [this](bool on) { toggleClientInfo(on); });
    connect(btnScrap, &QPushButton::clicked, this, guard([this] { Scrap(); }));
    connect(btnCalcVat, &QPushButton::clicked, this, guard([this] { CalcPriceWithVat(); }));
    connect(btnBuyers, &QPushButton::clicked, this, guard([this] { ChooseBuyer(); }));
    connect(btnLoadEgn, &QPushButton::clicked, this, guard([this] { LoadBuyerByEgn(); }));
    connect(eBuyerEgn, &QLineEdit::returnPressed, this, guard([this] { if (btnLoadEgn->isEnabled()) LoadBuyerByEgn(); }));
    connect(btnPayBack, &QPushButton::clicked, this, guard([this] { PayBack(); }));
    connect(btnEditMode, &QPushButton::clicked, this, guard([this] { EditMode(); }));
    connect(btnReceipt, &QPushButton::clicked, this, guard([this] { PrintReceipt(); }));
    connect(btnInvoice, &QPushButton::clicked, this, guard([this] { MakeInvoice(); }));
    connect(btnNotice, &QPushButton::clicked, this, guard([this] { PrintNotice(); }));
    connect(eMinSalePrice, &QLineEdit::textEdited, this, [this] { priceEdited(eMinSalePrice, QStringLiteral("MIN_SALE_PRICE")); });
    connect(eSoldPrice, &QLineEdit::textEdited, this, [this] {
        priceEdited(eSoldPrice, QStringLiteral("SOLD_PRICE"));
        soldPriceChanged();
    });
    connect(eBuyerEgn, &QLineEdit::textChanged, this, [this] {
        findBuyer();
        UpdateButtons();
    });
    connect(cbBuyerCity->lineEdit(), &QLineEdit::editingFinished, this, guard([this] { cityLeft(); }));
    auto dateWriter = [this](QDateEdit* d, const QString& field) {
        connect(d, &QDateEdit::dateChanged, this, [this, d, field](const QDate& x) {
            if (!DataSet() || DataSet()->state() == TDataSet::State::Browse || d->property("loading").toBool()) return;
            set(field, x == kNoDate ? QVariant() : QVariant(x));
            UpdateButtons();
        });
    };
    dateWriter(dtOwnDate, QStringLiteral("OWN_DATE"));
    dateWriter(dtSoldDate, QStringLiteral("SOLD_DATE"));
    resize(900, 700);
}

// Without a data set the result is an invalid QVariant, which counts as null, so callers can test
// isNull() in either case.
QVariant TfrmEditGoods::f(const QString& name) const
{
    return DataSet() ? DataSet()->field(name) : QVariant();
}

// Unlike f() this does not test for a data set; one must be attached before it is called.
void TfrmEditGoods::set(const QString& name, const QVariant& v)
{
    DataSet()->setField(name, v);
}

// Prepares the window for the row on which ds stands, in insert or edit state. The lists are
// filled before the fields are bound, so that a stored brand or city finds its entry. vatPercent
// is kept for all the price figures of this window.
void TfrmEditGoods::OpenGoods(TDataSet* ds, double vatPercent)
{
    m_vat = vatPercent;
    m_saleDateFixed = m_dm->ReadConfig(QStringLiteral("SALE_DATE_FXD"), QStringLiteral("0")) == QLatin1String("1");
    cbBrand->clear();
    // The first entry has no id and stands for goods without a brand.
    cbBrand->addItem(QString(), QVariant());
    for (const QVariantList& b : m_dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(b.value(1).toString(), b.value(0));
    cbBuyerCity->clear();
    for (const QVariantList& c : m_dm->SelectRows(QStringLiteral("select NAME from CITIES order by NAME")))
        cbBuyerCity->addItem(c.value(0).toString());
    SetDataSet(ds);
    BindField(mDescription, QStringLiteral("DESCRIPTION"), QStringLiteral("Опис на вещи"));
    BindField(cbBrand, QStringLiteral("BRAND_ID"), QStringLiteral("Марка"));
    BindField(mItemStatus, QStringLiteral("ITEM_STATUS"), QStringLiteral("Бележки по състоянието"));
    BindField(eSaleDoc, QStringLiteral("SALE_DOC"), QStringLiteral("№ на протокол при подажба"));
    BindField(eBuyer, QStringLiteral("BUYER"), QStringLiteral("Купувач"));
    BindField(eBuyerEgn, QStringLiteral("BUYER_EGN"), QStringLiteral("ЕГН/ЛНЧ"));
    BindField(cbBuyerCity, QStringLiteral("BUYER_CITY"), QStringLiteral("Гр/с"));
    BindField(eBuyerAddress, QStringLiteral("BUYER_ADDRESS"), QStringLiteral("Адрес"));
    BindField(mRemarks, QStringLiteral("REMARKS"), QStringLiteral("Бележки"));
    // Bound without a control: loadRow() shows these fields, and the price, date and contract
    // handlers write them.
    BindField(nullptr, QStringLiteral("CONTRACT_NO"), QStringLiteral("По договор/билет №"));
    BindField(nullptr, QStringLiteral("OWN_DATE"), QStringLiteral("Дата на прид."));
    BindField(nullptr, QStringLiteral("MIN_SALE_PRICE"), QStringLiteral("Търсена цена"));
    const bool isNew = ds->state() == TDataSet::State::Insert;
    // A new row gets a definite 0, so it does not depend on how a null flag would be read
    // elsewhere.
    if (isNew) set(QStringLiteral("IS_SCRAPPED"), 0);
    // A contract can be chosen while the row is new; for a stored row the other button, which
    // opens the contract, takes its place.
    btnPickContract->setVisible(isNew);
    btnContract->setVisible(!isNew);
    loadRow();
    // The sale part starts open only for goods neither sold nor scrapped. For the others the
    // operator has to go through EditMode(), which checks a right.
    setSaleEnabled(f(QStringLiteral("SOLD_DATE")).isNull() && f(QStringLiteral("IS_SCRAPPED")).toInt() == 0);
    UpdateButtons();
}

// Copies the row to the controls and refreshes what depends on it: client, found buyer, difference
// and the note about leva. It is called after each action that changes several fields at once.
void TfrmEditGoods::loadRow()
{
    ShowFields();
    eContractNo->setText(f(QStringLiteral("CONTRACT_NO")).toString());
    // Held over both setDate() calls, so the handlers made by dateWriter in build() leave the row
    // alone.
    for (QDateEdit* d : {dtOwnDate, dtSoldDate}) d->setProperty("loading", true);
    const QVariant own = f(QStringLiteral("OWN_DATE")), sold = f(QStringLiteral("SOLD_DATE"));
    dtOwnDate->setDate(own.isNull() ? kNoDate : own.toDate());
    dtSoldDate->setDate(sold.isNull() ? kNoDate : sold.toDate());
    for (QDateEdit* d : {dtOwnDate, dtSoldDate}) d->setProperty("loading", false);
    // A null price shows as an empty box and a zero price as a formatted zero, since the two mean
    // different things: a null SOLD_PRICE is goods not sold.
    auto money = [](const QVariant& v) { return v.isNull() ? QString() : FormatMoney(v.toDouble()); };
    // A box being typed in is left as it is; rewriting it would move the cursor and reformat a
    // half-typed number.
    if (!eMinSalePrice->hasFocus()) eMinSalePrice->setText(money(f(QStringLiteral("MIN_SALE_PRICE"))));
    if (!eSoldPrice->hasFocus()) eSoldPrice->setText(money(f(QStringLiteral("SOLD_PRICE"))));
    const QVariant itemValue = f(QStringLiteral("ITEM_VALUE"));
    // The item's own value comes first, and the loan stands in for it when that value is null.
    eLoan->setText(money(itemValue.isNull() ? f(QStringLiteral("LOAN")) : itemValue));
    // Decided from the row at each load, so for sold or scrapped goods a reload closes again the
    // panel that EditMode() had opened.
    pnlItem->setEnabled(f(QStringLiteral("SOLD_PRICE")).isNull() && f(QStringLiteral("IS_SCRAPPED")).toInt() != 1);
    // The client's details are read again when the id differs from the one shown, which spares two
    // queries on the other reloads.
    if (f(QStringLiteral("FROM_CLIENT_ID")) != m_clientId) readClient();
    // Needed even when the text in the box has not changed, as the register itself may have a new
    // buyer since the last look.
    findBuyer();
    eRazlika->setText(f(QStringLiteral("SOLD_PRICE")).isNull() ? QString() : FormatMoney(Difference()));
    lblLeva->setVisible(EuroViews::GoodsPricesInLeva(f(QStringLiteral("SOLD_PRICE")), sold.toDate(),
                                                     f(QStringLiteral("IS_SCRAPPED")), f(QStringLiteral("SCRAP_DATE")).toDate()));
}

void TfrmEditGoods::readClient()
{
    // Noted before the queries, as loadRow() compares against it.
    m_clientId = f(QStringLiteral("FROM_CLIENT_ID"));
    const auto rows = m_dm->SelectRows(QStringLiteral(
                                           "select trim(coalesce(FIRST_NAME, '') || ' ' || coalesce(MIDDLE_NAME, '') || ' ' || coalesce(LAST_NAME, '')), "
                                           "EGN, CITY, ADDRESS, PASS_NUMBER, PASS_ISSUER, PASS_CITY, PASS_DATE from CLIENTS where ID = :ID"),
                                       {{QStringLiteral("ID"), m_clientId}});
    // An unknown client gives eight empty values, so the labels of the client shown before are
    // cleared.
    const QVariantList c = rows.isEmpty() ? QVariantList(8) : rows.first();
    // A missing middle name leaves two spaces between the others; simplified() makes them one.
    lblClName->setText(c.value(0).toString().simplified());
    lblClEgn->setText(c.value(1).toString());
    lblClCity->setText(c.value(2).toString());
    lblClAddress->setText(c.value(3).toString());
    lblClPass->setText(c.value(4).toString());
    lblClIssuer->setText(c.value(5).toString());
    lblClPassCity->setText(c.value(6).toString());
    lblClPassDate->setText(dateText(c.value(7)));
    const auto contacts = m_dm->SelectRows(QStringLiteral(
                                               "select t.NAME, i.TEXT from CONTACTINFO i left join CONTACTINFO_TYPES t on t.ID = i.CONTACTINFO_TYPE_ID "
                                               "where i.CONTACT_ID = :ID order by i.ID"),
                                           {{QStringLiteral("ID"), m_clientId}});
    gridContacts->setRowCount(int(contacts.size()));
    for (int r = 0; r < contacts.size(); ++r)
        for (int c2 = 0; c2 < 2; ++c2) gridContacts->setItem(r, c2, new QTableWidgetItem(contacts[r].value(c2).toString()));
}

// Looks up the typed personal number and keeps the buyer's id in m_foundBuyer, with 0 for a blank
// number or one not in the register. UpdateButtons() reads it to enable the load button. Nothing
// is copied into the row here.
void TfrmEditGoods::findBuyer()
{
    m_foundBuyer = 0;
    const QString egn = eBuyerEgn->text().trimmed();
    if (egn.isEmpty()) return;
    m_foundBuyer = m_dm->SelectValue(QStringLiteral("select first 1 ID from BUYERS where EGN = :EGN"), {{QStringLiteral("EGN"), egn}}).toInt();
}

// Copies the buyer's details into the goods row next to the BUYER_ID link, so the row keeps the
// name and address as they were at the sale. The name is cut to 40 characters, the limit of its
// box.
void TfrmEditGoods::copyBuyer(int buyerId)
{
    const auto rows = m_dm->SelectRows(QStringLiteral("select NAME, EGN, CITY, ADDRESS from BUYERS where ID = :ID"),
                                       {{QStringLiteral("ID"), buyerId}});
    // The buyer may be gone from the register; the row then keeps what it had.
    if (rows.isEmpty()) return;
    set(QStringLiteral("BUYER_ID"), buyerId);
    set(QStringLiteral("BUYER"), rows[0].value(0).toString().left(40));
    set(QStringLiteral("BUYER_EGN"), rows[0].value(1));
    set(QStringLiteral("BUYER_CITY"), rows[0].value(2));
    set(QStringLiteral("BUYER_ADDRESS"), rows[0].value(3));
    loadRow();
}

void TfrmEditGoods::cityLeft()
{
    const QString t = cbBuyerCity->currentText().trimmed();
    // MatchFixedString ignores case, so a known city typed in small letters is accepted without
    // the question.
    if (t.isEmpty() || cbBuyerCity->findText(t, Qt::MatchFixedString) >= 0) return;
    // A "no" keeps the typed name in the box; it just does not enter the list of cities.
    if (ShowMessageBox(QStringLiteral("Нас. място не е описано в базата данни.\r\nЖелаете ли да го добавите?"), mtConfirmation,
                       mbYes | mbNo) != mrYes)
        return;
    m_dm->AddCity(t);
    cbBuyerCity->addItem(t);
    cbBuyerCity->setCurrentText(t);
    set(QStringLiteral("BUYER_CITY"), t);
}

// Moves a typed price into the row as far as it can be read. With "12" the field becomes 12; going
// on to "12x" leaves the field at 12 while the box shows "12x", and Validate() refuses the save by
// looking at the box. An emptied box sets the field to null.
void TfrmEditGoods::priceEdited(QLineEdit* e, const QString& field)
{
    const QString t = e->text().trimmed();
    double v = 0;
    if (t.isEmpty()) set(field, QVariant());
    else if (ParseNumber(t, &v) && std::isfinite(v)) set(field, v);
    // anything else stays in the box and is refused at the save
    if (field == QLatin1String("SOLD_PRICE") || field == QLatin1String("MIN_SALE_PRICE"))
        eRazlika->setText(f(QStringLiteral("SOLD_PRICE")).isNull() ? QString() : FormatMoney(Difference()));
    UpdateButtons();
}

// Keeps the sale date and the scrap mark in line with the price. A first price gives the sale
// today's date, a date already there is kept, and removing the price removes the date. The scrap
// mark is cleared in both cases, as goods being sold are not scrapped.
void TfrmEditGoods::soldPriceChanged()
{
    if (!f(QStringLiteral("SOLD_PRICE")).isNull()) {
        if (f(QStringLiteral("SOLD_DATE")).isNull()) set(QStringLiteral("SOLD_DATE"), QDate::currentDate());
    } else {
        set(QStringLiteral("SOLD_DATE"), QVariant());
    }
    set(QStringLiteral("IS_SCRAPPED"), 0);
    set(QStringLiteral("SCRAP_DATE"), QVariant());
    // The row already has its date, so the handler must not take this setDate() for the operator's
    // change.
    dtSoldDate->setProperty("loading", true);
    const QVariant sold = f(QStringLiteral("SOLD_DATE"));
    dtSoldDate->setDate(sold.isNull() ? kNoDate : sold.toDate());
    dtSoldDate->setProperty("loading", false);
    UpdateButtons();
}

// Figured from the row each time and not stored, so it follows both prices and the VAT percent. A
// null price counts as 0 here, which is why the callers that show the figure test SOLD_PRICE
// first.
double TfrmEditGoods::Difference() const
{
    return Goods::SaleFigures(f(QStringLiteral("SOLD_PRICE")).toDouble(), f(QStringLiteral("MIN_SALE_PRICE")).toDouble(), m_vat, false)
        .razlika;
}

void TfrmEditGoods::setSaleEnabled(bool on)
{
    gbSale->setEnabled(on);
    // The date box follows the SALE_DATE_FXD setting read in OpenGoods(): "1" enables it. Inside a
    // disabled group it stays disabled whatever is set here.
    dtSoldDate->setEnabled(m_saleDateFixed);
}

// Decides from the row, not from the boxes, what can be done now. Call it after any change of the
// row or of the panels, because the edit and VAT buttons also depend on whether gbSale and pnlItem
// are enabled.
void TfrmEditGoods::UpdateButtons()
{
    if (!DataSet()) return;
    // A row still being inserted is not in the database yet, so the papers that look it up by ID
    // must wait.
    const bool hasId = !f(QStringLiteral("ID")).isNull() && DataSet()->state() != TDataSet::State::Insert;
    const bool sold = !f(QStringLiteral("SOLD_DATE")).isNull() && !f(QStringLiteral("SOLD_PRICE")).isNull();
    const bool scrapped = f(QStringLiteral("IS_SCRAPPED")).toInt() == 1;
    btnEditMode->setEnabled(!gbSale->isEnabled());
    btnReceipt->setEnabled(hasId && sold);
    btnInvoice->setEnabled(hasId && sold && !scrapped);
    btnNotice->setEnabled(hasId && sold && !scrapped);
    btnCalcVat->setEnabled(!f(QStringLiteral("MIN_SALE_PRICE")).isNull() && pnlItem->isEnabled());
    // The null test comes first because Difference() would take a missing price as 0.
    btnPayBack->setEnabled(!f(QStringLiteral("SOLD_PRICE")).isNull() && Goods::HasDifferenceToPay(Difference()));
    btnScrap->setEnabled(f(QStringLiteral("SOLD_PRICE")).isNull() && !scrapped);
    btnLoadEgn->setEnabled(m_foundBuyer > 0);
}

void TfrmEditGoods::toggleClientInfo(bool show)
{
    // Nothing to do when the panel already has the wanted state. The test counts only in a shown
    // window, since in a window not yet shown isVisible() is false for every control.
    if (gbClient->isVisible() == show && isVisible()) return;
    const int delta = gbClient->height() + 10;
    // isHidden() tells whether the panel itself was switched off, even while the whole window is
    // not shown.
    const bool wasVisible = !gbClient->isHidden();
    gbClient->setVisible(show);
    // The window grows or shrinks by the panel's height and a gap, 120 + 10 = 130 pixels, so the
    // fields below keep their size.
    if (isVisible() && wasVisible != show) resize(width(), height() + (show ? delta : -delta));
}

void TfrmEditGoods::LoadSettings()
{
    TfrmBaseDBEditForm::LoadSettings();
    const bool show = Settings() ? Settings()->ReadBool(QStringLiteral("ShowClientInfo"), true) : true;
    btnClientInfo->setChecked(show);
    // Set directly as well: the button starts unchecked, so setChecked(false) changes nothing,
    // sends no signal and would leave the panel showing.
    gbClient->setVisible(show);
}

void TfrmEditGoods::SaveSettings()
{
    TfrmBaseDBEditForm::SaveSettings();
    if (Settings()) Settings()->WriteBool(QStringLiteral("ShowClientInfo"), btnClientInfo->isChecked());
}

// Returns false after telling the operator about the first problem found. The prices are tested in
// their boxes, because priceEdited() leaves unreadable text out of the row; the other tests read
// the row.
bool TfrmEditGoods::Validate()
{
    if (!RequireField(QStringLiteral("CONTRACT_NO")) || !RequireField(QStringLiteral("DESCRIPTION")) ||
        !RequireField(QStringLiteral("OWN_DATE"))) return false;
    // a figure that does not read as a number is refused in the operator's words
    for (const auto& [e, label] : {std::pair{eMinSalePrice, QStringLiteral("Търсена цена")}, std::pair{eSoldPrice, QStringLiteral("Прод. Цена")}}) {
        double v = 0;
        const QString t = e->text().trimmed();
        // An empty box passes here. Infinite and negative figures are refused, though a negative
        // one such as -5 has already been put into the row by priceEdited().
        if (!t.isEmpty() && (!ParseNumber(t, &v) || !std::isfinite(v) || v < 0)) {
            ShowMessageBox(QStringLiteral("Полето \"%1\" съдържа невалидна стойност!").arg(label), mtError, mbOK);
            e->setFocus();
            return false;
        }
    }
    // Comes after the number test, so an unreadable price is reported as invalid and not as
    // missing.
    if (!RequireField(QStringLiteral("MIN_SALE_PRICE"))) return false;
    const QVariant sold = f(QStringLiteral("SOLD_DATE"));
    // Today is accepted; a later day is not.
    if (!sold.isNull() && sold.toDate() > QDate::currentDate()) {
        ShowMessageBox(QStringLiteral("Датата на продажба е невалидна!"), mtError, mbOK);
        return false;
    }
    // The lengths are compared in the row, since the multi-line boxes set no limit on typing.
    for (const auto& [field, size, label] :
         {std::tuple{QStringLiteral("DESCRIPTION"), 400, QStringLiteral("Опис на вещи")},
          std::tuple{QStringLiteral("ITEM_STATUS"), Goods::kItemStatusSize, QStringLiteral("Бележки по състоянието")}})
        if (f(field).toString().size() > size) {
            ShowMessageBox(QStringLiteral("Полето \"%1\" е по-дълго от %2 знака!").arg(label).arg(size), mtError, mbOK);
            return false;
        }
    return true;
}

// The step before any post: checks the row and fills in what the row must have. False means
// nothing should be written. The null test on BELEZHKA_NOMER gives a sale its number once, and
// later saves keep it.
bool TfrmEditGoods::preSave()
{
    if (!Validate()) return false;
    // the sale note's number is drawn before the write, on its own counter
    if (!f(QStringLiteral("SOLD_DATE")).isNull() && !f(QStringLiteral("SOLD_PRICE")).isNull() && f(QStringLiteral("BELEZHKA_NOMER")).isNull())
        set(QStringLiteral("BELEZHKA_NOMER"), m_dm->NextSaleNoteNumber());
    if (f(QStringLiteral("IS_SCRAPPED")).isNull()) set(QStringLiteral("IS_SCRAPPED"), 0);
    return true;
}

bool TfrmEditGoods::postRow()
{
    TDataSet* ds = DataSet();
    {
        // The scope ends the unit before the row is reopened. If post() throws, commit() is not
        // reached and the exception goes on to the caller.
        TUnitOfWork unit(ds->transaction());
        ds->post();
        unit.commit();
    }
    // Back into edit state at once, as set() and the date handlers expect a row open for changes
    // while the window stays on the screen.
    ds->edit();
    // The row is stored now, so the contract can be opened but no longer exchanged.
    btnPickContract->setVisible(false);
    btnContract->setVisible(true);
    loadRow();
    return true;
}

// Saves and keeps the window open. False means that a check refused the row or the database did;
// in both cases the operator has been told and the changes stay on the screen.
bool TfrmEditGoods::SaveGoods()
{
    try {
        if (!preSave()) return false;
        postRow();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    UpdateButtons();
    return true;
}

// Opens the panels that loadRow() and OpenGoods() close for sold or scrapped goods, if the user
// has right 43. It changes no data.
bool TfrmEditGoods::EditMode()
{
    if (!m_dm->CheckRight(43, false)) return false;
    pnlItem->setEnabled(true);
    setSaleEnabled(true);
    UpdateButtons();
    return true;
}

// Marks the goods as scrapped in the row and adds a note to the item's status; the mark reaches
// the database with the next save. All the questions are asked before the first field is set, so
// an early return leaves the row as it was.
bool TfrmEditGoods::Scrap()
{
    if (!m_dm->CheckRight(43, false)) return false;
    const QString description = f(QStringLiteral("DESCRIPTION")).toString();
    if (ShowMessageBox(QStringLiteral("Желаете ли да бракувате?\r\n--\r\n") + description + QStringLiteral("\r\n--"), mtConfirmation,
                       mbYes | mbNo) != mrYes)
        return false;
    QString remarks;
    const QString old = f(QStringLiteral("ITEM_STATUS")).toString();
    // the note the scrapping appends must fit the column: say so before anything changes
    if (Goods::ScrapStatusText(old, QDate::currentDate()).size() > Goods::kItemStatusSize) {
        ShowMessageBox(QStringLiteral("Бележките по състоянието са твърде дълги, за да се добави бележката за бракуване "
                                      "(най-много %1 знака). Съкратете ги и опитайте отново.").arg(Goods::kItemStatusSize),
                       mtError, mbOK);
        return false;
    }
    // Cancelling the remarks does not cancel the scrapping, which was confirmed above; it goes on
    // with the plain note.
    if (!AskScrapRemarks(remarks, this)) remarks.clear();
    QString text = Goods::ScrapStatusText(old, QDate::currentDate(), remarks);
    // The check above was made without remarks, so the plain note is known to fit and an overflow
    // here comes from the remarks. The text is cut at the column's size after a warning.
    if (text.size() > Goods::kItemStatusSize) {
        ShowMessageBox(QStringLiteral("Бележките по бракуването не се побират в бележките по състоянието "
                                      "(най-много %1 знака) и са съкратени.").arg(Goods::kItemStatusSize),
                       mtWarning, mbOK);
        text = text.left(Goods::kItemStatusSize);
    }
    set(QStringLiteral("ITEM_STATUS"), text);
    set(QStringLiteral("IS_SCRAPPED"), 1);
    set(QStringLiteral("SCRAP_DATE"), QDate::currentDate());
    // Shows the new status and closes the item panel, as IS_SCRAPPED is now 1; the sale part is
    // closed separately below.
    loadRow();
    setSaleEnabled(false);
    UpdateButtons();
    return true;
}

// Offers the asked price with VAT added as the sale price. It works on the stored figure, so a box
// with unreadable text gives the last price that could be read.
void TfrmEditGoods::CalcPriceWithVat()
{
    if (f(QStringLiteral("MIN_SALE_PRICE")).isNull()) return;
    set(QStringLiteral("SOLD_PRICE"), Goods::PriceWithVat(f(QStringLiteral("MIN_SALE_PRICE")).toDouble(), m_vat));
    // setText() does not send textEdited, so the steps that follow a typed price, the sale date
    // and the difference, are done by hand below.
    eSoldPrice->setText(FormatMoney(f(QStringLiteral("SOLD_PRICE")).toDouble()));
    soldPriceChanged();
    eRazlika->setText(FormatMoney(Difference()));
    UpdateButtons();
}

bool TfrmEditGoods::ChooseContract()
{
    const int id = PickContract ? PickContract(m_dm, this) : -1;
    if (id < 0) return false;
    const auto rows = m_dm->SelectRows(QStringLiteral(
                                           "select c.ID, c.CONTRACT_NO, c.ITEM_TYPE, c.ITEM_DESCRIPTION, c.ITEM_MODEL, c.ITEM_YEAR, c.ITEM_SERNUM, "
                                           "c.AUTO_REGNO, c.AUTO_CHASSISNO, c.AUTO_MOTORNO, c.AUTO_LOAD, c.AUTO_TIRES, c.AUTO_MILEAGE, c.ITEM_BRAND, "
                                           "c.ITEM_STATUS, c.CLIENT_ID, c.ACTIVE_AMOUNT, c.CONTRACT_TERM, c.INTEREST, c.INTEREST_TYPE, c.MIN_INTEREST, "
                                           "c.INTEREST2, c.INTEREST2_TYPE, c.MIN_INTEREST2, c.OVERDUE_INTEREST, c.CONTRACT_PAY_DATE, c.REMARKS, "
                                           "trim(coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')) "
                                           "from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID where c.ID = :ID"),
                                       {{QStringLiteral("ID"), id}});
    if (rows.isEmpty()) return false;
    const QVariantList& c = rows.first();
    auto s = [&](int i) { return c.value(i).toString(); };
    const int kind = c.value(2).toInt();
    QString d;
    if (kind == 1)
        d = QStringLiteral("Залог:") + s(3) + QStringLiteral(", Модел:") + s(4) + QStringLiteral(", Година на произв.:") + s(5) +
            QStringLiteral(", Сериен №:") + s(6);
    else if (kind == 2)
        d = QStringLiteral("Залог:") + s(3) + QStringLiteral(", Държ. рег. №:") + s(7) + QStringLiteral(", Шаси:") + s(8) +
            QStringLiteral(", Двигател:") + s(9) + QStringLiteral(", Полезен товар:") + s(10) + QStringLiteral(", Брой гуми:") + s(11) +
            QStringLiteral(", Пок. на километража:") + s(12);
    else
        d = s(3);
    set(QStringLiteral("CONTRACT_ID"), c.value(0));
    set(QStringLiteral("CONTRACT_NO"), c.value(1));
    set(QStringLiteral("DESCRIPTION"), d.left(400));
    if (!c.value(13).isNull() && c.value(13).toInt() != 0 && kind != 2) set(QStringLiteral("BRAND_ID"), c.value(13));
    set(QStringLiteral("ITEM_STATUS"), c.value(14).toString().left(Goods::kItemStatusSize));
    set(QStringLiteral("FROM_CLIENT"), c.value(27).toString().simplified().left(120));
    set(QStringLiteral("FROM_CLIENT_ID"), c.value(15));
    Goods::TContractCharges ch;
    ch.activeAmount = c.value(16).toDouble();
    ch.term = c.value(17).toInt();
    ch.rate1 = c.value(18).toDouble();
    ch.way1 = c.value(19).isNull() ? -1 : c.value(19).toInt();
    ch.min1 = c.value(20).toDouble();
    ch.rate2 = c.value(21).toDouble();
    ch.way2 = c.value(22).isNull() ? -1 : c.value(22).toInt();
    ch.min2 = c.value(23).toDouble();
    ch.overdue = c.value(24).toDouble();
    set(QStringLiteral("MIN_SALE_PRICE"), Goods::RequiredPrice(ch));
    set(QStringLiteral("OWN_DATE"), c.value(25));
    if (!c.value(13).isNull() && c.value(13).toInt() != 0) set(QStringLiteral("REMARKS"), c.value(26));
    loadRow();
    UpdateButtons();
    return true;
}

bool TfrmEditGoods::ChooseBuyer()
{
    // Goods without a buyer give 0 here, and the register then opens without looking for a
    // position.
    const int id = PickBuyer(m_dm, f(QStringLiteral("BUYER_ID")).toInt(), this);
    if (id < 0) return false;
    copyBuyer(id);
    return true;
}

bool TfrmEditGoods::LoadBuyerByEgn()
{
    // Looked up again and not taken from the last keystroke, since the buyer may have been added
    // or deleted in the meantime.
    findBuyer();
    if (m_foundBuyer <= 0) return false;
    copyBuyer(m_foundBuyer);
    return true;
}

bool TfrmEditGoods::PrintReceipt()
{
    if (f(QStringLiteral("SOLD_DATE")).isNull() || f(QStringLiteral("SOLD_PRICE")).isNull()) return false;
    // The report gets the ID alone, so the sale has to be stored, with its number, before
    // printing. An unchanged row that has its number is printed without another save.
    if (f(QStringLiteral("BELEZHKA_NOMER")).isNull() || DataSet()->isModified()) {
        if (!preSave()) return false;
        postRow();
    }
    TdmRep* rep = TdmRep::instance();
    return rep && rep->PrintDocument(QStringLiteral("belejka"), f(QStringLiteral("ID")));
}

bool TfrmEditGoods::MakeInvoice()
{
    PutCallParam(QStringLiteral("INVOICE:CLIENT_NAME"), f(QStringLiteral("BUYER")));
    PutCallParam(QStringLiteral("INVOICE:CLIENT_EGN"), f(QStringLiteral("BUYER_EGN")));
    PutCallParam(QStringLiteral("INVOICE:CLIENT_ADDRESS"), f(QStringLiteral("BUYER_ADDRESS")));
    PutCallParam(QStringLiteral("INVOICE:CLIENT_CITY"), f(QStringLiteral("BUYER_CITY")));
    PutCallParam(QStringLiteral("INVOICE:DOC_ID"), f(QStringLiteral("INVOICE_ID")).isNull() ? -1 : f(QStringLiteral("INVOICE_ID")).toInt());
    PutCallParam(QStringLiteral("INVOICE:ITEM"), f(QStringLiteral("DESCRIPTION")));
    PutCallParam(QStringLiteral("INVOICE:SOLD_PRICE"), Goods::PriceWithoutVat(f(QStringLiteral("SOLD_PRICE")).toDouble(), m_vat));
    PutCallParam(QStringLiteral("INVOICE:GROSS_PRICE"), f(QStringLiteral("SOLD_PRICE")));
    PutCallParam(QStringLiteral("INVOICE:SOLD_DATE"), f(QStringLiteral("SOLD_DATE")));
    PutCallParam(QStringLiteral("INVOICE:GOODS_ID"), f(QStringLiteral("ID")));
    PutCallParam(QStringLiteral("INVOICE:GO"), QStringLiteral(":)"));
    PutCallParam(QStringLiteral("INVOICES::SHOWCMD"), QStringLiteral("NEW"));
    bool ok = false;
    try {
        ok = preSave();
        if (ok && DataSet()->isModified()) postRow();
    } catch (...) {
        for (const char* n : {"CLIENT_NAME", "CLIENT_EGN", "CLIENT_ADDRESS", "CLIENT_CITY", "DOC_ID", "ITEM", "SOLD_PRICE",
                              "GROSS_PRICE", "SOLD_DATE", "GOODS_ID", "GO"})
            TakeCallParam(QStringLiteral("INVOICE:") + QLatin1String(n));
        TakeCallParam(QStringLiteral("INVOICES::SHOWCMD"));
        throw;
    }
    if (!ok) return false;
    ShowInvoices(m_dm, this);
    // the invoice window linked the sale to the invoice in its own save; show it here
    const QVariant docId = TakeCallParam(QStringLiteral("DOC_ID"));
    if (DataSet()->state() == TDataSet::State::Browse) DataSet()->edit();
    const bool unsaved = DataSet()->isModified();
    const QVariant stored = m_dm->SelectValue(QStringLiteral("select INVOICE_ID from OBTAINED_GOODS where ID = :ID"),
                                              {{QStringLiteral("ID"), f(QStringLiteral("ID"))}});
    if (f(QStringLiteral("INVOICE_ID")) != stored) {
        set(QStringLiteral("INVOICE_ID"), stored);
        // the database holds the link already: a record saved before stays saved, and
        // closing it asks nothing about changes the operator never made
        if (!unsaved) postRow();
    }
    loadRow();
    return docId.isValid() && !f(QStringLiteral("INVOICE_ID")).isNull();
}

bool TfrmEditGoods::PrintNotice()
{
    const auto rows = m_dm->SelectRows(QStringLiteral("select c.CONTRACT_DATE, cl.CITY, cl.ADDRESS from OBTAINED_GOODS og "
                                                      "left join CONTRACTS c on c.ID = og.CONTRACT_ID left join CLIENTS cl on cl.ID = og.FROM_CLIENT_ID "
                                                      "where og.ID = :ID"),
                                       {{QStringLiteral("ID"), f(QStringLiteral("ID"))}});
    const QVariantList r = rows.isEmpty() ? QVariantList(3) : rows.first();
    const QDateTime now = QDateTime::currentDateTime();
    auto put = [](const char* n, const QVariant& v) { PutCallParam(QStringLiteral("NOTIFICATION::") + QLatin1String(n), v); };
    put("CLIENT_NAME", f(QStringLiteral("FROM_CLIENT")));
    put("CLIENT_ADDRESS", QStringLiteral("гр.") + r.value(1).toString() + QStringLiteral(", ") + r.value(2).toString());
    put("CONTRACT_NO", f(QStringLiteral("CONTRACT_NO")));
    put("CONTRACT_DATE", dateText(r.value(0)));
    put("ITEM_NAME", f(QStringLiteral("DESCRIPTION")));
    put("SALE_DATE", dateText(f(QStringLiteral("SOLD_DATE"))));
    put("NOW_DATE", FormatDate(now.date()));
    put("NOW_TIME", now.time().toString(QStringLiteral("hh:mm:ss")));
    TdmRep* rep = TdmRep::instance();
    return rep && rep->PrintDocument(QStringLiteral("REP_QUITTANCE"));
}

bool TfrmEditGoods::PayBack()
{
    if (f(QStringLiteral("VYRNATA_RAZLIKA")).isNull()) {
        if (!Validate()) return false;
        const double amount = roundx(2, Difference());
        if (!Goods::HasDifferenceToPay(amount)) return false;
        if (ShowMessageBox(QStringLiteral("Това действие отчита разход в касата! Желаете ли да продължите?"), mtConfirmation,
                           mbYes | mbNo) != mrYes)
            return false;
        const QString notes = QStringLiteral("Изплатена разлика по залог: %1").arg(f(QStringLiteral("DESCRIPTION")).toString());
        // a movement of its own, never one of a day the cash book shows
        std::unique_ptr<TDataSet> cash(NewCashDataSet(*m_dm, nullptr));
        cash->setParam(QStringLiteral("THE_DAY"), QDate(1900, 1, 1));
        cash->open();
        cash->append();
        const QDateTime now = QDateTime::currentDateTime();
        cash->setField(QStringLiteral("OPCODE"), CashBook::kWithdrawal);
        cash->setField(QStringLiteral("IS_EXPENSE"), 0);
        cash->setField(QStringLiteral("THE_DAY"), now.date());
        cash->setField(QStringLiteral("THE_TIME"), now);
        cash->setField(QStringLiteral("USER_ID"), m_dm->CurrentWorker());
        cash->setField(QStringLiteral("AMOUNT"), amount);
        cash->setField(QStringLiteral("NOTES"), notes);
        TDataSet* ds = DataSet();
        const QVariant branch = f(QStringLiteral("BRANCH_ID"));
        // inside the window's save: the goods row's number and mark go with the movement
        auto alongside = [this, ds, &cash, branch] {
            if (!preSave()) throw std::runtime_error("goods row not valid");
            if (!branch.isNull())
                m_dm->ExecSQL(QStringLiteral("update CASH set BRANCH_ID = :BRANCH_ID where ID = :ID"),
                              {{QStringLiteral("BRANCH_ID"), branch}, {QStringLiteral("ID"), cash->field(QStringLiteral("ID"))}});
            // the differences paid back are numbered on their own: the largest one + 1, 2 for the first
            const QVariant ro = m_dm->SelectValue(QStringLiteral("select coalesce(max(VYRNATA_RAZLIKA), 1) + 1 from OBTAINED_GOODS"));
            set(QStringLiteral("VYRNATA_RAZLIKA"), ro.toInt());
            ds->post();
        };
        int result = 0;
        if (PayOutCash) result = PayOutCash(m_dm, cash.get(), alongside, this);
        if (cash->state() == TDataSet::State::Insert || cash->state() == TDataSet::State::Edit) cash->cancel();
        if (result != QDialog::Accepted) return false;
        ds->edit();
        loadRow();
    }
    // the expense order (again, when the difference was paid before)
    const auto rows = m_dm->SelectRows(QStringLiteral("select cl.CITY, cl.ADDRESS, cl.PASS_NUMBER, cl.PASS_CITY, cl.PASS_DATE "
                                                      "from CLIENTS cl where cl.ID = :ID"),
                                       {{QStringLiteral("ID"), f(QStringLiteral("FROM_CLIENT_ID"))}});
    const QVariantList c = rows.isEmpty() ? QVariantList(5) : rows.first();
    const double amount = roundx(2, Difference());
    const QDateTime now = QDateTime::currentDateTime();
    auto put = [](const char* n, const QVariant& v) { PutCallParam(QStringLiteral("RORDER::") + QLatin1String(n), v); };
    put("CLIENT_NAME", f(QStringLiteral("FROM_CLIENT")));
    put("CLIENT_ADDRESS", QStringLiteral("гр.") + c.value(0).toString() + QStringLiteral(", ") + c.value(1).toString());
    put("CONTRACT_NO", f(QStringLiteral("CONTRACT_NO")));
    put("CONTRACT_DATE", dateText(f(QStringLiteral("SOLD_DATE"))));
    put("LOAN", QString::asprintf("%.2f", amount));
    put("LOAN_SPELL", MoneyInWords(amount));
    put("CLIENT_LKNO", c.value(2));
    put("CLIENT_MVR_CITY", c.value(3));
    put("CLIENT_LK_DATE", dateText(c.value(4)));
    put("RONUMBER", QStringLiteral("%1").arg(f(QStringLiteral("VYRNATA_RAZLIKA")).toLongLong(), 10, 10, QLatin1Char('0')));
    put("NOW_DATE", FormatDate(now.date()));
    put("NOW_TIME", now.time().toString(QStringLiteral("hh:mm:ss")));
    put("TITLE", QStringLiteral("Върната сума от продажба на заложената вещ: "));
    TdmRep* rep = TdmRep::instance();
    if (rep) rep->PrintDocument(QStringLiteral("REP_RORDER"));
    return true;
}

#include "InvoiceForm.h"
#include "ui/DateBox.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "data/ShopDetails.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "db/FbConnection.h"
#include "documents/dmRep.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// QDateEdit has no empty state, so this date stands for "not filled in". It is also the minimum of
// the date boxes, which makes them show it as blank. The first of January 1900 therefore can't be
// entered as a real date.
const QDate kNoDate(1900, 1, 1);

QDateEdit* dateBox(const char* name)
{
    auto* d = new QDateEdit;
    d->setObjectName(QLatin1String(name));
    SetupDateBox(d);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kNoDate);
    return d;
}
QVariant dateOf(const QDateEdit* d) { return d->date() == kNoDate ? QVariant() : QVariant(d->date()); }
void showDate(QDateEdit* d, const QVariant& v) { d->setDate(v.isNull() ? kNoDate : v.toDate()); }
QComboBox* combo(const char* name, bool editable = true)
{
    auto* c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    if (editable) c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}
QLineEdit* edit(const char* name, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
QVariant textOrNull(const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed()); }
} // namespace

// Static, so one hook answers for the windows of the whole process until it is cleared. While it
// is set, Run hands it the open window and the modal loop is not entered.
std::function<int(TfrmInvoice&)> TfrmInvoice::ExecHook;

int TfrmInvoice::Run()
{
    if (ExecHook) return ExecHook(*this);
    return exec();
}

TfrmInvoice::TfrmInvoice(Tdm* dm, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmInvoice"));
    setWindowTitle(QStringLiteral(" Фактуриране"));
    build();
    btnSave->setText(QStringLiteral("OK"));
    // Drops whatever this window already has attached to the button's click, so that one click
    // runs SaveInvoice and nothing besides. SaveInvoice closes the window itself once the write
    // has succeeded.
    disconnect(btnSave, &QPushButton::clicked, this, nullptr);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveInvoice(); });
}

// Creates the controls first and connects their signals at the end, so the starting values set on
// the way don't run handlers that expect the other controls to exist. Lists that come from the
// database are left to fillLists.
void TfrmInvoice::build()
{
    auto* v = new QVBoxLayout(Content());
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    eNumber = edit("eNumber", 10);
    eNumber->setFixedWidth(100);
    dtIDate = dateBox("dtIDate");
    dtIDate->setToolTip(QStringLiteral("Дата на издаване на фактурата"));
    cbPlace = combo("cbPlace");
    cbPlace->setToolTip(QStringLiteral("Място на сделката"));
    cbPlace->setMinimumWidth(140);
    cbState = combo("cbState", false);
    cbState->addItems({QStringLiteral("Издадена"), QStringLiteral("Чакаща"), QStringLiteral("Анулирана")});
    for (auto [caption, w] : {std::pair{"№", static_cast<QWidget*>(eNumber)}, std::pair{"от дата", static_cast<QWidget*>(dtIDate)},
                              std::pair{"гр/с", static_cast<QWidget*>(cbPlace)}, std::pair{"статус", static_cast<QWidget*>(cbState)}}) {
        top->addWidget(new QLabel(QString::fromUtf8(caption)));
        top->addWidget(w);
    }
    top->addStretch(1);
    v->addLayout(top);

    auto* gbHead = new QGroupBox(QStringLiteral(" Фактура "));
    auto* hg = new QGridLayout(gbHead);
    hg->setContentsMargins(4, 2, 4, 2);
    chkNotice = new QCheckBox(QStringLiteral("Известие"));
    chkNotice->setObjectName(QStringLiteral("chkNotice"));
    cbNoticeType = combo("cbNoticeType", false);
    cbNoticeType->addItems({QStringLiteral("Кредитно известие"), QStringLiteral("Дебитно известие")});
    // Adding items to an empty box selects the first one. Clearing the selection makes the
    // operator choose between credit and debit, which Validate insists on for a notice.
    cbNoticeType->setCurrentIndex(-1);
    eInvoiceNumber = edit("eInvoiceNumber", 10);
    dtNoticeDate = dateBox("dtNoticeDate");
    hg->addWidget(chkNotice, 0, 0);
    hg->addWidget(cbNoticeType, 0, 1);
    hg->addWidget(new QLabel(QStringLiteral("kъм фактура №")), 0, 2);
    hg->addWidget(eInvoiceNumber, 0, 3);
    hg->addWidget(new QLabel(QStringLiteral("от Дата")), 0, 4);
    hg->addWidget(dtNoticeDate, 0, 5);
    cbClient = combo("cbClient");
    cbClient->setToolTip(QStringLiteral("Име на фирмата / физическото лице"));
    cbCompany = combo("cbCompany");
    cbCompany->lineEdit()->setMaxLength(40);
    eDanNum = edit("eDanNum", 20);
    eBulstat = edit("eBulstat", 20);
    cbCity = combo("cbCity");
    cbCity->lineEdit()->setMaxLength(40);
    cbAddress = combo("cbAddress");
    cbAddress->lineEdit()->setMaxLength(40);
    cbMol = combo("cbMol");
    cbMol->lineEdit()->setMaxLength(40);
    int r = 1;
    // The row counter is captured by reference, so each ++r between the calls moves the next pair
    // down. A field on the right spans three columns to line up with the notice row above, whose
    // controls reach column 5.
    auto pair = [&](const char* caption, QWidget* w, int col) {
        hg->addWidget(new QLabel(QString::fromUtf8(caption)), r, col);
        hg->addWidget(w, r, col + 1, 1, col == 0 ? 1 : 3);
    };
    pair("Съществуващ клиент", cbClient, 0);
    pair("Клиент", cbCompany, 2);
    ++r;
    pair("ИН/ЕГН", eDanNum, 0);
    pair("ИН по ЗДДС BG", eBulstat, 2);
    ++r;
    pair("Гр/с", cbCity, 0);
    pair("Адрес", cbAddress, 2);
    ++r;
    pair("МОЛ", cbMol, 0);
    hg->setColumnStretch(3, 1);
    v->addWidget(gbHead);

    auto* linesBox = new QHBoxLayout;
    gridLines = new QTableWidget(0, 6);
    gridLines->setObjectName(QStringLiteral("gridLines"));
    gridLines->setToolTip(QStringLiteral("Попълнете детайлите във фактурата"));
    gridLines->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Стока / услуга"), QStringLiteral("Мярка"),
                                          QStringLiteral("Количество"), QStringLiteral("Ед. цена"), QStringLiteral("Цена")});
    gridLines->verticalHeader()->hide();
    gridLines->setColumnWidth(0, 36);
    gridLines->setColumnWidth(1, 330);
    gridLines->setColumnWidth(2, 60);
    gridLines->setColumnWidth(3, 80);
    gridLines->setColumnWidth(4, 90);
    gridLines->horizontalHeader()->setStretchLastSection(true);
    gridLines->setMinimumHeight(130);
    linesBox->addWidget(gridLines, 1);
    auto* lb = new QVBoxLayout;
    btnAddLine = new QPushButton(QStringLiteral("+"));
    btnAddLine->setObjectName(QStringLiteral("btnAddLine"));
    btnDelLine = new QPushButton(QStringLiteral("-"));
    btnDelLine->setObjectName(QStringLiteral("btnDelLine"));
    for (QPushButton* b : {btnAddLine, btnDelLine}) {
        // Push buttons in a dialog are auto-default, so without this Enter in another field could
        // add or delete a line.
        b->setAutoDefault(false);
        b->setFixedWidth(30);
        lb->addWidget(b);
    }
    lb->addStretch(1);
    linesBox->addLayout(lb);
    v->addLayout(linesBox);
    auto* foot = new QGridLayout;
    lblSumCaption = new QLabel(QStringLiteral("Сума:"));
    lblVatCaption = new QLabel;
    lblVatCaption->setObjectName(QStringLiteral("lblVatCaption"));
    auto* totalCaption = new QLabel(QStringLiteral("Общо:"));
    lblSum = new QLabel;
    lblSum->setObjectName(QStringLiteral("lblSum"));
    lblVat = new QLabel;
    lblVat->setObjectName(QStringLiteral("lblVat"));
    lblTotal = new QLabel;
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    foot->setColumnStretch(0, 1);
    int fr = 0;
    for (auto [c, l] : {std::pair{lblSumCaption, lblSum}, std::pair{lblVatCaption, lblVat}, std::pair{totalCaption, lblTotal}}) {
        c->setAlignment(Qt::AlignRight);
        l->setAlignment(Qt::AlignRight);
        l->setMinimumWidth(90);
        QFont fnt = l->font();
        fnt.setBold(true);
        l->setFont(fnt);
        foot->addWidget(c, fr, 1);
        foot->addWidget(l, fr, 2);
        ++fr;
    }
    v->addLayout(foot);

    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    auto* p1 = new QWidget;
    auto* g1 = new QGridLayout(p1);
    g1->setContentsMargins(4, 2, 4, 2);
    cbReceiver = combo("cbReceiver");
    cbReceiver->lineEdit()->setMaxLength(40);
    eLkNo = edit("eLkNo", 20);
    eLkNo->setToolTip(QStringLiteral("№ на лична карта"));
    dtPublished = dateBox("dtPublished");
    dtPublished->setToolTip(QStringLiteral("Дата на издаване на ЛК"));
    cbMvr = combo("cbMvr");
    cbCreator = combo("cbCreator");
    cbCreator->setToolTip(QStringLiteral("Попълват се Три Имена"));
    cbCreator->lineEdit()->setMaxLength(40);
    eLaNumber = edit("eLaNumber", 25);
    dtLaDate = dateBox("dtLaDate");
    rbCash = new QRadioButton(QStringLiteral("В брой"));
    rbCash->setObjectName(QStringLiteral("rbCash"));
    rbBank = new QRadioButton(QStringLiteral("По банков път"));
    rbBank->setObjectName(QStringLiteral("rbBank"));
    // Cash is the starting choice. It is set before the toggled signal is connected, as payToggled
    // selects the blank account item, which exists only after fillLists.
    rbCash->setChecked(true);
    cbAccount = combo("cbAccount", false);
    eBank = edit("eBank", 80);
    eCode = edit("eCode", 10);
    dtSellDate = dateBox("dtSellDate");
    g1->addWidget(new QLabel(QStringLiteral("Получил")), 0, 0);
    g1->addWidget(cbReceiver, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("ЛК №")), 0, 2);
    g1->addWidget(eLkNo, 0, 3);
    g1->addWidget(new QLabel(QStringLiteral("Изд. на")), 0, 4);
    g1->addWidget(dtPublished, 0, 5);
    g1->addWidget(new QLabel(QStringLiteral("МВР")), 0, 6);
    g1->addWidget(cbMvr, 0, 7);
    g1->addWidget(new QLabel(QStringLiteral("Съставил")), 1, 0);
    g1->addWidget(cbCreator, 1, 1);
    g1->addWidget(new QLabel(QStringLiteral("Пълном. №")), 1, 2);
    g1->addWidget(eLaNumber, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("/")), 1, 4);
    g1->addWidget(dtLaDate, 1, 5);
    g1->addWidget(new QLabel(QStringLiteral("Дата на дан. събитие")), 1, 6);
    g1->addWidget(dtSellDate, 1, 7);
    g1->addWidget(rbCash, 2, 0);
    g1->addWidget(rbBank, 2, 1);
    // the names are three names long: their column takes the room first
    for (QComboBox* c : {cbReceiver, cbCreator}) c->setMinimumWidth(190);
    g1->setColumnStretch(1, 2);
    g1->addWidget(new QLabel(QStringLiteral("IBAN")), 2, 2);
    g1->addWidget(cbAccount, 2, 3);
    g1->addWidget(new QLabel(QStringLiteral("Банка")), 2, 4);
    g1->addWidget(eBank, 2, 5);
    g1->addWidget(new QLabel(QStringLiteral("BIC")), 2, 6);
    g1->addWidget(eCode, 2, 7);
    // The order of the tabs matters: Validate passes 0, 1 or 2 to fail() to raise the page that
    // holds the rejected field.
    pages->addTab(p1, QStringLiteral("Съставил/получил"));
    auto* p2 = new QWidget;
    auto* h2 = new QHBoxLayout(p2);
    h2->addWidget(new QLabel(QStringLiteral("Данъчна ставка")));
    eRate = edit("eRate", 10);
    // Keeps typing to digits and a dot, but still lets through an empty box or something like
    // "1.2.3". rateLeft makes the final decision on whether the text is a number.
    eRate->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), eRate));
    eRate->setFixedWidth(60);
    h2->addWidget(eRate);
    h2->addWidget(new QLabel(QStringLiteral("%")));
    h2->addStretch(1);
    pages->addTab(p2, QStringLiteral("Данъчна ставка"));
    auto* p3 = new QWidget;
    auto* g3 = new QGridLayout(p3);
    chkRequested = new QCheckBox(QStringLiteral("Данъкът е изскуем от получателя на основание"));
    chkRequested->setObjectName(QStringLiteral("chkRequested"));
    eRvDetails = edit("eRvDetails", 80);
    chkNonCharge = new QCheckBox(QStringLiteral("чл.28с(Е)(3) 77/388/ЕЕС  Основание за неначисляване на ДДС когато рег. лице е посредник в тристранна операция"));
    chkNonCharge->setObjectName(QStringLiteral("chkNonCharge"));
    chkNewVehicle = new QCheckBox(QStringLiteral("Обстоятелствата, които определят стоката като ново превозно средство при вътрешнообщностна доставка"));
    chkNewVehicle->setObjectName(QStringLiteral("chkNewVehicle"));
    eNvDetails = edit("eNvDetails", 80);
    g3->addWidget(chkRequested, 0, 0);
    g3->addWidget(eRvDetails, 0, 1);
    g3->addWidget(chkNonCharge, 1, 0, 1, 2);
    g3->addWidget(chkNewVehicle, 2, 0);
    g3->addWidget(eNvDetails, 2, 1);
    pages->addTab(p3, QStringLiteral("ДДС/Обстоятелства"));
    v->addWidget(pages);

    auto* gbDist = new QGroupBox(QStringLiteral(" Данни за дистанционна продажба "));
    auto* dh = new QHBoxLayout(gbDist);
    dh->setContentsMargins(4, 2, 4, 2);
    eDistEik = edit("eDistEik", 25);
    eDistVat = edit("eDistVat", 10);
    eDistVat->setFixedWidth(50);
    eDistCash = edit("eDistCash", 20);
    dh->addWidget(new QLabel(QStringLiteral("ЕИК/VAT:")));
    dh->addWidget(eDistEik);
    dh->addWidget(new QLabel(QStringLiteral("Ставка/ДДС")));
    dh->addWidget(eDistVat);
    dh->addWidget(new QLabel(QStringLiteral("%")));
    dh->addWidget(new QLabel(QStringLiteral("Стойност:")));
    dh->addWidget(eDistCash);
    v->addWidget(gbDist);

    btnPrint = new QPushButton(QStringLiteral("Печат"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setAutoDefault(false);
    chkCopy = new QCheckBox(QStringLiteral("Копие"));
    chkCopy->setObjectName(QStringLiteral("chkCopy"));
    chkCopy->setToolTip(QStringLiteral("Подготвя се за печат само копието/ята"));
    // The print button and the copy box go in front of the buttons the base form already placed,
    // and the stretch after them pushes those to the right.
    ButtonRow()->insertWidget(0, btnPrint);
    ButtonRow()->insertWidget(1, chkCopy);
    ButtonRow()->insertStretch(2, 1);

    // the boxes the invoice cannot go without are tinted green
    const QColor w = palette().color(QPalette::Base);
    const QString green = BlendColor(w, QColor(0, 255, 0), 0.08).name();
    for (QWidget* x : std::initializer_list<QWidget*>{eNumber, dtIDate, cbPlace, cbCompany, eDanNum, cbCity, cbAddress, cbCreator,
                                                      cbReceiver, dtSellDate})
        x->setStyleSheet(QStringLiteral("background:%1;").arg(green));
    // Tints the state box by index: waiting (1) is bluish, cancelled (2) is reddish, and issued
    // keeps the normal background. The base colour is captured by value, so the lambda can run
    // after build() has returned.
    auto tintState = [this, w] {
        const int s = cbState->currentIndex();
        const QColor c = s == 1 ? BlendColor(w, QColor(0, 0, 255), 0.08) : s == 2 ? BlendColor(w, QColor(255, 0, 0), 0.08) : w;
        cbState->setStyleSheet(QStringLiteral("background:%1;").arg(c.name()));
    };
    connect(cbState, &QComboBox::currentIndexChanged, this, tintState);

    connect(btnAddLine, &QPushButton::clicked, this, [this] {
        AddLine(QString(), QString(), 1, 0);
        // Puts the cursor in the text column of the new row, the cell Validate will not accept
        // blank.
        gridLines->setCurrentCell(gridLines->rowCount() - 1, 1);
    });
    connect(btnDelLine, &QPushButton::clicked, this, [this] {
        if (gridLines->currentRow() >= 0) DeleteLine(gridLines->currentRow());
    });
    // The signal also fires for cells changed by code. updateTotals writes the sum column itself,
    // so without the flag it would call itself again through this handler.
    connect(gridLines, &QTableWidget::itemChanged, this, [this] {
        if (!m_loading) updateTotals();
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
    connect(chkNotice, &QCheckBox::toggled, this, [this] { noticeToggled(); });
    connect(rbCash, &QRadioButton::toggled, this, [this] { payToggled(); });
    // Unticking clears the details as well as disabling them, so text for a condition that no
    // longer applies is not saved with the invoice.
    connect(chkRequested, &QCheckBox::toggled, this, [this](bool on) {
        eRvDetails->setEnabled(on);
        if (!on) eRvDetails->clear();
    });
    connect(chkNewVehicle, &QCheckBox::toggled, this, [this](bool on) {
        eNvDetails->setEnabled(on);
        if (!on) eNvDetails->clear();
    });
    // Ticking sets the rate to 0. Unticking brings back the rate stored in the row, or the
    // configured one when the row has none. The handler stays out of the way during loading,
    // because OpenInvoice sets the box and the rate from the row separately.
    connect(chkNonCharge, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        if (on) eRate->setText(QStringLiteral("0"));
        else {
            const QString own = DataSet() ? DataSet()->field(QStringLiteral("SECOND_VAT")).toString() : QString();
            eRate->setText(own.isEmpty() ? m_configRate : own);
        }
        rateLeft();
    });
    connect(eRate, &QLineEdit::editingFinished, this, [this] { rateLeft(); });
    // A blank box is left blank, since padding would turn it into ten zeros and Validate could no
    // longer report it as missing.
    connect(eNumber, &QLineEdit::editingFinished, this, [this] {
        if (!eNumber->text().trimmed().isEmpty()) eNumber->setText(Goods::PadNumber10(eNumber->text()));
    });
    // Passing through a whole number drops blanks and a plus sign before padding, so " +57"
    // becomes 0000000057. Text that isn't a number stays as typed for Validate to refuse.
    connect(eInvoiceNumber, &QLineEdit::editingFinished, this, [this] {
        const auto n = Goods::ParseWholeNumber(eInvoiceNumber->text());
        if (n && *n != 0) eInvoiceNumber->setText(Goods::PadNumber10(QString::number(*n)));
    });
    // For the place and the client's city the operator is asked before an unknown name joins the
    // database. For the MVR box the name is added without a question.
    connect(cbPlace->lineEdit(), &QLineEdit::editingFinished, this, [this] { cityLeft(cbPlace, true); });
    connect(cbCity->lineEdit(), &QLineEdit::editingFinished, this, [this] { cityLeft(cbCity, true); });
    connect(cbMvr->lineEdit(), &QLineEdit::editingFinished, this, [this] { cityLeft(cbMvr, false); });
    connect(cbCreator->lineEdit(), &QLineEdit::editingFinished, this, [this] { creatorLeft(); });
    // activated comes from the operator's choice, not from code, so filling the list doesn't
    // overwrite the client's fields. The positions follow the select in loadClients: 1 name, 2
    // EGN, 3 city, 4 address. Changing the column order there means changing it here.
    connect(cbClient, &QComboBox::activated, this, [this](int i) {
        const QVariantList c = cbClient->itemData(i).toList();
        if (c.isEmpty()) return;
        cbCompany->setCurrentText(c.value(1).toString().left(40));
        eDanNum->setText(c.value(2).toString());
        cbCity->setCurrentText(c.value(3).toString());
        cbAddress->setCurrentText(c.value(4).toString().left(40));
    });
    // The item data is the row selected in fillLists, with the bank's name at 1 and its code at 2.
    // The blank first item carries no data, so choosing it empties both boxes.
    connect(cbAccount, &QComboBox::activated, this, [this](int i) {
        const QVariantList a = cbAccount->itemData(i).toList();
        eBank->setText(a.value(1).toString());
        eCode->setText(a.value(2).toString());
    });
    resize(960, 700);
}

// Refills the drop-down lists from the database. Clearing an editable box also wipes its text, so
// for the city and remembered lists the current text is saved first and put back afterwards.
void TfrmInvoice::fillLists()
{
    const QStringList cities = [this] {
        QStringList l;
        for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select NAME from CITIES order by NAME"))) l << r.value(0).toString();
        return l;
    }();
    for (QComboBox* c : {cbPlace, cbCity, cbMvr}) {
        const QString t = c->currentText();
        c->clear();
        c->addItems(cities);
        c->setCurrentText(t);
    }
    // the whole card file is read only when the operator goes to pick from it:
    // a shop of many thousand clients opens its invoices without waiting for it
    m_clientsLoaded = false;
    cbClient->clear();
    // Qt moves a filter that is already installed instead of adding it twice, so opening another
    // invoice in the same window doesn't double the calls to eventFilter.
    cbClient->installEventFilter(this);
    // the remembered lists of earlier invoices
    auto mru = [this](QComboBox* c, int list) {
        const QString t = c->currentText();
        c->clear();
        c->addItems(m_dm->ReadMRU(list));
        c->setCurrentText(t);
    };
    // The list numbers have to match those SaveInvoice writes. The MOL and receiver boxes share
    // list 4, so a name used in one is offered in the other.
    mru(cbCompany, 2);
    mru(cbAddress, 3);
    mru(cbMol, 4);
    mru(cbReceiver, 4);
    mru(cbCreator, 6);
    cbAccount->clear();
    // Index 0 is the "no account" item. payToggled returns to it for cash, and Validate refuses a
    // bank payment while it is selected.
    cbAccount->addItem(QString());
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral(
             "select ACCOUNT_CODE, BANK_NAME, BANK_CODE from BANK_ACCOUNTS where coalesce(IS_VAT_ACCOUNT, 0) = 0 order by ACCOUNT_CODE")))
        cbAccount->addItem(r.value(0).toString() + QStringLiteral("  ") + r.value(1).toString() + QStringLiteral("  ") + r.value(2).toString(), r);
}

bool TfrmInvoice::OpenInvoice(TDataSet* ds)
{
    m_configRate = m_dm->ReadConfig(QStringLiteral("VAT"), QString()).trimmed();
    if (m_configRate.isEmpty()) {
        ShowMessageBox(QStringLiteral("Моля, попълнете ДДС ставка в \"Настройки\"!"), mtInformation, mbOK);
        return false;
    }
    SetDataSet(ds);
    m_loading = true;
    m_fromGoods = !TakeCallParam(QStringLiteral("INVOICE:GO"), QString()).toString().isEmpty();
    m_isNew = ds->state() == TDataSet::State::Insert;
    fillLists();
    auto fld = [ds](const char* n) { return ds->field(QLatin1String(n)); };
    if (m_isNew) {
        m_workingId = m_dm->NextCounterValue(113);
        // a proposal: the number is drawn from its own counter at the save
        const int proposal = std::max(m_dm->SelectValue(QStringLiteral("select VAL from COUNTERS where ID = :ID"),
                                                        {{QStringLiteral("ID"), Tdm::kInvoiceNoCounter}}).toInt(),
                                      m_dm->SelectValue(QStringLiteral("select coalesce(max(NUMBER), 0) from INVOICES")).toInt()) + 1;
        eNumber->setText(Goods::PadNumber10(QString::number(proposal)));
        eNumber->setReadOnly(true);
        cbState->setCurrentIndex(0);
        dtIDate->setDate(QDate::currentDate());
        dtSellDate->setDate(QDate::currentDate());
        eDistVat->setText(QStringLiteral("0"));
        eRate->setText(m_configRate);
        cbCreator->setCurrentText(m_dm->ReadConfig(QStringLiteral("INVOICE_CREATOR"), QString()));
    } else {
        m_workingId = fld("ID").toInt();
        eNumber->setText(Goods::PadNumber10(fld("NUMBER").toString()));
        // an issued invoice keeps its number: the box would change nothing that is saved
        eNumber->setReadOnly(true);
        eInvoiceNumber->setText(fld("INVOICE_NUMBER").toString());
        showDate(dtIDate, fld("IDATE"));
        showDate(dtSellDate, fld("SELL_DATE"));
        showDate(dtNoticeDate, fld("INVNOTIF_DATE"));
        showDate(dtPublished, fld("PUBLISHED"));
        showDate(dtLaDate, fld("LA_DATE"));
        cbPlace->setCurrentText(fld("PLACE").toString());
        cbState->setCurrentIndex(std::clamp(fld("IS_WAITING").toInt(), 0, 2));
        chkNotice->setChecked(fld("NOTIFICATION").toInt() == 1);
        cbNoticeType->setCurrentIndex(fld("NOTIF_TYPE").isNull() ? -1 : fld("NOTIF_TYPE").toInt());
        cbCompany->setCurrentText(fld("COMPANY").toString());
        eDanNum->setText(fld("DANNUM").toString());
        eBulstat->setText(fld("BULSTAT").toString());
        cbCity->setCurrentText(fld("CITY").toString());
        cbAddress->setCurrentText(fld("ADDRESS").toString());
        cbMol->setCurrentText(fld("MOL").toString());
        cbReceiver->setCurrentText(fld("RECIEVER").toString());
        eLkNo->setText(fld("LKNO").toString());
        cbMvr->setCurrentText(fld("MVR").toString());
        cbCreator->setCurrentText(fld("INVOICE_CREATOR").toString());
        eLaNumber->setText(fld("LA_NUMBER").toString());
        (fld("WITH_BANKS").toInt() == 1 ? rbBank : rbCash)->setChecked(true);
        for (int i = 0; i < cbAccount->count(); ++i)
            if (cbAccount->itemData(i).toList().value(0) == fld("ACCOUNT")) cbAccount->setCurrentIndex(i);
        eBank->setText(fld("BANK").toString());
        eCode->setText(fld("CODE").toString());
        chkNonCharge->setChecked(fld("NONCHARGE_VAT").toInt() == 1);
        chkRequested->setChecked(fld("REQUESTED_VAT").toInt() == 1);
        eRvDetails->setText(fld("RV_DETAILS").toString());
        chkNewVehicle->setChecked(fld("NOVO_SREDSTVO").toInt() == 1);
        eNvDetails->setText(fld("NV_DETAILS").toString());
        eDistEik->setText(fld("DIST_SELLING_EIK").toString());
        eDistVat->setText(fld("DIST_SELLING_VAT").toString().isEmpty() ? QStringLiteral("0") : fld("DIST_SELLING_VAT").toString());
        eDistCash->setText(fld("DIST_SELLING_CASHSIZE").isNull() ? QString() : FormatNumber(fld("DIST_SELLING_CASHSIZE").toDouble()));
        eRate->setText(fld("SECOND_VAT").toString().isEmpty() ? m_configRate : fld("SECOND_VAT").toString());
        loadLines();
    }
    double rate = 0;
    ParseNumber(eRate->text(), &rate);
    m_rate = rate / 100;
    if (m_fromGoods) {
        m_goodsId = TakeCallParam(QStringLiteral("INVOICE:GOODS_ID"));
        m_goodsGross = TakeCallParam(QStringLiteral("INVOICE:GROSS_PRICE"), -1).toDouble();
        if (m_isNew) {
            const QString city = m_dm->ReadConfig(QString::fromLatin1(ShopDetails::kCity), QString());
            if (city != QLatin1String("Вашият Град")) cbPlace->setCurrentText(city);
            const QVariant sold = TakeCallParam(QStringLiteral("INVOICE:SOLD_DATE"), QDate::currentDate());
            dtIDate->setDate(sold.toDate().isValid() ? sold.toDate() : QDate::currentDate());
            cbState->setCurrentIndex(0);
            cbCompany->setCurrentText(TakeCallParam(QStringLiteral("INVOICE:CLIENT_NAME")).toString().left(40));
            eDanNum->setText(TakeCallParam(QStringLiteral("INVOICE:CLIENT_EGN")).toString().left(20));
            cbAddress->setCurrentText(TakeCallParam(QStringLiteral("INVOICE:CLIENT_ADDRESS")).toString().left(40));
            cbCity->setCurrentText(TakeCallParam(QStringLiteral("INVOICE:CLIENT_CITY")).toString());
            gridLines->setRowCount(0);
            // the line's price without VAT is taken out of what the buyer paid at this
            // invoice's own rate, so that the invoice's total is the money taken
            const double net = TakeCallParam(QStringLiteral("INVOICE:SOLD_PRICE"), 0).toDouble();
            AddLine(TakeCallParam(QStringLiteral("INVOICE:ITEM")).toString().left(80), QStringLiteral("бр."), 1,
                    m_goodsGross >= 0 ? Goods::PriceWithoutVat(m_goodsGross, m_rate * 100) : net);
        }
    }
    if (!m_isNew && m_goodsGross < 0) {
        // an invoice made for sold goods keeps agreeing with what they brought
        const QVariant g = m_dm->SelectValue(QStringLiteral("select sum(SOLD_PRICE) from OBTAINED_GOODS where INVOICE_ID = :ID"),
                                             {{QStringLiteral("ID"), m_workingId}});
        if (!g.isNull()) m_goodsGross = g.toDouble();
    }
    for (const char* n : {"CLIENT_NAME", "CLIENT_EGN", "CLIENT_ADDRESS", "CLIENT_CITY", "ITEM", "SOLD_PRICE", "SOLD_DATE", "DOC_ID",
                          "GOODS_ID", "GROSS_PRICE"})
        TakeCallParam(QStringLiteral("INVOICE:") + QLatin1String(n));
    noticeToggled();
    payToggled();
    eRvDetails->setEnabled(chkRequested->isChecked());
    eNvDetails->setEnabled(chkNewVehicle->isChecked());
    pages->setCurrentIndex(0);
    m_loading = false;
    updateTotals();
    return true;
}

void TfrmInvoice::loadLines()
{
    m_loading = true;
    // Emptied first, so that loading again replaces the lines instead of appending to them.
    // Sorting by DETAIL_ID restores the grid's order, because SaveInvoice draws those IDs row by
    // row.
    gridLines->setRowCount(0);
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral(
             "select DETAIL_TEXT, DETAIL_MEAS, DETAIL_QTY, DETAIL_PRICE from INVOICE_DETAILS where INVOICE_ID = :ID order by DETAIL_ID, ROWNUM"),
             {{QStringLiteral("ID"), m_workingId}}))
        AddLine(r.value(0).toString(), r.value(1).toString(), r.value(2).toDouble(), r.value(3).toDouble());
    m_loading = false;
}

// Appends one row and refreshes the totals. The quantity and price are kept as formatted text and
// parsed back by lines(), so what is later summed and saved is the value as displayed, not the
// double passed in.
void TfrmInvoice::AddLine(const QString& text, const QString& meas, double qty, double price)
{
    const bool was = m_loading;
    // Raised while the row is half built, since each new cell emits itemChanged and would start
    // updateTotals before the remaining cells exist.
    m_loading = true;
    const int r = gridLines->rowCount();
    gridLines->insertRow(r);
    auto* no = new QTableWidgetItem(QString::number(r + 1));
    // The number and the sum are derived columns, so they can't be edited. The row number follows
    // the position, and updateTotals fills in the sum.
    no->setFlags(no->flags() & ~Qt::ItemIsEditable);
    gridLines->setItem(r, 0, no);
    gridLines->setItem(r, 1, new QTableWidgetItem(text));
    gridLines->setItem(r, 2, new QTableWidgetItem(meas));
    gridLines->setItem(r, 3, new QTableWidgetItem(FormatNumber(qty)));
    gridLines->setItem(r, 4, new QTableWidgetItem(FormatMoney(price)));
    auto* sum = new QTableWidgetItem;
    sum->setFlags(sum->flags() & ~Qt::ItemIsEditable);
    gridLines->setItem(r, 5, sum);
    m_loading = was;
    updateTotals();
}

// Returns false when the row is out of range or the operator doesn't confirm, leaving the grid as
// it was. The change reaches the database at the next SaveInvoice.
bool TfrmInvoice::DeleteLine(int row)
{
    if (row < 0 || row >= gridLines->rowCount()) return false;
    if (ShowMessageBox(QStringLiteral("Моля, потвърдете изтриването!"), mtConfirmation, mbYes | mbNo) != mrYes) return false;
    gridLines->removeRow(row);
    m_loading = true;
    // Numbers after the removed row shift down: deleting row 2 of 1, 2, 3 leaves 1, 2. SaveInvoice
    // derives ROWNUM from the position in the same way, so the stored order agrees with the shown
    // one.
    for (int r = 0; r < gridLines->rowCount(); ++r) gridLines->item(r, 0)->setText(QString::number(r + 1));
    m_loading = false;
    updateTotals();
    return true;
}

// Reads the grid back as figures, with one element for each row, incomplete rows included.
// updateTotals and SaveInvoice use the row number as an index into the result, so skipping a row
// here would attach figures to the wrong line.
std::vector<Goods::TInvoiceLine> TfrmInvoice::lines() const
{
    std::vector<Goods::TInvoiceLine> out;
    for (int r = 0; r < gridLines->rowCount(); ++r) {
        Goods::TInvoiceLine l;
        l.text = gridLines->item(r, 1) ? gridLines->item(r, 1)->text() : QString();
        if (gridLines->item(r, 3)) ParseNumber(gridLines->item(r, 3)->text().trimmed(), &l.qty);
        if (gridLines->item(r, 4)) ParseNumber(gridLines->item(r, 4)->text().trimmed(), &l.price);
        out.push_back(l);
    }
    return out;
}

Goods::TInvoiceSums TfrmInvoice::Sums() const
{
    const auto ls = lines();
    return Goods::KeptInvoiceSums(ls, m_rate * 100, m_goodsGross);
}

void TfrmInvoice::updateTotals()
{
    const auto ls = lines();
    // Writing the sum cells emits itemChanged, which would lead straight back here if the flag
    // were down.
    m_loading = true;
    for (int r = 0; r < gridLines->rowCount() && r < int(ls.size()); ++r)
        if (gridLines->item(r, 5)) gridLines->item(r, 5)->setText(FormatMoney(Goods::LineSum(ls[size_t(r)].qty, ls[size_t(r)].price)));
    m_loading = false;
    const Goods::TInvoiceSums s = Sums();
    lblVatCaption->setText(QStringLiteral("ДДС(") + eRate->text() + QStringLiteral("%):"));
    // A base of zero or below shows dashes instead of figures. This affects the labels; Print
    // takes its figures from Sums directly.
    const bool any = s.base > 0;
    lblSum->setText(any ? QString::asprintf("%.2f", s.base) : QStringLiteral("-"));
    lblVat->setText(any ? QString::asprintf("%.2f", s.vat) : QStringLiteral("-"));
    lblTotal->setText(any ? QString::asprintf("%.2f", s.total) : QStringLiteral("-"));
    btnPrint->setEnabled(gridLines->rowCount() > 0);
    btnDelLine->setEnabled(gridLines->rowCount() > 0);
}

// Turns the rate box into m_rate and refreshes the totals. On bad input it reports, returns the
// focus to the box and leaves the last valid m_rate in force. SaveInvoice calls it too, so a rate
// still being typed when the save starts is taken into account.
bool TfrmInvoice::rateLeft()
{
    const QString t = eRate->text().trimmed();
    double v = 0;
    // The finite test is separate because a parsed double may still be infinite or not a number,
    // which would spread through the totals.
    if (t.isEmpty() || t.size() > 10 || !ParseNumber(t, &v) || !std::isfinite(v)) {
        ShowMessageBox(QStringLiteral("Невалидна данъчна ставка !"), mtError, mbOK);
        eRate->setFocus();
        return false;
    }
    m_rate = v / 100;
    updateTotals();
    return true;
}

// Unticking removes the type, number and date of the referenced invoice, so writeHead stores nulls
// for them. Ticking enables the boxes and leaves their contents, which lets OpenInvoice fill some
// of them before it sets the box.
void TfrmInvoice::noticeToggled()
{
    const bool on = chkNotice->isChecked();
    if (!on) {
        cbNoticeType->setCurrentIndex(-1);
        eInvoiceNumber->clear();
        dtNoticeDate->setDate(kNoDate);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cbNoticeType, eInvoiceNumber, dtNoticeDate}) w->setEnabled(on);
}

// Cash selects the blank account item and empties the bank fields, so a saved cash invoice carries
// no bank data. Switching to bank doesn't bring the earlier choice back.
void TfrmInvoice::payToggled()
{
    const bool bank = rbBank->isChecked();
    cbAccount->setEnabled(bank);
    if (!bank) {
        cbAccount->setCurrentIndex(0);
        eBank->clear();
        eCode->clear();
    }
}

void TfrmInvoice::cityLeft(QComboBox* cb, bool ask)
{
    if (m_loading) return;
    const QString t = cb->currentText().trimmed();
    // MatchFixedString ignores case, so a city typed in small letters counts as known and isn't
    // offered for adding again.
    if (t.isEmpty() || cb->findText(t, Qt::MatchFixedString) >= 0) return;
    if (ask && ShowMessageBox(QStringLiteral("Нас. място не е описано в базата данни.\r\nЖелаете ли да го добавите?"), mtConfirmation,
                              mbYes | mbNo) != mrYes)
        return;
    try {
        m_dm->AddCity(t);
    } catch (const std::exception& e) {
        // On failure the lists stay as they were, so the boxes don't offer a city the database
        // didn't accept. The typed text remains, as it does when the operator answers no.
        ShowErrorMessage(e);
        return;
    }
    // The three boxes show the same city table, so the new name goes into each of them; otherwise
    // it would be asked about again in the next box.
    for (QComboBox* c : {cbPlace, cbCity, cbMvr}) c->addItem(t);
    cb->setCurrentText(t);
}

void TfrmInvoice::creatorLeft()
{
    const QString t = cbCreator->currentText().trimmed();
    // This search is exact and case-sensitive, so a different spelling of a name counts as a new
    // one. A name already in the list returns here, and its choice as the default is written by
    // SaveInvoice.
    if (m_loading || t.isEmpty() || cbCreator->findText(t) >= 0) return;
    try {
        m_dm->WriteMRU(6, t, 100);
        // OpenInvoice reads this setting to fill in the creator of the next new invoice.
        m_dm->WriteConfig(QStringLiteral("INVOICE_CREATOR"), t);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return;
    }
    cbCreator->addItem(t);
    cbCreator->setCurrentText(t);
}

bool TfrmInvoice::fail(const QString& text, QWidget* focus, int page)
{
    ShowMessageBox(text, mtError, mbOK);
    // The page is raised before the focus is set, because a control on a hidden tab can't take the
    // focus. A negative page leaves the tabs alone, for fields outside them. The false result lets
    // Validate report and stop in one statement.
    if (page >= 0) pages->setCurrentIndex(page);
    if (focus) focus->setFocus();
    return false;
}

// Stops at the first problem, so the operator sees one message with the focus on its field.
// Optional groups are all or nothing: filling one field of the distance sale, the authorisation or
// the identity card makes the rest of that group required. The rate is tested here for being blank
// and in rateLeft for being a number.
bool TfrmInvoice::Validate()
{
    auto empty = [](const QString& t) { return t.trimmed().isEmpty(); };
    if (empty(eNumber->text())) return fail(QStringLiteral("Полето \"№\" трябва да бъде попълнено !"), eNumber);
    if (dtIDate->date() == kNoDate) return fail(QStringLiteral("Полето \"от дата\"трябва да има стойност !"), dtIDate);
    if (empty(cbPlace->currentText())) return fail(QStringLiteral("Полето \"гр/с\" трябва да бъде попълнено !"), cbPlace);
    if (chkNotice->isChecked()) {
        if (cbNoticeType->currentIndex() < 0) return fail(QStringLiteral("Моля, изберете тип на известието !"), cbNoticeType);
        if (empty(eInvoiceNumber->text())) return fail(QStringLiteral("Моля, попълнете полето \"към фактура №\" !"), eInvoiceNumber);
        // a number is what the notice refers to; text is refused in the operator's words
        if (!Goods::ParseWholeNumber(eInvoiceNumber->text()))
            return fail(QStringLiteral("Полето \"kъм фактура №\" съдържа невалидна стойност!"), eInvoiceNumber);
        if (dtNoticeDate->date() == kNoDate) return fail(QStringLiteral("Моля, полълнете полето \"от Дата\" !"), dtNoticeDate);
    }
    if (empty(eDanNum->text())) return fail(QStringLiteral("Полето \"ИН/ЕГН\" трябва да бъде попълнено !"), eDanNum);
    if (empty(cbCity->currentText())) return fail(QStringLiteral("Полето \"Гр/с\" трябва да бъде попълнено !"), cbCity);
    if (empty(cbAddress->currentText())) return fail(QStringLiteral("Полето \"Адрес\" трябва да бъде попълнено !"), cbAddress);
    const QString distVat = eDistVat->text().trimmed();
    // A rate of "0" counts as untouched, because OpenInvoice puts it there when there is no stored
    // value. Once another field of the group is filled, that same 0 is an acceptable rate.
    if (!empty(eDistEik->text()) || (!distVat.isEmpty() && distVat != QLatin1String("0")) || !empty(eDistCash->text())) {
        if (empty(eDistEik->text())) return fail(QStringLiteral("Моля, попълнете \"ЕИК/VAT\" !"), eDistEik);
        if (distVat.isEmpty()) return fail(QStringLiteral("Моля, задайте \"Ставка/ДДС\" !"), eDistVat);
        if (empty(eDistCash->text())) return fail(QStringLiteral("Моля, попълнете \"Стойност\" !"), eDistCash);
        double v = 0;
        if (!ParseNumber(eDistCash->text().trimmed(), &v)) return fail(QStringLiteral("Полето \"Стойност\" съдържа невалидна стойност!"), eDistCash);
    }
    if (empty(cbCreator->currentText())) return fail(QStringLiteral("Полето \"Съставил\" трябва да бъде попълнено !"), cbCreator, 0);
    if (empty(cbReceiver->currentText())) return fail(QStringLiteral("Полето \"Получил\" трябва да бъде попълнено !"), cbReceiver, 0);
    if (dtSellDate->date() == kNoDate) return fail(QStringLiteral("Полето \"Дата на дан. събитие\" не е попълнено !"), dtSellDate, 0);
    if (!empty(eLaNumber->text()) || dtLaDate->date() != kNoDate) {
        if (empty(eLaNumber->text())) return fail(QStringLiteral("Полето \"Пълном. №\" не е попълнено !"), eLaNumber, 0);
        if (dtLaDate->date() == kNoDate) return fail(QStringLiteral("Полето \"Дата на пълном.\" не е попълнено !"), dtLaDate, 0);
    }
    if (!empty(eLkNo->text()) || !empty(cbMvr->currentText()) || dtPublished->date() != kNoDate) {
        if (empty(eLkNo->text())) return fail(QStringLiteral("Полето \"ЛК №\" не е попълнено !"), eLkNo, 0);
        if (empty(cbMvr->currentText())) return fail(QStringLiteral("Полето \"МВР\" не е попълнено !"), cbMvr, 0);
        if (dtPublished->date() == kNoDate) return fail(QStringLiteral("Полето \"Изд. на\" не е попълнено !"), dtPublished, 0);
    }
    // Index 0 is the blank item and -1 means no selection, so both count as no account.
    if (rbBank->isChecked() && cbAccount->currentIndex() <= 0) return fail(QStringLiteral("Полето \"IBAN\" трябва да има стойност !"), cbAccount, 0);
    if (empty(eRate->text())) return fail(QStringLiteral("Полето \"Данъчна ставка\" трябва да има стойност !"), eRate, 1);
    if (chkRequested->isChecked() && empty(eRvDetails->text()))
        return fail(QStringLiteral("Моля, попълнете информацията за изискуем данък!"), eRvDetails, 2);
    if (chkNewVehicle->isChecked() && empty(eNvDetails->text()))
        return fail(QStringLiteral("Моля, попълнете информацията за ново превозно средство !"), eNvDetails, 2);
    // the lines: numbers where numbers are expected
    for (int r = 0; r < gridLines->rowCount(); ++r) {
        double v = 0;
        // Columns 3 and 4 are quantity and unit price. The bad cell is made current before the
        // message, so the operator returns to it. Checking here means that SaveInvoice writes
        // values that parsed as finite numbers.
        for (int c : {3, 4})
            if (!gridLines->item(r, c) || !ParseNumber(gridLines->item(r, c)->text().trimmed(), &v) || !std::isfinite(v)) {
                gridLines->setCurrentCell(r, c);
                return fail(QStringLiteral("Полето \"%1\" съдържа невалидна стойност!")
                                .arg(c == 3 ? QStringLiteral("Количество") : QStringLiteral("Ед. цена")),
                            gridLines);
            }
        if (!gridLines->item(r, 1) || gridLines->item(r, 1)->text().trimmed().isEmpty()) {
            gridLines->setCurrentCell(r, 1);
            return fail(QStringLiteral("Полето \"Стока / услуга\" трябва да бъде попълнено !"), gridLines);
        }
    }
    return true;
}

// Copies the controls into the current row without posting it, so the row must be in edit or
// insert state. NUMBER is left out on purpose: SaveInvoice sets it from the counter, and the box
// may hold just a proposal.
void TfrmInvoice::writeHead()
{
    TDataSet* ds = DataSet();
    auto s = [ds](const char* n, const QVariant& v) { ds->setField(QLatin1String(n), v); };
    // A new row gets the ID drawn in OpenInvoice, the same one its lines are stored under. A
    // stored row keeps its own.
    if (ds->field(QStringLiteral("ID")).isNull()) s("ID", m_workingId);
    s("IDATE", dateOf(dtIDate));
    s("SELL_DATE", dateOf(dtSellDate));
    s("PLACE", textOrNull(cbPlace->currentText()));
    s("IS_WAITING", cbState->currentIndex() < 0 ? 0 : cbState->currentIndex());
    s("NOTIFICATION", chkNotice->isChecked() ? 1 : 0);
    s("NOTIF_TYPE", chkNotice->isChecked() && cbNoticeType->currentIndex() >= 0 ? QVariant(cbNoticeType->currentIndex()) : QVariant());
    s("INVOICE_NUMBER", textOrNull(eInvoiceNumber->text()));
    s("INVNOTIF_DATE", dateOf(dtNoticeDate));
    s("COMPANY", textOrNull(cbCompany->currentText()));
    s("DANNUM", textOrNull(eDanNum->text()));
    s("BULSTAT", textOrNull(eBulstat->text()));
    s("CITY", textOrNull(cbCity->currentText()));
    s("ADDRESS", textOrNull(cbAddress->currentText()));
    s("MOL", textOrNull(cbMol->currentText()));
    s("RECIEVER", textOrNull(cbReceiver->currentText()));
    s("LKNO", textOrNull(eLkNo->text()));
    s("MVR", textOrNull(cbMvr->currentText()));
    s("PUBLISHED", dateOf(dtPublished));
    s("INVOICE_CREATOR", textOrNull(cbCreator->currentText()));
    s("LA_NUMBER", textOrNull(eLaNumber->text()));
    s("LA_DATE", dateOf(dtLaDate));
    s("WITH_BANKS", rbBank->isChecked() ? 1 : 0);
    // The first value of the item data is the account code, which OpenInvoice later uses to find
    // the item again.
    s("ACCOUNT", rbBank->isChecked() ? cbAccount->currentData().toList().value(0) : QVariant());
    s("BANK", textOrNull(eBank->text()));
    s("CODE", textOrNull(eCode->text()));
    s("NONCHARGE_VAT", chkNonCharge->isChecked() ? 1 : 0);
    s("REQUESTED_VAT", chkRequested->isChecked() ? 1 : 0);
    s("RV_DETAILS", textOrNull(eRvDetails->text()));
    s("NOVO_SREDSTVO", chkNewVehicle->isChecked() ? 1 : 0);
    s("NV_DETAILS", textOrNull(eNvDetails->text()));
    if (!eRate->text().trimmed().isEmpty()) s("SECOND_VAT", eRate->text().trimmed());
    s("DIST_SELLING_EIK", textOrNull(eDistEik->text()));
    s("DIST_SELLING_VAT", textOrNull(eDistVat->text()));
    double cash = 0;
    // A blank or unreadable amount is stored as null. That keeps "not given" apart from a real
    // zero when the invoice is opened again.
    s("DIST_SELLING_CASHSIZE", ParseNumber(eDistCash->text().trimmed(), &cash) ? QVariant(cash) : QVariant());
}

// Checks, draws the number, writes head, lines and the link to the sale as one unit, then updates
// the window. It returns false when a check fails or the write throws, and the window stays open
// with its contents. True means the invoice is stored, even if the remembered lists could not be
// updated.
bool TfrmInvoice::SaveInvoice()
{
    try {
        if (!Validate() || !rateLeft()) return false;
        TDataSet* ds = DataSet();
        // the number comes from the invoices' own counter before anything is written
        int drawn = 0;
        // Drawn for a new row without a number, after the checks, so a refused invoice uses up
        // none. A row that already has a number keeps it on later saves. Zero in drawn means that
        // nothing was drawn.
        if (m_isNew && ds->field(QStringLiteral("NUMBER")).isNull()) drawn = m_dm->NextInvoiceNumber();
        {
            // An exception in the writes below leaves this block before commit() is reached. The
            // head is posted first, so the lines and the sold good refer to an invoice row that
            // has been written.
            TUnitOfWork unit(ds->transaction());
            writeHead();
            if (drawn) ds->setField(QStringLiteral("NUMBER"), drawn);
            ds->post();
            // The lines are replaced as a whole, so deleted, added and edited rows need no
            // tracking. Each save draws new DETAIL_IDs in grid order, which is the order loadLines
            // sorts by.
            m_dm->ExecSQL(QStringLiteral("delete from INVOICE_DETAILS where INVOICE_ID = :ID"), {{QStringLiteral("ID"), m_workingId}});
            const auto ls = lines();
            for (int r = 0; r < gridLines->rowCount(); ++r) {
                // A blank measure is stored as a single space and trimmed away again on the next
                // save. Measures are cut to 10 characters and texts to 80.
                const QString meas = gridLines->item(r, 2) ? gridLines->item(r, 2)->text().trimmed() : QString();
                m_dm->ExecSQL(QStringLiteral("insert into INVOICE_DETAILS (DETAIL_ID, INVOICE_ID, ROWNUM, DETAIL_TEXT, DETAIL_MEAS, DETAIL_QTY, "
                                             "DETAIL_PRICE) values (:DID, :ID, :ROWNUM, :TEXT, :MEAS, :QTY, :PRICE)"),
                              {{QStringLiteral("DID"), m_dm->NextCounterValue(114)},
                               {QStringLiteral("ID"), m_workingId},
                               {QStringLiteral("ROWNUM"), r + 1},
                               {QStringLiteral("TEXT"), ls[size_t(r)].text.left(80)},
                               {QStringLiteral("MEAS"), meas.isEmpty() ? QStringLiteral(" ") : meas.left(10)},
                               {QStringLiteral("QTY"), ls[size_t(r)].qty},
                               {QStringLiteral("PRICE"), ls[size_t(r)].price}});
            }
            // the sale the invoice was made for names it, in the same write
            if (m_fromGoods && m_goodsId.isValid() && !m_goodsId.isNull())
                m_dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set INVOICE_ID = :INV where ID = :ID and INVOICE_ID is null"),
                              {{QStringLiteral("INV"), m_workingId}, {QStringLiteral("ID"), m_goodsId}});
            // The good just updated is linked only while its INVOICE_ID is null, so one that
            // already belongs to an invoice keeps that link. Nothing above counts as saved until
            // this commit.
            unit.commit();
        }
        // Done after the commit, so the window shows a number that is really stored in place of
        // the proposal, which may have been different.
        if (drawn) eNumber->setText(Goods::PadNumber10(QString::number(drawn)));
        // From here on the invoice is a stored one: a second save, or printing after saving,
        // updates it under the same number.
        m_isNew = false;
        // Hands the invoice's ID back to the caller that started this from a sale.
        if (m_fromGoods) PutCallParam(QStringLiteral("DOC_ID"), m_workingId);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    // the lists the next invoice offers
    try {
        // These writes have their own try block because the invoice is already committed; a
        // failure is reported but doesn't turn the save into a failed one. The third value is
        // passed on as the limit of the list, and blank boxes are skipped.
        for (auto [text, list, most] : {std::tuple{cbPlace->currentText(), 1, 300}, std::tuple{cbCompany->currentText(), 2, 500},
                                        std::tuple{cbAddress->currentText(), 3, 500}, std::tuple{cbMol->currentText(), 4, 500},
                                        std::tuple{cbReceiver->currentText(), 4, 500}, std::tuple{cbMvr->currentText(), 5, 50},
                                        std::tuple{cbCreator->currentText(), 6, 100}})
            if (!text.trimmed().isEmpty()) m_dm->WriteMRU(list, text.trimmed().left(80), most);
        if (!cbCreator->currentText().trimmed().isEmpty())
            m_dm->WriteConfig(QStringLiteral("INVOICE_CREATOR"), cbCreator->currentText().trimmed());
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    // The window closes when the OK button started the save. Print and direct callers also come
    // through here and need it to stay open. sender() works inside the button's lambda because the
    // connection names this window as its context.
    if (sender() == btnSave) accept();
    return true;
}

// Refuses an empty grid or too many lines, saves, and then hands the values to the report as
// parameters. The result is false when a step refuses or the report is not available; by the last
// step the invoice itself is already stored.
bool TfrmInvoice::Print()
{
    const auto ls = lines();
    if (ls.empty()) return false;
    // Checked before saving, so a refusal changes nothing. Texts longer than 44 characters count
    // twice: five lines with four long ones make 9 and are refused, while eight short ones pass.
    if (m_dm->ReadConfigById(30) == QLatin1String("1") && Goods::InvoicePrintLines(ls) >= 9) {
        ShowMessageBox(QStringLiteral("Внимание !!!!!\r\nВъведените редове са повече от предвидените за печат!\r\nМоля, променете формата на фактурата в \"Настройки\",\r\nако желаете да отпечатате повече редове!"),
                       mtWarning, mbOK);
        return false;
    }
    // only what is stored is printed
    if (!SaveInvoice()) return false;
    // Saving posts the row, but the window stays open after printing. Going back to edit state
    // lets the operator change fields and save again, since writeHead sets values on the current
    // row.
    if (DataSet()->state() == TDataSet::State::Browse) DataSet()->edit();
    // Taken after the save, because rateLeft inside it may have brought m_rate up to date with the
    // box.
    const Goods::TInvoiceSums s = Sums();
    auto put = [](const char* n, const QVariant& v) { PutCallParam(QStringLiteral("PRN_INVOICE:") + QLatin1String(n), v); };
    const bool notice = chkNotice->isChecked();
    put("INVOICENOTIFY", notice ? (cbNoticeType->currentIndex() == 0 ? QStringLiteral("КРЕДИТНО") : QStringLiteral("ДЕБИТНО")) : QString());
    put("INVOICENOTIFNUM", notice ? Goods::PadNumber10(eInvoiceNumber->text()) : QString());
    put("INVOICENOTIFDATE", notice ? FormatDate(dtNoticeDate->date()) : QString());
    // Has to be read after SaveInvoice, which replaces the proposed number with the drawn one.
    put("INVOICENO", eNumber->text());
    put("INVOICEDATE", FormatDate(dtIDate->date()));
    // an invoice issued before the change to euro is printed again in leva
    const TDocumentCurrency currency(dtIDate->date());
    put("INVOICEPLACE", cbPlace->currentText());
    put("INVOICEFIRMPERSON", cbCompany->currentText());
    put("INVOICEDNUM", eDanNum->text());
    put("INVOICEBULSTAT", eBulstat->text());
    put("INVOICECITY", cbCity->currentText());
    put("INVOICEADDRESS", cbAddress->currentText());
    put("INVOICEMOL", cbMol->currentText());
    put("INVOICE_EIK", eDistEik->text());
    put("INVOICE_VAT", eDistVat->text());
    put("INVOICECASHSIZE", eDistCash->text());
    put("INVOICECREATOR", cbCreator->currentText());
    put("INVOICERECIEVER", cbReceiver->currentText());
    if (dtSellDate->date() != kNoDate) put("INVOICESELLDATE", FormatDate(dtSellDate->date()));
    // Validate requires the authorisation's number and date together, so a filled number
    // guarantees a real date here and the blank date is not printed.
    put("INVOICE_LADATA", eLaNumber->text().trimmed().isEmpty() ? QString()
                                                                : eLaNumber->text() + QStringLiteral("/") + FormatDate(dtLaDate->date()));
    put("INVOICELKNO", eLkNo->text());
    put("INVOICEMVR", cbMvr->currentText());
    put("INVOICECRDPUB", dtPublished->date() == kNoDate ? QString() : FormatDate(dtPublished->date()));
    put("INVOICESECOND_VAT", eRate->text());
    put("INVOICE_NCVAT", chkNonCharge->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    put("INVOICE_RQVAT", chkRequested->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    put("INVOICE_RQDETAIL", chkRequested->isChecked() ? eRvDetails->text() : QString());
    put("INVOICE_NEWVEHICLE", chkNewVehicle->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    put("INVOICE_NVDETAIL", chkNewVehicle->isChecked() ? eNvDetails->text() : QString());
    // The words and the three amounts below come from the same s, so the printed total agrees in
    // both forms. This and the printing stay below the currency object, which is set by the
    // invoice's date and lives to the end of the function.
    put("INVOICESPCASH", MoneyInWords(s.total));
    put("INVOICESUM", QString::asprintf("%.2f", s.base));
    put("INVOICEVAT", QString::asprintf("%.2f", s.vat));
    put("INVOICEGRTOT", QString::asprintf("%.2f", s.total));
    if (rbBank->isChecked()) {
        put("INVOICEIN_CASH", QStringLiteral("2"));
        put("INVOICEBANK", eBank->text());
        put("INVOICEBCODE", eCode->text());
        put("INVOICEBACCOUNT", cbAccount->currentData().toList().value(0));
    } else {
        put("INVOICEIN_CASH", QStringLiteral("1"));
    }
    put("PSONLYCOPY", chkCopy->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    TdmRep* rep = TdmRep::instance();
    // Without a report instance nothing is printed and the result is false.
    return rep && rep->PrintDocument(QStringLiteral("invoice2007"), m_workingId);
}

// Fills the client list on first use and returns at once afterwards, until fillLists clears the
// flag for the next invoice. Text already in the box is kept across the refill.
void TfrmInvoice::loadClients()
{
    if (m_clientsLoaded) return;
    // Set before the box is touched, so further events arriving at it during the load don't start
    // a second one.
    m_clientsLoaded = true;
    const QString typed = cbClient->currentText();
    const QSignalBlocker block(cbClient);
    cbClient->clear();
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral(
             "select ID, trim(coalesce(FIRST_NAME, ' ') || ' ' || coalesce(MIDDLE_NAME, ' ') || ' ' || coalesce(LAST_NAME, ' ')) as NAME, "
             "EGN, CITY, ADDRESS from CLIENTS order by 2")))
        cbClient->addItem(r.value(1).toString().simplified(), r);
    // Adding the first item to an empty box selects it and shows its name. Clearing the selection
    // and restoring the typed text prevents a client nobody chose from appearing in the box.
    cbClient->setCurrentIndex(-1);
    cbClient->setCurrentText(typed);
}

// Loads the clients at the first focus, click or key on the box. The load finishes before the
// event goes on to the base class and the box, so a list opened by that same click is already
// filled.
bool TfrmInvoice::eventFilter(QObject* o, QEvent* e)
{
    if (o == cbClient && !m_clientsLoaded
        && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress))
        loadClients();
    return TfrmBaseDBEditForm::eventFilter(o, e);
}

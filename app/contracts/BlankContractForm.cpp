#include "contracts/BlankContractForm.h"

#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "BaseMainForm.h"
#include "money/ChargeRules.h"
#include "contracts/EditContractForm.h"
#include "grid/ListForm.h"
#include "data/TariffData.h"
#include "documents/dmRep.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QCompleter>
#include <QMenu>
#include <QTextCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

// Empty until InstallBlankContractAction's handler or other code sets it. The result is a client
// id; a negative one means that nobody was picked.
std::function<int()> TfrmBlankContract::PickClient;

namespace {

// Accepts a comma or a dot as the decimal sign, so "12,5" reads as 12.5. Blank or unreadable text
// gives no value, which keeps "not typed" apart from a typed 0.
std::optional<double> number(const QLineEdit* e)
{
    double v = 0;
    QString t = e->text().trimmed();
    t.replace(u',', u'.');
    if (t.isEmpty() || !ParseNumber(t, &v)) return std::nullopt;
    return v;
}

// Blank text fails the conversion and gives no value; "0" gives 0.
std::optional<int> whole(const QLineEdit* e)
{
    bool ok = false;
    const int n = e->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The parent owns the edit. A width of 0 leaves the size to the layout. The length limit also cuts
// text set by code, not just typed text.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    if (width) e->setFixedWidth(width);
    return e;
}

// The 12 characters are 9 digits, a decimal sign and 2 decimals. The pattern has no minus, so a
// negative amount can't be typed. It checks typing only: setText goes past it.
QLineEdit* amountEdit(QWidget* parent, const char* name)
{
    auto* e = lineEdit(parent, name, 12, 90);
    e->setAlignment(Qt::AlignRight);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.,][0-9]{0,2})?")), e));
    return e;
}

}  // namespace

TfrmBlankContract::TfrmBlankContract(Tdm* dm, QWidget* parent) : TfrmBaseForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmBlankContract"));
    setWindowTitle(QStringLiteral("Заложен билет [бланка]"));
    QDateTime now = QDateTime::currentDateTime();
    m_time = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    auto* root = new QVBoxLayout(this);

    auto* gbClient = new QGroupBox(QStringLiteral(" Информация за ЗАЛОГОДАТЕЛ "), this);
    auto* gc = new QGridLayout(gbClient);
    eName = lineEdit(gbClient, "eName", 60);
    eEgn = lineEdit(gbClient, "eEgn", 15, 120);
    eCity = lineEdit(gbClient, "eCity", 20, 160);
    eAddress = lineEdit(gbClient, "eAddress", 80);
    ePhone = lineEdit(gbClient, "ePhone", 20, 120);
    btnPickClient = new QPushButton(QStringLiteral("..."), gbClient);
    btnPickClient->setObjectName(QStringLiteral("btnPickClient"));
    btnPickClient->setToolTip(QStringLiteral("Избор на клиент от картотека"));
    btnPickClient->setAutoDefault(false);
    gc->addWidget(new QLabel(QStringLiteral("Име:"), gbClient), 0, 0);
    gc->addWidget(eName, 0, 1, 1, 3);
    gc->addWidget(btnPickClient, 0, 4);
    gc->addWidget(new QLabel(QStringLiteral("ЕГН:"), gbClient), 1, 0);
    gc->addWidget(eEgn, 1, 1);
    gc->addWidget(new QLabel(QStringLiteral("Град/село:"), gbClient), 1, 2);
    btnCities = new QToolButton(gbClient);
    btnCities->setObjectName(QStringLiteral("btnCities"));
    btnCities->setText(QStringLiteral("..."));
    btnCities->setToolTip(QStringLiteral("Картотека \"Населени места\""));
    {
        auto* cityRow = new QHBoxLayout;
        cityRow->setContentsMargins(0, 0, 0, 0);
        cityRow->addWidget(eCity);
        cityRow->addWidget(btnCities);
        cityRow->addStretch();
        gc->addLayout(cityRow, 1, 3);
    }
    gc->addWidget(new QLabel(QStringLiteral("Адрес:"), gbClient), 2, 0);
    gc->addWidget(eAddress, 2, 1, 1, 3);
    gc->addWidget(new QLabel(QStringLiteral("Телефон:"), gbClient), 3, 0);
    gc->addWidget(ePhone, 3, 1);
    auto* gbCard = new QGroupBox(QStringLiteral(" Лична карта "), gbClient);
    auto* hc = new QHBoxLayout(gbCard);
    ePassNo = lineEdit(gbCard, "ePassNo", 15, 110);
    ePassIssuer = lineEdit(gbCard, "ePassIssuer", 20, 110);
    ePassCity = lineEdit(gbCard, "ePassCity", 20, 120);
    ePassDate = lineEdit(gbCard, "ePassDate", 10, 90);
    ePassDate->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    btnPassCities = new QToolButton(gbCard);
    btnPassCities->setObjectName(QStringLiteral("btnPassCities"));
    btnPassCities->setText(QStringLiteral("..."));
    btnPassCities->setToolTip(QStringLiteral("Картотека \"Населени места\""));
    for (auto [text, w] : {std::pair{"№", (QWidget*)ePassNo}, {"Издадена от", ePassIssuer}, {"Град", ePassCity},
                           {"Издадена на", ePassDate}}) {
        hc->addWidget(new QLabel(QString::fromUtf8(text), gbCard));
        hc->addWidget(w);
        if (w == ePassCity) hc->addWidget(btnPassCities);
    }
    hc->addStretch();
    gc->addWidget(gbCard, 4, 0, 1, 5);
    gc->setColumnStretch(3, 1);
    root->addWidget(gbClient);

    auto* gbSubject = new QGroupBox(QStringLiteral(" Предмет на Сделката "), this);
    auto* gs = new QGridLayout(gbSubject);
    mDescription = new QPlainTextEdit(gbSubject);
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setMaximumHeight(90);
    gs->addWidget(new QLabel(QStringLiteral("Описание:"), gbSubject), 0, 0, Qt::AlignTop);
    {
        auto* subjectTop = new QVBoxLayout;
        auto* kindRow = new QHBoxLayout;
        cbItemType = new QComboBox(gbSubject);
        cbItemType->setObjectName(QStringLiteral("cbItemType"));
        for (const auto& [code, text] : ItemTypeCaptions())
            if (code != 0) cbItemType->addItem(text, code);
        cbItemType->setCurrentIndex(cbItemType->findData(3));   // "Друго", as the blank always opens
        lblContractNo = new QLabel(gbSubject);
        lblContractNo->setObjectName(QStringLiteral("lblContractNo"));
        lblContractNo->setToolTip(QStringLiteral("Номерът, който ще получи следващият договор (не се запазва)"));
        kindRow->addWidget(new QLabel(QStringLiteral("Вид залог:"), gbSubject));
        kindRow->addWidget(cbItemType);
        kindRow->addSpacing(16);
        kindRow->addWidget(new QLabel(QStringLiteral("Договор №:"), gbSubject));
        kindRow->addWidget(lblContractNo);
        kindRow->addStretch();
        subjectTop->addLayout(kindRow);
        subjectTop->addWidget(mDescription);
        // the templates of the entry window, by their four menus
        gbTemplates = new QGroupBox(gbSubject);
        gbTemplates->setObjectName(QStringLiteral("gbTemplates"));
        gbTemplates->setFlat(true);
        auto* th = new QHBoxLayout(gbTemplates);
        th->setContentsMargins(0, 0, 0, 0);
        th->addWidget(new QLabel(QStringLiteral("Шаблони:"), gbTemplates));
        const std::pair<const char*, int> cats[] = {
            {"Ценности", 1}, {"Мобилни Телефони", 2}, {"Аудио / Видео техника", 3}, {"Други", 4}};
        for (const auto& [text, cat] : cats) {
            auto* b = new QToolButton(gbTemplates);
            b->setText(QString::fromUtf8(text));
            b->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(b);
            b->setMenu(menu);
            const int category = cat;
            connect(menu, &QMenu::aboutToShow, this, [this, category, menu] {
                menu->clear();
                const auto rows = m_dm->SelectRows(
                    QStringLiteral("select ID, NAME from GOODS_TEMPLATES where ITEM_CATEGORY = :CAT order by NAME"),
                    {{QStringLiteral("CAT"), category}});
                if (rows.isEmpty()) menu->addAction(QStringLiteral("няма въведени"))->setEnabled(false);
                for (const QVariantList& r : rows) {
                    const int id = r.value(0).toInt();
                    menu->addAction(r.value(1).toString(), this, [this, id] { ApplyTemplate(id); });
                }
            });
            th->addWidget(b);
        }
        th->addStretch();
        subjectTop->addWidget(gbTemplates);
        // technics and vehicle fields, shown for their kind
        pnlTechnics = new QWidget(gbSubject);
        pnlTechnics->setObjectName(QStringLiteral("pnlTechnics"));
        auto* ht = new QHBoxLayout(pnlTechnics);
        ht->setContentsMargins(0, 0, 0, 0);
        cbBrand = new QComboBox(pnlTechnics);
        cbBrand->setObjectName(QStringLiteral("cbBrand"));
        cbBrand->setEditable(true);
        cbBrand->setMinimumWidth(140);
        cbBrand->addItem(QString());
        for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select NAME from BRANDS order by NAME")))
            cbBrand->addItem(r.value(0).toString());
        eModel = lineEdit(pnlTechnics, "eModel", 40, 140);
        eYear = lineEdit(pnlTechnics, "eYear", 10, 60);
        eYear->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), eYear));
        eSerNum = lineEdit(pnlTechnics, "eSerNum", 40, 140);
        for (auto [text, w] : {std::pair{"Марка:", (QWidget*)cbBrand}, {"Модел:", eModel}, {"Година:", eYear}, {"Сер. №:", eSerNum}}) {
            ht->addWidget(new QLabel(QString::fromUtf8(text), pnlTechnics));
            ht->addWidget(w);
        }
        ht->addStretch();
        subjectTop->addWidget(pnlTechnics);
        pnlAuto = new QWidget(gbSubject);
        pnlAuto->setObjectName(QStringLiteral("pnlAuto"));
        auto* ha = new QGridLayout(pnlAuto);
        ha->setContentsMargins(0, 0, 0, 0);
        eRegNo = lineEdit(pnlAuto, "eRegNo", 10, 100);
        eChassis = lineEdit(pnlAuto, "eChassis", 40, 160);
        eMotor = lineEdit(pnlAuto, "eMotor", 40, 160);
        eLoad = lineEdit(pnlAuto, "eLoad", 25, 100);
        eTires = lineEdit(pnlAuto, "eTires", 10, 80);
        eMileage = lineEdit(pnlAuto, "eMileage", 10, 80);
        int col = 0;
        for (auto [text, w] : {std::pair{"Рег. №:", (QWidget*)eRegNo}, {"Рама №:", eChassis}, {"Двигател №:", eMotor},
                               {"Товароносимост:", eLoad}, {"Гуми:", eTires}, {"Пробег:", eMileage}}) {
            ha->addWidget(new QLabel(QString::fromUtf8(text), pnlAuto), col / 6, col % 6);
            ha->addWidget(w, col / 6, col % 6 + 1);
            col += 2;
        }
        ha->setColumnStretch(6, 1);
        subjectTop->addWidget(pnlAuto);
        auto* stateRow = new QHBoxLayout;
        eItemStatus = lineEdit(gbSubject, "eItemStatus", 200);
        cbStorage = new QComboBox(gbSubject);
        cbStorage->setObjectName(QStringLiteral("cbStorage"));
        cbStorage->setEditable(true);
        cbStorage->setMinimumWidth(180);
        cbStorage->addItem(QString());
        cbStorage->addItems(m_dm->ReadMRU(1001));
        stateRow->addWidget(new QLabel(QStringLiteral("Състояние:"), gbSubject));
        stateRow->addWidget(eItemStatus, 1);
        stateRow->addWidget(new QLabel(QStringLiteral("Място на съхранение:"), gbSubject));
        stateRow->addWidget(cbStorage);
        subjectTop->addLayout(stateRow);
        gs->addLayout(subjectTop, 0, 1, 1, 6);
    }
    eLoan = amountEdit(gbSubject, "eLoan");
    eTerm = lineEdit(gbSubject, "eTerm", 4, 60);
    eOwnDays = lineEdit(gbSubject, "eOwnDays", 4, 60);
    for (QLineEdit* e : {eTerm, eOwnDays})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), e));
    lblEnd = new QLabel(gbSubject);
    lblEnd->setObjectName(QStringLiteral("lblEnd"));
    auto* top = new QHBoxLayout;
    for (auto [text, w] : {std::pair{"Сума:", (QWidget*)eLoan}, {"Срок (дни):", eTerm}, {"Падеж:", lblEnd},
                           {"Придобиване след (дни):", eOwnDays}}) {
        top->addWidget(new QLabel(QString::fromUtf8(text), gbSubject));
        top->addWidget(w);
        top->addSpacing(12);
    }
    top->addStretch();
    gs->addLayout(top, 1, 0, 1, 7);
    const char* slotNames[] = {"Лихва", "Такса съхранение", "Такса управление"};
    gs->addWidget(new QLabel(QStringLiteral("Ставка"), gbSubject), 2, 1);
    gs->addWidget(new QLabel(QStringLiteral("Начисляване"), gbSubject), 2, 2);
    gs->addWidget(new QLabel(QStringLiteral("Изчислено"), gbSubject), 2, 3);
    gs->addWidget(new QLabel(QStringLiteral("За печат"), gbSubject), 2, 5);
    for (int k = 0; k < 3; ++k) {
        const int r = 3 + k;
        gs->addWidget(new QLabel(QString::fromUtf8(slotNames[k]) + u':', gbSubject), r, 0);
        eRate[k] = amountEdit(gbSubject, "");
        eRate[k]->setObjectName(QStringLiteral("eRate%1").arg(k + 1));
        cbWay[k] = new QComboBox(gbSubject);
        cbWay[k]->setObjectName(QStringLiteral("cbWay%1").arg(k + 1));
        for (int way = 0; way <= 5; ++way) cbWay[k]->addItem(ChargeTypeBoxText(way), way);
        lblCharge[k] = new QLabel(gbSubject);
        lblCharge[k]->setObjectName(QStringLiteral("lblCharge%1").arg(k + 1));
        lblCharge[k]->setMinimumWidth(80);
        lblCharge[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        btnCopy[k] = new QToolButton(gbSubject);
        btnCopy[k]->setText(QStringLiteral("="));
        btnCopy[k]->setToolTip(QStringLiteral("Изчислената сума за печат"));
        eAmount[k] = amountEdit(gbSubject, "");
        eAmount[k]->setObjectName(QStringLiteral("eAmount%1").arg(k + 1));
        gs->addWidget(eRate[k], r, 1);
        gs->addWidget(cbWay[k], r, 2);
        gs->addWidget(lblCharge[k], r, 3);
        gs->addWidget(btnCopy[k], r, 4);
        gs->addWidget(eAmount[k], r, 5);
        connect(btnCopy[k], &QToolButton::clicked, this, [this, k] {
            double v = 0;
            eAmount[k]->setText(ParseNumber(lblCharge[k]->text(), &v) ? FormatMoney(v) : FormatMoney(0));
            recompute(false);
        });
        connect(eRate[k], &QLineEdit::textEdited, this, [this] { recompute(true); });
        connect(cbWay[k], &QComboBox::activated, this, [this] { recompute(true); });
        connect(eAmount[k], &QLineEdit::textEdited, this, [this] { recompute(false); });
    }
    lblSumAll = new QLabel(gbSubject);
    lblSumAll->setObjectName(QStringLiteral("lblSumAll"));
    lblSumAll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnCopyTotal = new QToolButton(gbSubject);
    btnCopyTotal->setText(QStringLiteral("="));
    eSumTotal = amountEdit(gbSubject, "eSumTotal");
    // slot 4: the overdue fee, charged only after the term (0 for the term itself)
    eRate4 = amountEdit(gbSubject, "eRate4");
    cbWay4 = new QComboBox(gbSubject);
    cbWay4->setObjectName(QStringLiteral("cbWay4"));
    for (int way = 0; way <= 5; ++way) cbWay4->addItem(ChargeTypeBoxText(way), way);
    gs->addWidget(new QLabel(QStringLiteral("Такса просрочие:"), gbSubject), 6, 0);
    gs->addWidget(eRate4, 6, 1);
    gs->addWidget(cbWay4, 6, 2);
    gs->addWidget(new QLabel(QStringLiteral("след падежа"), gbSubject), 6, 3);
    gs->addWidget(new QLabel(QStringLiteral("Търсена Сума:"), gbSubject), 7, 0);
    gs->addWidget(lblSumAll, 7, 3);
    gs->addWidget(btnCopyTotal, 7, 4);
    gs->addWidget(eSumTotal, 7, 5);
    gs->setColumnStretch(6, 1);
    connect(btnCopyTotal, &QToolButton::clicked, this, [this] {
        eSumTotal->setText(lblSumAll->text());
        recompute(false);
    });
    connect(eLoan, &QLineEdit::textEdited, this, [this] { recompute(true); });
    connect(eLoan, &QLineEdit::editingFinished, this, [this] { ProposeRates(); });
    connect(eTerm, &QLineEdit::textEdited, this, [this] { recompute(true); });
    connect(cbItemType, &QComboBox::activated, this, [this] {
        m_changed = true;
        showKind();
    });
    connect(cbWay4, &QComboBox::activated, this, [this] { m_changed = true; });
    connect(btnCities, &QToolButton::clicked, this, [this] {
        TfrmList::Open(this, m_dm->qCities, CitiesListSpec());
        fillTowns();
    });
    connect(btnPassCities, &QToolButton::clicked, this, [this] {
        TfrmList::Open(this, m_dm->qCities, CitiesListSpec());
        fillTowns();
    });
    root->addWidget(gbSubject, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrint = new QPushButton(QStringLiteral("Печат"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnExit = new QPushButton(QStringLiteral("Изход"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnExit);
    root->addLayout(buttons);
    connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnPickClient, &QPushButton::clicked, this, [this] {
        const int id = PickClient ? PickClient() : -1;
        if (id >= 0) FillClient(id);
    });
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(mDescription, &QPlainTextEdit::textChanged, this, [this] { if (!m_updating) m_changed = true; });

    bool ok = false;
    const int days = m_dm->ReadConfig(QStringLiteral("OWN_AFTER_DAYS"), QString()).trimmed().toInt(&ok);
    if (ok) eOwnDays->setText(QString::number(days));
    // proposed, not drawn: the blank stores nothing, so no number is spent
    lblContractNo->setText(QString::number(m_dm->ProposedContractNumber()));
    fillTowns();
    showKind();
    recompute(false);
    resize(900, 700);
}

void TfrmBlankContract::fillTowns()
{
    QStringList towns;
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select NAME from CITIES order by NAME"))) towns << r.value(0).toString();
    for (QLineEdit* e : {eCity, ePassCity}) {
        auto* c = new QCompleter(towns, e);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setFilterMode(Qt::MatchStartsWith);
        e->setCompleter(c);
    }
}

void TfrmBlankContract::showKind()
{
    const int kind = cbItemType->currentData().toInt();
    pnlTechnics->setVisible(kind == 1);
    pnlAuto->setVisible(kind == 2);
}

void TfrmBlankContract::ApplyTemplate(int templateId)
{
    const QVariantList r = m_dm->SelectValues(
        QStringLiteral("select T.ITEM_DESCRIPTION, T.OWN_DAYS, B.NAME from GOODS_TEMPLATES T left join BRANDS B on B.ID = T.BRAND_ID "
                       "where T.ID = :ID"),
        {{QStringLiteral("ID"), templateId}});
    if (r.isEmpty()) return;
    QString text = r.value(0).toString();
    const int p = int(text.indexOf(QStringLiteral("{pos}")));
    if (p >= 0) text.remove(p, 5);
    QTextCursor cur = mDescription->textCursor();
    const int old = cur.selectionStart();
    cur.insertText(text);
    if (p >= 0) cur.setPosition(old + p);
    mDescription->setTextCursor(cur);
    if (!r.value(1).isNull()) eOwnDays->setText(QString::number(r.value(1).toInt()));
    if (!r.value(2).isNull()) cbBrand->setCurrentText(r.value(2).toString());
    m_changed = true;
}

void TfrmBlankContract::ProposeRates()
{
    const auto loan = number(eLoan);
    if (!loan) return;
    const int kind = cbItemType->currentData().toInt();
    bool changed = false;
    // kinds of charge 1-3 into the three slots, 4 (overdue) into the fourth
    for (int k = 0; k < 4; ++k) {
        const TTariff t = LookupTariff(*m_dm, k + 1, kind, *loan);
        if (!t.found()) continue;
        QLineEdit* rate = k < 3 ? eRate[k] : eRate4;
        QComboBox* way = k < 3 ? cbWay[k] : cbWay4;
        const int at = way->findData(t.way);
        if (at < 0) continue;
        rate->setText(FormatNumber(t.value));
        way->setCurrentIndex(at);
        changed = true;
    }
    if (changed) recompute(true);
}

// Overwrites the name, address and identity card fields with the stored client. Values longer than
// a field's limit are cut to it.
void TfrmBlankContract::FillClient(int clientId)
{
    // The values are read by position below, so the order of the columns here must match the
    // indexes 0 to 9.
    const QVariantList r = m_dm->SelectValues(
        QStringLiteral("select FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_ISSUER, PASS_CITY, PASS_DATE "
                       "from CLIENTS where ID = :ID"),
        {{QStringLiteral("ID"), clientId}});
    // An unknown id leaves the fields and m_changed as they were.
    if (r.isEmpty()) return;
    QStringList names;
    for (int i = 0; i < 3; ++i) names << r.value(i).toString();
    eName->setText(names.join(u' '));
    eEgn->setText(r.value(3).toString());
    eCity->setText(r.value(4).toString());
    eAddress->setText(r.value(5).toString());
    ePassNo->setText(r.value(6).toString());
    ePassIssuer->setText(r.value(7).toString());
    ePassCity->setText(r.value(8).toString());
    // A null date becomes an empty field, which prints as dots.
    ePassDate->setText(r.value(9).isNull() ? QString() : FormatDate(r.value(9).toDate()));
    m_changed = true;
}

TBlankContract TfrmBlankContract::Values() const
{
    TBlankContract b;
    b.CLIENT_NAME = eName->text();
    b.CLIENT_EGN = eEgn->text();
    b.CLIENT_CITY = eCity->text();
    b.CLIENT_ADDRESS = eAddress->text();
    b.CLIENT_PHONE = ePhone->text();
    b.CLIENT_PASS_NO = ePassNo->text();
    b.CLIENT_PASS_ISSUER = ePassIssuer->text();
    b.CLIENT_PASS_CITY = ePassCity->text();
    const QDate pass = ParseDate(ePassDate->text().trimmed());
    if (pass.isValid()) b.CLIENT_PASS_DATE = pass;
    b.ITEM_DESCRIPTION = mDescription->toPlainText();
    b.LOAN = number(eLoan);
    b.CONTRACT_TERM = whole(eTerm);
    b.OWN_AFTER_DAYS = whole(eOwnDays);
    b.CONTRACT_TIME = m_time;
    for (int k = 0; k < 3; ++k) {
        b.charges[k].rate = number(eRate[k]);
        b.charges[k].way = cbWay[k]->currentData().toInt();
        b.charges[k].amount = number(eAmount[k]);
    }
    b.penalty.rate = number(eRate4);
    b.penalty.way = cbWay4->currentData().toInt();
    b.penalty.amount = 0.0;
    b.SUM_TOTAL = number(eSumTotal);
    b.ITEM_TYPE = cbItemType->currentData().toInt();
    const bool technics = b.ITEM_TYPE == 1, vehicle = b.ITEM_TYPE == 2;
    if (technics) {
        b.ITEM_BRAND = cbBrand->currentText().trimmed();
        b.ITEM_MODEL = eModel->text();
        b.ITEM_YEAR = eYear->text();
        b.ITEM_SERNUM = eSerNum->text();
    }
    if (vehicle) {
        b.AUTO_REGNO = eRegNo->text();
        b.AUTO_CHASSISNO = eChassis->text();
        b.AUTO_MOTORNO = eMotor->text();
        b.AUTO_LOAD = eLoad->text();
        b.AUTO_TIRES = eTires->text();
        b.AUTO_MILEAGE = eMileage->text();
    }
    b.ITEM_STATUS = eItemStatus->text();
    b.STORAGE_INFO = cbStorage->currentText().trimmed();
    bool ok = false;
    const int no = lblContractNo->text().toInt(&ok);
    if (ok) b.CONTRACT_NO = no;
    return b;
}

// Refreshes the computed labels and the copy buttons; fillEmpty also lets it write to the fields
// for print. With loan 1000, term 30, rate 5, way 0 and no minimum the label shows 50.00: an empty
// amount takes it, while a typed 40 stays and makes the total 1040.00.
void TfrmBlankContract::recompute(bool fillEmpty)
{
    if (m_updating) return;
    m_updating = true;
    // A snapshot taken before any field is filled; the total below is added up from it, not from
    // the fields.
    TBlankContract b = Values();
    const TMinInterestSettings& mins = m_dm->Business.minInterest;
    for (int k = 0; k < 3; ++k) {
        const auto charge = BlankSlotCharge(b, k, mins);
        lblCharge[k]->setText(charge ? FormatMoney(*charge) : QString());
        // an amount typed or copied stays; an empty one takes the computed charge
        if (fillEmpty && charge && eAmount[k]->text().trimmed().isEmpty()) {
            // Field and snapshot must change together, or the total would miss the charge just
            // filled in.
            eAmount[k]->setText(FormatMoney(*charge));
            b.charges[k].amount = *charge;
        }
        // Copying is offered only when there is a charge and the field shows something else.
        btnCopy[k]->setEnabled(charge && eAmount[k]->text().trimmed() != FormatMoney(*charge));
    }
    const auto total = BlankTotal(b);
    lblSumAll->setText(total ? FormatMoney(*total) : QString());
    // Unlike the slot amounts, the total replaces whatever the field holds, even a typed sum.
    // Edits of an amount arrive with fillEmpty false and change only the label and the button.
    if (fillEmpty && total) eSumTotal->setText(FormatMoney(*total));
    btnCopyTotal->setEnabled(total && eSumTotal->text().trimmed() != FormatMoney(*total));
    const auto end = BlankEnd(b);
    lblEnd->setText(end ? FormatDate(*end) : QString());
    m_updating = false;
}

// Returns true only when the report says it printed. The description is the one field that must be
// filled; the others may stay empty.
bool TfrmBlankContract::Print()
{
    if (mDescription->toPlainText().trimmed().isEmpty()) {
        mDescription->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(QStringLiteral("Полето \"Описание\" трябва да бъде попълнено!"), mtError, mbOK);
        return false;
    }
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    // Builds the board from the current fields. The parameters must be in place before
    // PrintContract runs, as it is given none of these values directly.
    for (const auto& [name, value] : BlankBoard(Values(), m_dm->Business.minInterest)) PutCallParam(name, value);
    const bool printed = rep->PrintContract(true);
    // Set on success and never cleared, so a later failed print doesn't bring the closing question
    // back.
    if (printed) m_printed = true;
    return printed;
}

// Asks only when something was changed and nothing has been printed. Any answer but yes refuses
// the close before the base form is asked.
bool TfrmBlankContract::CloseQuery(int result)
{
    if (m_changed && !m_printed
        && ShowMessageBox(QStringLiteral("Отказвате ли се от направените промени?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    return TfrmBaseForm::CloseQuery(result);
}

void TfrmBlankContract::Execute(Tdm* dm, int clientId, QWidget* parent)
{
    TfrmBlankContract w(dm, parent);
    if (clientId > 0) w.FillClient(clientId);
    // FillClient marks the form as changed; clearing the flag here lets a prefilled but untouched
    // form close without a question.
    w.m_changed = false;
    w.exec();
}

// The handler keeps both pointers, so the main form and dm must live as long as it can be
// triggered.
void InstallBlankContractAction(TBaseMainForm* mainForm, Tdm* dm)
{
    mainForm->SetHandler(QStringLiteral("actnBlank"), [mainForm, dm] {
        // the clients windows put the client first ("Нова Бланка")
        const int clientId = TakeCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), -1).toInt();
        // Sets the default picker only when there is none, so one that was set earlier stays in
        // use.
        if (!TfrmBlankContract::PickClient) TfrmBlankContract::PickClient = TfrmEditContract::DefaultPickClient;
        TfrmBlankContract::Execute(dm, clientId, mainForm);
    });
}

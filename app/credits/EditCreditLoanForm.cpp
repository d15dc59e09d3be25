#include "EditCreditLoanForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "money/CreditFigures.h"
#include "data/DM.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int kLoanCounter = 109;

// A box for computed figures: it takes no focus, so Tab passes over it, and its background is that
// of the window to show that it can't be edited.
QLineEdit* readOnly()
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    e->setFixedWidth(110);
    return e;
}

// Null stands for "nothing usable entered", which Validate() can tell from a real 0 in the rate.
// "12,5" is parsed as "12.5".
QVariant number(const QString& text)
{
    QString s = text.trimmed();
    s.replace(u',', u'.');
    double x = 0;
    return !s.isEmpty() && ParseNumber(s, &x) ? QVariant(x) : QVariant();
}
} // namespace

TfrmEditCreditLoan::TfrmEditCreditLoan(Tdm* dm, TDataSet* loans, int creditId, QWidget* parent)
    : TfrmBaseDBEditForm(parent), m_creditId(creditId)
{
    setObjectName(QStringLiteral("frmEditCreditLoan"));
    setWindowTitle(QStringLiteral("Даден заем [добавяне]"));
    auto* g = new QGridLayout(Content());
    int row = 0;
    auto line = [&](const QString& caption, QWidget* w, const QString& unit) {
        g->addWidget(new QLabel(caption), row, 0);
        g->addWidget(w, row, 1);
        if (!unit.isEmpty()) g->addWidget(new QLabel(unit), row, 2);
        ++row;
    };
    eLoanDate = new QDateEdit;
    eLoanDate->setObjectName(QStringLiteral("eLoanDate"));
    SetupDateBox(eLoanDate);
    eAmount = new QLineEdit;
    eAmount->setObjectName(QStringLiteral("eAmount"));
    auto* money = new QDoubleValidator(0, 1e9, 2, eAmount);
    money->setNotation(QDoubleValidator::StandardNotation);
    money->setLocale(QLocale::c());
    eAmount->setValidator(money);
    eTerm = new QLineEdit;
    eTerm->setObjectName(QStringLiteral("eTerm"));
    eTerm->setValidator(new QIntValidator(1, 9999, eTerm));
    eInterest = new QLineEdit;
    eInterest->setObjectName(QStringLiteral("eInterest"));
    auto* rate = new QDoubleValidator(0, 1e6, 4, eInterest);
    rate->setNotation(QDoubleValidator::StandardNotation);
    rate->setLocale(QLocale::c());
    eInterest->setValidator(rate);
    cbInterestType = new QComboBox;
    cbInterestType->setObjectName(QStringLiteral("cbInterestType"));
    for (int w = 0; w <= 4; ++w) cbInterestType->addItem(CreditInterestTypeText(w), w);
    for (QLineEdit* e : {eAmount, eTerm, eInterest}) {
        e->setFixedWidth(110);
        e->setAlignment(Qt::AlignRight);
    }
    eEndDisplay = readOnly();
    eEndDisplay->setObjectName(QStringLiteral("eEndDisplay"));
    eActualTerm = readOnly();
    eInterestSum = readOnly();
    eInterestSum->setObjectName(QStringLiteral("eInterestSum"));
    eOwnSalePrice = readOnly();
    eOwnSalePrice->setObjectName(QStringLiteral("eOwnSalePrice"));
    line(QStringLiteral("Дата"), eLoanDate, QString());
    line(QStringLiteral("Сума"), eAmount, CurrencySymbol() + u'.');
    line(QStringLiteral("Период"), eTerm, QStringLiteral("дни"));
    line(QStringLiteral("Лихва"), eInterest, QStringLiteral("%"));
    line(QStringLiteral("Тип лихва"), cbInterestType, QString());
    line(QStringLiteral("Срок до дата"), eEndDisplay, QString());
    line(QStringLiteral("Изминали"), eActualTerm, QStringLiteral("дни"));
    line(QStringLiteral("Лихва бруто"), eInterestSum, CurrencySymbol() + u'.');
    line(QStringLiteral("Търсена сума"), eOwnSalePrice, CurrencySymbol() + u'.');
    g->setColumnStretch(3, 1);

    loans->append();
    if (loans->field(QStringLiteral("LOAN_DATE")).isNull()) loans->setField(QStringLiteral("LOAN_DATE"), QDate::currentDate());
    if (loans->field(QStringLiteral("INTEREST")).isNull()) {
        double rateValue = 20;
        ParseNumber(dm->ReadConfig(QStringLiteral("LIHVA"), QStringLiteral("20")).trimmed(), &rateValue);
        loans->setField(QStringLiteral("INTEREST"), rateValue);
    }
    if (loans->field(QStringLiteral("INTEREST_TYPE")).isNull())
        loans->setField(QStringLiteral("INTEREST_TYPE"), dm->ReadConfig(QStringLiteral("LIHVA_TYPE"), QStringLiteral("1")).trimmed().toInt());
    if (loans->field(QStringLiteral("ID")).isNull()) loans->setField(QStringLiteral("ID"), dm->NextCounterValue(kLoanCounter));
    SetDataSet(loans);
    BindField(eLoanDate, QStringLiteral("LOAN_DATE"), QStringLiteral("Дата"));
    BindField(cbInterestType, QStringLiteral("INTEREST_TYPE"), QStringLiteral("Тип лихва"));
    BindField(nullptr, QStringLiteral("LOAN_AMOUNT"), QStringLiteral("Сума"));
    BindField(nullptr, QStringLiteral("LOAN_TERM"), QStringLiteral("Период"));
    BindField(nullptr, QStringLiteral("INTEREST"), QStringLiteral("Лихва"));
    eInterest->setText(FormatNumber(loans->field(QStringLiteral("INTEREST")).toDouble()));
    connect(eAmount, &QLineEdit::textEdited, this, [this](const QString& t) {
        DataSet()->setField(QStringLiteral("LOAN_AMOUNT"), number(t));
        UpdateFigures();
    });
    connect(eTerm, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int n = t.trimmed().toInt(&ok);
        DataSet()->setField(QStringLiteral("LOAN_TERM"), ok ? QVariant(n) : QVariant());
        UpdateFigures();
    });
    connect(eInterest, &QLineEdit::textEdited, this, [this](const QString& t) {
        DataSet()->setField(QStringLiteral("INTEREST"), number(t));
        UpdateFigures();
    });
    connect(cbInterestType, &QComboBox::activated, this, [this] { UpdateFigures(); });
    connect(eLoanDate, &QDateEdit::dateChanged, this, [this] { UpdateFigures(); });
    UpdateFigures();
    resize(360, 330);
}

// Reads the row, not the widgets, so a handler must store its value before calling this. Null
// fields come out as 0 or an invalid date, and the figures are computed even for a half-filled
// form.
void TfrmEditCreditLoan::UpdateFigures()
{
    TDataSet* ds = DataSet();
    if (!ds) return;
    TCreditLoanRow l;
    l.date = ds->field(QStringLiteral("LOAN_DATE")).toDate();
    l.amount = ds->field(QStringLiteral("LOAN_AMOUNT")).toDouble();
    l.term = ds->field(QStringLiteral("LOAN_TERM")).toInt();
    l.rate = ds->field(QStringLiteral("INTEREST")).toDouble();
    l.way = ds->field(QStringLiteral("INTEREST_TYPE")).toInt();
    const TCreditLoanColumns c = CreditLoanColumns(l, QDate::currentDate());
    eEndDisplay->setText(c.endDisplay.isValid() ? FormatDate(c.endDisplay) : QString());
    // An elapsed term without a value leaves the box blank, which differs from a term of 0 days.
    eActualTerm->setText(c.actualTerm ? QString::number(*c.actualTerm) : QString());
    eInterestSum->setText(QString::asprintf("%.2f", c.interest));
    eOwnSalePrice->setText(QString::asprintf("%.2f", c.ownSalePrice));
}

// Stops at the first failed check, puts the focus on its field and returns false. The row's
// closing fields are set only after every check has passed.
bool TfrmEditCreditLoan::Validate()
{
    TDataSet* ds = DataSet();
    // Always returns false, so a check can warn and leave in one statement.
    auto refuse = [](QWidget* w, const char* text) {
        w->setFocus();
        ShowMessageBox(QString::fromUtf8(text), mtWarning, mbOK);
        return false;
    };
    // A null term or amount converts to 0, so "<= 0" covers both the empty box and a zero.
    if (ds->field(QStringLiteral("LOAN_TERM")).toInt() <= 0) return refuse(eTerm, "Моля, попълнете период!");
    if (ds->field(QStringLiteral("LOAN_AMOUNT")).toDouble() <= 0) return refuse(eAmount, "Моля, въведете сума!");
    if (cbInterestType->currentIndex() < 0 || ds->field(QStringLiteral("INTEREST_TYPE")).isNull())
        return refuse(cbInterestType, "Моля, изберете тип лихва!");
    // Only a missing rate is refused; a rate of 0 passes.
    if (ds->field(QStringLiteral("INTEREST")).isNull()) return refuse(eInterest, "Моля, въведете лихва!");
    if (!ds->field(QStringLiteral("LOAN_DATE")).toDate().isValid()) return refuse(eLoanDate, "Моля, попълнете дата!");
    // A new loan starts open, with its whole amount outstanding and no interest recorded: for 500
    // lent, LOAN_ACTIVE_AMOUNT is 500 and TOTAL_INTEREST is 0. Copying the amount here, and not
    // while it is typed, picks up its final value.
    ds->setField(QStringLiteral("CREDIT_ID"), m_creditId);
    ds->setField(QStringLiteral("LOAN_STATUS"), LOAN_OPEN);
    ds->setField(QStringLiteral("LOAN_ACTIVE_AMOUNT"), ds->field(QStringLiteral("LOAN_AMOUNT")));
    ds->setField(QStringLiteral("TOTAL_INTEREST"), 0.0);
    return true;
}

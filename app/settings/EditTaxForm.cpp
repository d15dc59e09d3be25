#include "settings/EditTaxForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "db/DataSet.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace {

// Two decimals as everywhere, but a finer rate keeps all its digits.
QString numberText(const QVariant& v)
{
    if (v.isNull()) return QString();
    const double x = v.toDouble();
    // 2.5 equals its own rounding to two places and goes to FormatMoney; 0.125 does not, so it
    // goes to FormatNumber.
    return roundx(2, x) == x ? FormatMoney(x) : FormatNumber(x);
}

// Takes a comma or a point as the decimal separator, so "0,5" and "0.5" give the same value; false
// when the text is no number.
bool parseAmount(const QString& text, double* out)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    return ParseNumber(t, out);
}

}  // namespace

TfrmEditTax::TfrmEditTax(TDataSet* ds, int taxType, QWidget* parent) : TfrmBaseDBEditForm(parent)
{
    setObjectName(QStringLiteral("frmEditTax"));
    setWindowTitle(QStringLiteral("Редакция на лихва/такса"));
    // Settled before the boxes are built, because the list of ways below depends on it. Without a
    // dataset a 0 stays 0.
    m_taxType = taxType != 0 || !ds ? taxType : ds->field(QStringLiteral("TAX_TYPE")).toInt();

    auto* form = new QFormLayout(Content());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const auto numberEdit = [this](const QString& name) {
        auto* e = new QLineEdit(Content());
        e->setObjectName(name);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
        // Up to twelve digits and four decimals: "1234,5678" can be typed, a fifth decimal cannot.
        // An empty text and a lone separator match as well, which is why checkNumber parses the
        // text again.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,12}([.,][0-9]{0,4})?")), e));
        return e;
    };
    eFromRange = numberEdit(QStringLiteral("eFromRange"));
    eFromRange->setToolTip(QStringLiteral("Главница"));
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(eFromRange);
    fromRow->addWidget(new QLabel(CurrencySymbol() + u'.', Content()));
    fromRow->addStretch();
    form->addRow(QStringLiteral("Сума от"), fromRow);

    eTaxValue = numberEdit(QStringLiteral("eTaxValue"));
    lblUnit = new QLabel(QStringLiteral("%"), Content());
    lblUnit->setObjectName(QStringLiteral("lblUnit"));
    lblUnit->setMinimumWidth(20);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(eTaxValue);
    valueRow->addWidget(lblUnit);
    valueRow->addStretch();
    form->addRow(QStringLiteral("Размер"), valueRow);

    cbPeriodType = new QComboBox(Content());
    cbPeriodType->setObjectName(QStringLiteral("cbPeriodType"));
    for (const auto& [way, text] : TaxPeriodChoices(m_taxType)) cbPeriodType->addItem(text, way);
    cbPeriodType->setMinimumWidth(210);
    form->addRow(QStringLiteral("Тип"), cbPeriodType);

    cbItemType = new QComboBox(Content());
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    for (const auto& [kind, text] : ItemTypeCaptions()) cbItemType->addItem(text, kind);
    form->addRow(QStringLiteral("Вид залог"), cbItemType);

    SetDataSet(ds);
    bindNumber(eFromRange, QStringLiteral("FROM_RANGE"), QStringLiteral("Сума от"));
    bindNumber(eTaxValue, QStringLiteral("TAX_VALUE"), QStringLiteral("Размер"));
    BindField(cbPeriodType, QStringLiteral("TAX_PERIOD_TYPE"), QStringLiteral("Тип"));
    BindField(cbItemType, QStringLiteral("ITEM_TYPE"), QStringLiteral("Вид залог"));
    // Connected only after the box is filled, so the first unit is set by the direct call that
    // follows.
    connect(cbPeriodType, &QComboBox::currentIndexChanged, this, [this] { updateUnit(); });
    updateUnit();
    resize(340, 170);
}

void TfrmEditTax::bindNumber(QLineEdit* edit, const QString& field, const QString& label)
{
    // The label only: the text is shown and parsed here, so a half-typed number
    // never reaches the record as text.
    BindField(nullptr, field, label);
    // textEdited comes from typing only, not from setText, so filling the boxes in showEvent does
    // not write the formatted text back over the stored value.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        TDataSet* ds = DataSet();
        if (!ds || !ds->isOpen()) return;
        double v = 0;
        // "12,5" stores 12.5; an emptied or unreadable text stores null, so the record does not
        // keep the previous number behind a text that no longer shows it.
        ds->setField(field, parseAmount(text, &v) ? QVariant(v) : QVariant());
    });
}

void TfrmEditTax::updateUnit()
{
    lblUnit->setText(ValueTypeText(cbPeriodType->currentData().toInt()));
}

void TfrmEditTax::showEvent(QShowEvent* e)
{
    TDataSet* ds = DataSet();
    // A spontaneous event, such as the system restoring a minimised window, is passed over so that
    // text being typed is not replaced.
    if (!e->spontaneous() && ds && ds->isOpen()
        && (ds->state() == TDataSet::State::Edit || ds->state() == TDataSet::State::Insert)) {
        // The minimum kinds offer no monthly way: their default is the percentage of the principal.
        if (ds->field(QStringLiteral("TAX_PERIOD_TYPE")).isNull())
            ds->setField(QStringLiteral("TAX_PERIOD_TYPE"), IsMinimumTaxType(m_taxType) ? 0 : 1);
        if (ds->field(QStringLiteral("ITEM_TYPE")).isNull()) ds->setField(QStringLiteral("ITEM_TYPE"), 0);
        eFromRange->setText(numberText(ds->field(QStringLiteral("FROM_RANGE"))));
        eTaxValue->setText(numberText(ds->field(QStringLiteral("TAX_VALUE"))));
    }
    TfrmBaseDBEditForm::showEvent(e);
    // Repeated after the defaults and the base class's handling, so the unit fits the way the box
    // finally shows.
    updateUnit();
}

// Tells a missing number from a bad one. An empty text is left to RequireField; a text that does
// not parse has put null in the record and would otherwise be reported as missing, so it gets its
// own message.
bool TfrmEditTax::checkNumber(QLineEdit* edit, const QString& field)
{
    double v = 0;
    const QString text = edit->text().trimmed();
    // the range is a loan amount: one the documents could not print is no valid bound
    if (text.isEmpty() || (parseAmount(text, &v) && (field != QLatin1String("FROM_RANGE") || AmountFits(v))))
        return RequireField(field, QString(), edit);
    // Reached only with a text that does not parse or with a range that AmountFits refuses; the
    // size of the charge is not held to that limit.
    edit->setFocus(Qt::OtherFocusReason);
    ShowMessageBox(QStringLiteral("Полето \"") + FieldLabel(field) + QStringLiteral("\" съдържа невалидна стойност!"),
                   mtError, mbOK);
    return false;
}

bool TfrmEditTax::Validate()
{
    // The checks run in the order of the rows on the form and stop at the first failure, so one
    // message appears at a time.
    return checkNumber(eFromRange, QStringLiteral("FROM_RANGE")) && checkNumber(eTaxValue, QStringLiteral("TAX_VALUE"))
           && RequireField(QStringLiteral("TAX_PERIOD_TYPE"), QString(), cbPeriodType)
           && RequireField(QStringLiteral("ITEM_TYPE"), QString(), cbItemType);
}

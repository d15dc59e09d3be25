#include "cash/EditCashForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "data/CashBook.h"
#include "data/TillCheck.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>

TfrmEditCash::TfrmEditCash(Tdm* dm, TDataSet* ds, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditCash"));
    setWindowTitle(QStringLiteral("Внасяне в касата"));
    m_form = new QFormLayout(Content());
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    eDay = new QDateEdit(Content());
    eDay->setObjectName(QStringLiteral("eDay"));
    SetupDateBox(eDay);
    // the date of a movement is the day it happens unless the shop frees it
    eDay->setEnabled(dm->ReadConfig(QStringLiteral("DATE_CASH_FXD"), QString()) == QLatin1String("0"));
    m_form->addRow(QStringLiteral("Дата"), eDay);

    eOperation = new QLineEdit(Content());
    eOperation->setObjectName(QStringLiteral("eOperation"));
    eOperation->setReadOnly(true);
    eOperation->setFocusPolicy(Qt::NoFocus);
    m_form->addRow(QStringLiteral("Операция"), eOperation);

    eAmount = new QLineEdit(Content());
    eAmount->setObjectName(QStringLiteral("eAmount"));
    eAmount->setAlignment(Qt::AlignRight);
    eAmount->setMaximumWidth(140);
    eAmount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}([.,][0-9]{0,2})?")), eAmount));
    m_form->addRow(QStringLiteral("Сума"), eAmount);
    // the amount is kept in the currency of its day: a day before the change
    // to euro says it is leva
    connect(eDay, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (auto* label = qobject_cast<QLabel*>(m_form->labelForField(eAmount)))
            label->setText(IsLevaDayOfEuroShop(d) ? QStringLiteral("Сума (%1)").arg(CurrencySymbolOf(CURRENCY_LEVA))
                                                  : QStringLiteral("Сума"));
    });

    eNotes = new QPlainTextEdit(Content());
    eNotes->setObjectName(QStringLiteral("eNotes"));
    eNotes->setTabChangesFocus(true);
    eNotes->setFixedHeight(70);
    m_form->addRow(QStringLiteral("Бележки"), eNotes);

    SetDataSet(ds);
    if (ds && ds->state() == TDataSet::State::Edit) m_previousDay = ds->oldField(QStringLiteral("THE_DAY")).toDate();
    BindField(eDay, QStringLiteral("THE_DAY"), QStringLiteral("Дата"));
    // the amount is parsed here: a half-typed number never reaches the record
    BindField(nullptr, QStringLiteral("AMOUNT"), QStringLiteral("Сума"));
    BindField(eNotes, QStringLiteral("NOTES"), QStringLiteral("Бележки"));
    connect(eAmount, &QLineEdit::textEdited, this, [this](const QString& text) {
        TDataSet* d = DataSet();
        if (!d || !d->isOpen()) return;
        double v = 0;
        d->setField(QStringLiteral("AMOUNT"), CashBook::ParseAmount(text, &v) ? QVariant(v) : QVariant());
    });
    resize(360, 210);
}

void TfrmEditCash::showEvent(QShowEvent* e)
{
    TDataSet* ds = DataSet();
    if (!e->spontaneous() && ds && ds->isOpen()) {
        eOperation->setText(CashBook::OperationText(ds->field(QStringLiteral("OPCODE")),
                                                    ds->field(QStringLiteral("IS_EXPENSE"))));
        // A new movement has no amount yet and shows an empty box rather than a zero.
        const QVariant amount = ds->field(QStringLiteral("AMOUNT"));
        eAmount->setText(amount.isNull() ? QString() : FormatMoney(amount.toDouble()));
    }
    TfrmBaseDBEditForm::showEvent(e);
    if (!e->spontaneous()) eAmount->setFocus();
}

// Kept apart from Validate so that a derived form's checks also run before the question about
// overwriting a hand-counted balance.
bool TfrmEditCash::ValidateFields()
{
    TDataSet* ds = DataSet();
    // A filled box over a null field is a parse failure and gets its own message; an empty box
    // falls through to RequireField.
    if (!eAmount->text().trimmed().isEmpty() && ds->field(QStringLiteral("AMOUNT")).isNull()) {
        eAmount->setFocus();
        ShowMessageBox(QStringLiteral("Полето \"Сума\" съдържа невалидна стойност!"), mtError, mbOK);
        return false;
    }
    return RequireField(QStringLiteral("AMOUNT"), QString(), eAmount) && RequireField(QStringLiteral("THE_DAY"), QString(), eDay);
}

bool TfrmEditCash::Validate()
{
    if (!ValidateFields()) return false;
    // its amount would change currency without changing its figure
    const QDate day = DataSet()->field(QStringLiteral("THE_DAY")).toDate();
    if (m_previousDay.isValid() && IsLevaDayOfEuroShop(m_previousDay) != IsLevaDayOfEuroShop(day)) {
        eDay->setFocus();
        ShowMessageBox(QStringLiteral("Движението не може да се премести от другата страна на деня на преминаване "
                                      "към евро (%1): сумата му е в %2.")
                           .arg(FormatDate(EuroSince()),
                                CurrencyWordOf(IsLevaDayOfEuroShop(m_previousDay) ? CURRENCY_LEVA : CURRENCY_EURO)),
                       mtError, mbOK);
        return false;
    }
    // every question before the unit of work opens
    if (!IsLevaDayOfEuroShop(day)) {
        // what this row now takes out of the till beyond what it took before
        auto effect = [](const QVariant& opcode, const QVariant& amount) {
            return (opcode.toInt() == CashBook::kWithdrawal ? -1.0 : 1.0) * amount.toDouble();
        };
        double before = 0;
        const QVariant id = DataSet()->field(QStringLiteral("ID"));
        if (!id.isNull()) {
            const QList<QVariantList> old = m_dm->SelectRows(QStringLiteral("select OPCODE, AMOUNT, THE_DAY from CASH where ID = :ID"),
                                                             {{QStringLiteral("ID"), id}});
            if (!old.isEmpty() && !IsLevaDayOfEuroShop(old[0][2].toDate())) before = effect(old[0][0], old[0][1]);
        }
        const double now = effect(DataSet()->field(QStringLiteral("OPCODE")), DataSet()->field(QStringLiteral("AMOUNT")));
        if (!TillCheck::ConfirmPayout(*m_dm, before - now)) return false;
    }
    m_rebuildAfter = CashBook::RebuildAfter(DataSet()->field(QStringLiteral("THE_DAY")).toDate(), m_previousDay,
                                            QDate::currentDate());
    if (!m_rebuildAfter.isValid()) return true;
    const QDate userDay = CashBook::LaterUserStartCash(*m_dm, m_rebuildAfter);
    if (userDay.isValid() && ShowMessageBox(CashBook::OverwriteQuestion(userDay), mtWarning, mbYes | mbNo) != mrYes) {
        m_rebuildAfter = QDate();
        return false;
    }
    return true;
}

void TfrmEditCash::WriteRecord()
{
    // The movement has to be written before the rebuild, which would otherwise compute the
    // balances without it.
    TfrmBaseDBEditForm::WriteRecord();
    if (m_rebuildAfter.isValid()) CashBook::RebuildStartCash(*m_dm, m_rebuildAfter);
}

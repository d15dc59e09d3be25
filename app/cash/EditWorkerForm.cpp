#include "cash/EditWorkerForm.h"

#include "data/DM.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TfrmEditWorker::TfrmEditWorker(Tdm* dm, TDataSet* ds, QWidget* parent)
    : TfrmBaseDBEditForm(parent), m_dm(dm), m_new(ds && ds->state() == TDataSet::State::Insert)
{
    setObjectName(QStringLiteral("frmEditWorker"));
    setWindowTitle(m_new ? QStringLiteral("Оператор [нов]") : QStringLiteral("Оператор [редакция]"));
    auto* form = new QFormLayout(Content());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eName = new QLineEdit(Content());
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMaxLength(40);
    eName->setMinimumWidth(240);
    form->addRow(QStringLiteral("Име"), eName);
    auto passwordBox = [this](const QString& name) {
        auto* e = new QLineEdit(Content());
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    ePass = passwordBox(QStringLiteral("ePass"));
    eRePass = passwordBox(QStringLiteral("eRePass"));
    form->addRow(QStringLiteral("Нова парола"), ePass);
    form->addRow(QStringLiteral("Повторете паролата"), eRePass);
    lblNote = new QLabel(QStringLiteral("Ако се зададе парола тя ще презапише съществуващата!"), Content());
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    form->addRow(lblNote);
    SetDataSet(ds);
    BindField(eName, QStringLiteral("NAME"), QStringLiteral("Име"));
    resize(400, 160);
}

bool TfrmEditWorker::Validate()
{
    if (!RequireField(QStringLiteral("NAME"), QString(), eName)) return false;
    // BeforeSave strips the text in the same way, so the emptiness tested here is that of the text
    // it will transform.
    const QString pass = TBaseDM::StripApostrophes(ePass->text());
    if (m_new && pass.isEmpty()) {
        // an operator without a password could be taken over by anyone at a shift change
        ePass->setFocus();
        // The password is not a bound field, so the base's required-field text is filled in here
        // by hand.
        ShowMessageBox(TfrmBaseDBEditForm::DefaultRequiredFormat().replace(QStringLiteral("%s"), QStringLiteral("Нова парола")),
                       mtError, mbOK);
        return false;
    }
    // Two empty boxes match, which is how an existing operator is saved without a password change.
    if (ePass->text() != eRePass->text()) {
        eRePass->selectAll();
        eRePass->setFocus();
        ShowMessageBox(QStringLiteral("Двете въведени пароли не съвпадат!"), mtError, mbOK);
        return false;
    }
    // the operators identify by name: two of one name could not be told apart
    const QString name = DataSet()->field(QStringLiteral("NAME")).toString();
    const QVariant id = DataSet()->field(QStringLiteral("ID"));
    // Leaving out the row's own ID lets an operator be saved under an unchanged name. A new row
    // may have no ID yet, and in SQL a comparison with null is never true, so -1 is passed to keep
    // the check working.
    if (m_dm->RowExists(QStringLiteral("select 1 from WORKERS where NAME = :N and ID <> :ID"),
                        {{QStringLiteral("N"), name}, {QStringLiteral("ID"), id.isNull() ? -1 : id.toInt()}})) {
        eName->setFocus();
        ShowMessageBox(QStringLiteral("Полето \"Име\" съдържа повтаряща се стойност!"), mtError, mbOK);
        return false;
    }
    return true;
}

bool TfrmEditWorker::BeforeSave()
{
    if (!TfrmBaseDBEditForm::BeforeSave()) return false;
    const QString pass = TBaseDM::StripApostrophes(ePass->text());
    // When nothing was typed NEW_PASS is left untouched, and a null there makes the caller's
    // update keep the stored password.
    if (!pass.isEmpty()) DataSet()->setField(QStringLiteral("NEW_PASS"), m_dm->PasswordTransform(pass));
    return true;
}

#include "BranchesForm.h"

#include "BranchExchange.h"
#include "data/DM.h"
#include "data/ShopDetails.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

std::function<QString()> TfrmBranches::AskKey;

TListSpec BranchesListSpec()
{
    TListSpec s;
    s.caption = QStringLiteral("Обекти");
    s.section = QStringLiteral("branches");
    s.keyField = QStringLiteral("ID");
    TGridColumn code;
    code.field = QStringLiteral("CODE");
    code.title = QStringLiteral("Код");
    code.width = 80;
    TGridColumn name;
    name.field = QStringLiteral("NAME");
    name.title = QStringLiteral("Наименование");
    name.width = 300;
    TGridColumn last;
    last.field = QStringLiteral("LAST_EXPORT_TIME");
    last.title = QStringLiteral("Последен внесен експорт");
    last.width = 170;
    // The update statement below leaves LAST_EXPORT_TIME out, so a value typed here would not be
    // stored.
    last.readOnly = true;
    s.columns = {code, name, last};
    s.sortFields = {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("LAST_EXPORT_TIME")};
    // Paired by position with sortFields. The code sorts by its number, so "9" comes before "10",
    // which as text would be the other way round.
    s.sortExpressions = {QStringLiteral("CODE_INT"), QStringLiteral("NAME"), QStringLiteral("LAST_EXPORT_TIME")};
    s.modifySQL = QStringLiteral("update BRANCHES set CODE = :CODE, CODE_INT = :CODE_INT, NAME = :NAME where ID = :OLD_ID");
    s.deleteSQL = QStringLiteral("delete from BRANCHES where ID = :OLD_ID");
    s.width = 860;
    s.height = 480;
    return s;
}

void PrepareBranchesDataSet(Tdm* dm)
{
    Exchange::EnsureBranchColumns(*dm);
    TDataSet* ds = dm->qBranches;
    ds->setInsertSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (:ID, :CODE, :CODE_INT, :NAME)"));
    ds->beforePost = [dm](TDataSet& d) {
        const QString code = d.field(QStringLiteral("CODE")).toString().trimmed();
        // the import finds the branch by its code as the branch writes it: "07" would never match
        bool ok = false;
        const int n = code.toInt(&ok);
        if (!ok) throw FbError(QStringLiteral("Полето \"Код\" съдържа невалидна стойност!"));
        if (const QString why = ShopDetails::BranchCodeProblem(code); !why.isEmpty())
            throw FbError(QStringLiteral("Полето \"Код\" съдържа невалидна стойност!\n") + why);
        d.setField(QStringLiteral("CODE"), code);
        d.setField(QStringLiteral("CODE_INT"), n);
        if (d.field(QStringLiteral("ID")).isNull()) d.setField(QStringLiteral("ID"), dm->NextCounterValue(106));
    };
    // the columns added for the exchange are read by the list
    dm->ReopenDataSet(ds, QStringLiteral("ID"));
}

// The comma expression prepares the dataset before the base class receives it. It has to use the
// parameter dm, because m_dm is not set until the base is constructed.
TfrmBranches::TfrmBranches(Tdm* dm, QWidget* parent) : TfrmList((PrepareBranchesDataSet(dm), dm->qBranches), BranchesListSpec(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmBranches"));
    actnKey = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Ключ за обмен"), this);
    actnKey->setObjectName(QStringLiteral("actnKey"));
    actnKey->setToolTip(QStringLiteral("Ключът, с който обектът подписва файловете си"));
    connect(actnKey, &QAction::triggered, this, [this] { Guarded([this] { SetKey(); }); });
    btnKey = NewToolButton(actnKey, QStringLiteral("btnKey"));
    RelayoutToolbar();
}

// The null check covers a call made before the constructor has created btnKey; the toolbar then
// has the base's buttons alone.
void TfrmBranches::BuildToolbar()
{
    TfrmList::BuildToolbar();
    if (!btnKey) return;
    ToolbarLayout.Add(btnKey, 3);
    btnKey->show();
}

int TfrmBranches::Open(Tdm* dm, QWidget* parent)
{
    TfrmBranches w(dm, parent);
    // The section must be set before LoadSettings, which reads from it.
    w.SetSettingsSection(QStringLiteral("branches"));
    w.LoadSettings();
    return w.exec();
}

bool TfrmBranches::SetKey()
{
    TDataSet* ds = m_dm->qBranches;
    // A new row gets its ID when it is posted, so a null ID means there is no row yet to hold the
    // key.
    if (!ds->isOpen() || ds->field(QStringLiteral("ID")).isNull()) {
        ShowMessageBox(QStringLiteral("Изберете обект (запишете го първо)."), mtWarning, mbOK);
        return false;
    }
    const int id = ds->field(QStringLiteral("ID")).toInt();
    QString key;
    // An answer from AskKey skips the dialog and its two checks; only the test for an empty key
    // below still applies.
    if (AskKey) {
        key = AskKey();
    } else {
        QDialog dlg(this);
        dlg.setWindowTitle(QStringLiteral("Ключ за обмен"));
        auto* form = new QFormLayout(&dlg);
        form->addRow(new QLabel(QStringLiteral("Обект %1 \"%2\"")
                                    .arg(ds->field(QStringLiteral("CODE")).toString(), ds->field(QStringLiteral("NAME")).toString()),
                                &dlg));
        auto* e1 = new QLineEdit(&dlg);
        auto* e2 = new QLineEdit(&dlg);
        for (QLineEdit* e : {e1, e2}) {
            e->setEchoMode(QLineEdit::Password);
            e->setMinimumWidth(260);
        }
        form->addRow(QStringLiteral("Ключ"), e1);
        form->addRow(QStringLiteral("Повторете ключа"), e2);
        auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Запис"));
        bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отказ"));
        form->addRow(bb);
        connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        // The dialog closes only when both checks pass. After a refusal it stays open with the
        // typed text, so the operator can correct it; 7 characters are refused, 8 are enough.
        connect(bb, &QDialogButtonBox::accepted, &dlg, [&] {
            if (e1->text() != e2->text()) {
                ShowMessageBox(QStringLiteral("Двата ключа се различават!"), mtError, mbOK);
                return;
            }
            if (e1->text().size() < Exchange::kMinKeyLength) {
                ShowMessageBox(QStringLiteral("Ключът трябва да е поне %1 знака!").arg(Exchange::kMinKeyLength), mtError, mbOK);
                return;
            }
            dlg.accept();
        });
        if (dlg.exec() != QDialog::Accepted) return false;
        key = e1->text();
    }
    if (key.isEmpty()) return false;
    try {
        Exchange::SetBranchKey(*m_dm, id, key);
    } catch (const Exchange::TExchangeError& e) {
        ShowMessageBox(e.message, mtError, mbOK);
        return false;
    }
    ShowMessageBox(QStringLiteral("Ключът на обекта е записан."), mtInformation, mbOK);
    return true;
}

/*
 * Shows a plain text editor in a dialog, which EditRemarks runs modally on the caller's string.
 */
#include "RemarksDialog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmRemarks::TfrmRemarks(QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmRemarks"));
    KeepPosition = false;
    KeepSize = false;
    CenterOnScreen = true;
    m_memo = new QPlainTextEdit(Content());
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setMinimumSize(289, 115);
    // Tab leaves the memo instead of inserting a tab character, so the buttons can be reached from
    // the keyboard.
    m_memo->setTabChangesFocus(true);
    auto* lay = new QVBoxLayout(Content());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_memo);
    setFocusProxy(m_memo);
    m_memo->setFocus();
}

bool EditRemarks(const QString& caption, QString& text, QWidget* parent)
{
    TfrmRemarks dlg(parent);
    dlg.setWindowTitle(caption);
    dlg.Memo()->setPlainText(text);
    // Cancelling leaves the caller's text as it was.
    if (dlg.exec() != QDialog::Accepted) return false;
    text = dlg.Memo()->toPlainText();
    return true;
}

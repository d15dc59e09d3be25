#include "OperationDialog.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "BaseDM.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

std::function<int(TfrmOperationDialog&)> TfrmOperationDialog::ExecHook;

QString OpMoney(double v) { return FormatMoney(v); }

TfrmOperationDialog::TfrmOperationDialog(TBaseDM* dm, const QString& title, QWidget* parent)
    : TfrmBaseForm(parent), m_dm(dm)
{
    setWindowTitle(title);
    KeepSize = false;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    auto* h = new QHBoxLayout;
    auto* body = new QWidget;
    m_form = new QFormLayout(body);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setLabelAlignment(Qt::AlignRight);
    h->addWidget(body, 3);
    m_tips = new QVBoxLayout;
    h->addLayout(m_tips, 2);
    root->addLayout(h, 1);
    m_bottom = new QVBoxLayout;
    root->addLayout(m_bottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("ОК"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancelOp = new QPushButton(QStringLiteral("Отказ"));
    btnCancelOp->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancelOp);
    root->addLayout(buttons);
    // OK accepts only while enabled, since that state is how derived dialogs hold back input they
    // cannot use.
    connect(btnOk, &QPushButton::clicked, this, [this] { if (btnOk->isEnabled()) accept(); });
    connect(btnCancelOp, &QPushButton::clicked, this, &QDialog::reject);
}

// An installed hook replaces exec() entirely and its return value is the answer. The print box is
// stored only if the hook itself goes through accept() or done().
int TfrmOperationDialog::Run()
{
    if (ExecHook) return ExecHook(*this);
    return exec();
}

QLineEdit* TfrmOperationDialog::addValue(const QString& caption, QWidget** row)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    // Keeps Tab moving between the fields that can be edited, and the window colour below makes
    // the box read as plain output.
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(140);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    addWidgetRow(caption, e, row);
    return e;
}

QDateEdit* TfrmOperationDialog::addDate(const QString& caption, bool editable)
{
    auto* d = new QDateEdit;
    SetupDateBox(d);
    d->setCalendarPopup(editable);
    d->setReadOnly(!editable);
    d->setMaximumWidth(140);
    addWidgetRow(caption, d);
    return d;
}

void TfrmOperationDialog::addWidgetRow(const QString& caption, QWidget* w, QWidget** row)
{
    auto* label = new QLabel(caption);
    // an amount box is never narrower than a six-digit sum with its decimals,
    // even beside a button in a row of its own
    QList<QLineEdit*> edits = w->findChildren<QLineEdit*>();
    // findChildren() returns descendants but not the widget itself, so a row made of a single edit
    // is added here.
    if (auto* e = qobject_cast<QLineEdit*>(w)) edits << e;
    for (QLineEdit* e : edits) e->setMinimumWidth(std::max(e->minimumWidth(), e->fontMetrics().horizontalAdvance(QStringLiteral("000000.00")) + 16));
    m_form->addRow(label, w);
    if (row) {
        // a row shown only when it applies: its caption goes with it
        w->setProperty("caption", QVariant::fromValue<QObject*>(label));
        *row = w;
    }
}

void TfrmOperationDialog::addTip(const QString& title, const QString& text)
{
    auto* gb = new QGroupBox(title);
    auto* v = new QVBoxLayout(gb);
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: #404040"));
    // a wrapped text asks for the height of its lines at its narrowest, so the
    // dialog never opens with the tip cut off
    l->setMinimumWidth(250);
    // The text and the wrapping must be set before this line, because the height is measured from
    // them.
    l->setMinimumHeight(l->heightForWidth(250));
    v->addWidget(l);
    m_tips->addWidget(gb);
}

QCheckBox* TfrmOperationDialog::addPrintBox(const QString& caption, const QString& configKey)
{
    chkPrint = new QCheckBox(caption);
    chkPrint->setObjectName(QStringLiteral("chkPrint"));
    m_printKey = configKey;
    // A missing setting, or no data module, leaves the box ticked; a stored "0" clears it. The key
    // is kept for done() to write back.
    const QString v = m_dm ? m_dm->ReadConfig(configKey, QString()) : QString();
    chkPrint->setChecked(v.isEmpty() || v == u"1");
    m_bottom->addWidget(chkPrint);
    return chkPrint;
}

void TfrmOperationDialog::addBottom(QWidget* w) { m_bottom->addWidget(w); }

// accept() and reject() both arrive here, so this one place covers every way of closing with a
// result. Cancelling leaves the stored choice untouched, and a dialog without a print box writes
// nothing.
void TfrmOperationDialog::done(int result)
{
    if (result == QDialog::Accepted && chkPrint && m_dm && !m_printKey.isEmpty())
        m_dm->WriteConfig(m_printKey, chkPrint->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    TfrmBaseForm::done(result);
}

// The widget must not be null. One added without the row argument has no caption property, so the
// cast yields null and only the widget itself is switched.
void ShowOpRow(QWidget* w, bool on)
{
    w->setVisible(on);
    if (auto* l = qobject_cast<QWidget*>(w->property("caption").value<QObject*>())) l->setVisible(on);
}

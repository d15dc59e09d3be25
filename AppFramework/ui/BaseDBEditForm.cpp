/*
 * Runs a dialog that edits one dataset record through bound controls. BindField gives each editor
 * a function that shows a value and a signal that writes user input back through writeField, while
 * dataset signals refill the editors through ShowFields. The flags m_loading and m_writing keep
 * these two directions from triggering each other. Save checks, writes and commits before the
 * dialog closes; every other way of closing goes through CloseQuery, which asks about changes and
 * then cancels them.
 */
#include "BaseDBEditForm.h"

#include <optional>
#include "AppGlobals.h"
#include "MessageForm.h"
#include "SignalQuit.h"
#include "NotifyPopup.h"
#include "db/DataSet.h"
#include "db/FbError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <stdexcept>

namespace {

// A null dataset counts as not editing, so callers need no check of their own.
bool editing(const TDataSet* ds)
{
    return ds && (ds->state() == TDataSet::State::Edit || ds->state() == TDataSet::State::Insert);
}

// Text for line edits: null becomes empty, and floating-point numbers and dates go through the
// application's formatting functions. Other types use their plain text.
QString displayText(const QVariant& v)
{
    if (v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: return FormatNumber(v.toDouble());
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    default: return v.toString();
    }
}

} // namespace

QString TfrmBaseDBEditForm::DefaultRequiredFormat()
{
    return QStringLiteral("Полето \"%s\" трябва да бъдe попълнено!");
}

TfrmBaseDBEditForm::TfrmBaseDBEditForm(QWidget* parent) : TfrmYesNo(parent)
{
    CenterOnScreen = true;
    btnSave = btnOK;
    btnSave->setText(QStringLiteral("Запис"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnSave->setDefault(false);
    btnSave->setAutoDefault(false);
    // The click must not lead straight to accept, or the dialog would close even when Save returns
    // false.
    disconnect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
    btnCancel->setText(QStringLiteral("Отказ"));
    btnSave->setToolTip(QStringLiteral("Ctrl+Enter"));

    // The main Enter key, the other Enter code and the keypad Enter, which carries its own
    // modifier, are separate key sequences, so each gets a shortcut.
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter))}) {
        auto* sc = new QShortcut(k, this);
        connect(sc, &QShortcut::activated, btnSave, [this] {
            // Going through the button means that hiding or disabling it also turns the shortcut
            // off.
            if (btnSave->isVisible() && btnSave->isEnabled()) btnSave->click();
        });
    }
}

void TfrmBaseDBEditForm::SetDataSet(TDataSet* ds)
{
    // The former dataset must stop calling refresh, or its changes would still refill the
    // controls.
    if (m_ds) disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    m_everInserted = false;
    if (m_ds) {
        auto refresh = [this] {
            noteState();
            // When the change comes from a bound control, refilling would reset the text and
            // cursor under the user's hands.
            if (!m_writing) ShowFields();
        };
        connect(m_ds, &TDataSet::stateChanged, this, refresh);
        connect(m_ds, &TDataSet::currentChanged, this, refresh);
        connect(m_ds, &TDataSet::reset, this, refresh);
        // The dataset may be destroyed before the dialog; the pointer is cleared so later checks
        // of m_ds see null.
        connect(m_ds, &TDataSet::destroyed, this, [this] { m_ds = nullptr; });
        // The dataset may already be in insert state when handed over, and no signal would report
        // that.
        noteState();
    }
    ShowFields();
}

// Remembers that an insert took place. The flag outlives the insert state and is cleared only by
// SetDataSet, so SaveAndContinue still posts after the first save.
void TfrmBaseDBEditForm::noteState()
{
    if (m_ds && m_ds->state() == TDataSet::State::Insert) m_everInserted = true;
}

QList<TDataSet*> TfrmBaseDBEditForm::CompanionDataSets() const
{
    QList<TDataSet*> out;
    // Only direct children count. The main dataset is left out even when the dialog owns it, since
    // it is posted separately.
    for (TDataSet* d : findChildren<TDataSet*>(Qt::FindDirectChildrenOnly))
        if (d != m_ds) out << d;
    return out;
}

void TfrmBaseDBEditForm::writeField(const QString& field, const QVariant& value)
{
    // While m_loading is set, the change comes from ShowFields and not from the user, so it must
    // not go back into the record.
    if (m_loading || !m_bound || !m_ds || !m_ds->isOpen()) return;
    m_writing = true;
    try {
        m_ds->setField(field, value);
    } catch (const std::exception& e) {
        // Cleared before the message, so that dataset signals arriving while it is open refill the
        // controls again.
        m_writing = false;
        ShowErrorMessage(e);
        return;
    }
    m_writing = false;
}

// Chooses the show function and write signal by the editor's class. textEdited and activated fire
// only for user actions; the other signals also fire when code sets a value, and there m_loading
// stops the write. A null or unsupported editor gets no show function but is still stored for its
// label and focus.
void TfrmBaseDBEditForm::BindField(QWidget* editor, const QString& field, const QString& label)
{
    Binding b{field, label, editor, {}};
    if (auto* le = qobject_cast<QLineEdit*>(editor)) {
        b.show = [le](const QVariant& v) { le->setText(displayText(v)); };
        // Emptied text is stored as null, not as an empty string.
        connect(le, &QLineEdit::textEdited, this,
                [this, field](const QString& t) { writeField(field, t.isEmpty() ? QVariant() : QVariant(t)); });
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(editor)) {
        b.show = [pe](const QVariant& v) { pe->setPlainText(v.toString()); };
        connect(pe, &QPlainTextEdit::textChanged, this, [this, field, pe] {
            const QString t = pe->toPlainText();
            writeField(field, t.isEmpty() ? QVariant() : QVariant(t));
        });
    } else if (auto* te = qobject_cast<QTextEdit*>(editor)) {
        b.show = [te](const QVariant& v) { te->setPlainText(v.toString()); };
        connect(te, &QTextEdit::textChanged, this, [this, field, te] {
            const QString t = te->toPlainText();
            writeField(field, t.isEmpty() ? QVariant() : QVariant(t));
        });
    } else if (auto* sb = qobject_cast<QSpinBox*>(editor)) {
        b.show = [sb](const QVariant& v) { sb->setValue(v.toInt()); };
        connect(sb, &QSpinBox::valueChanged, this, [this, field](int x) { writeField(field, x); });
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(editor)) {
        b.show = [db](const QVariant& v) { db->setValue(v.toDouble()); };
        connect(db, &QDoubleSpinBox::valueChanged, this, [this, field](double x) { writeField(field, x); });
    } else if (auto* de = qobject_cast<QDateTimeEdit*>(editor)) {
        // QDateEdit is a QDateTimeEdit, so this one branch serves both. The displayed sections are
        // read once here, so the display format has to be set before binding.
        const bool dateOnly = !(de->displayedSections() & QDateTimeEdit::TimeSections_Mask);
        b.show = [de, dateOnly](const QVariant& v) {
            if (dateOnly) de->setDate(v.toDate());
            else de->setDateTime(v.toDateTime());
        };
        connect(de, &QDateTimeEdit::dateTimeChanged, this, [this, field, dateOnly](const QDateTime& x) {
            writeField(field, dateOnly ? QVariant(x.date()) : QVariant(x));
        });
    } else if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        b.show = [cb](const QVariant& v) {
            // Item data is tried first, then item text. A value found in neither is typed into an
            // editable combo, while a fixed one ends with nothing selected.
            int i = v.isNull() ? -1 : cb->findData(v);
            if (i < 0 && !v.isNull()) i = cb->findText(v.toString());
            if (i < 0 && cb->isEditable()) cb->setEditText(v.toString());
            else cb->setCurrentIndex(i);
        };
        connect(cb, &QComboBox::activated, this, [this, field, cb](int i) {
            // Items without data write their visible text instead.
            const QVariant d = cb->itemData(i);
            writeField(field, d.isValid() ? d : QVariant(cb->itemText(i)));
        });
        if (cb->isEditable())
            connect(cb, &QComboBox::editTextChanged, this, [this, field, cb](const QString& t) {
                if (cb->findText(t) < 0) writeField(field, t.isEmpty() ? QVariant() : QVariant(t));
            });
    } else if (auto* ch = qobject_cast<QCheckBox*>(editor)) {
        b.show = [ch](const QVariant& v) { ch->setChecked(v.toInt() == 1 || v.toBool()); };
        connect(ch, &QCheckBox::toggled, this, [this, field](bool on) { writeField(field, on ? 1 : 0); });
    }
    // Field names match without regard to case, so binding "name" after "NAME" replaces the entry
    // instead of adding a second one.
    for (Binding& old : m_bindings)
        if (old.field.compare(field, Qt::CaseInsensitive) == 0) {
            old = b;
            ShowFields();
            return;
        }
    m_bindings << b;
    ShowFields();
}

// The pointer refers into m_bindings, so use it at once; a later BindField may move the entries.
const TfrmBaseDBEditForm::Binding* TfrmBaseDBEditForm::binding(const QString& field) const
{
    for (const Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

QString TfrmBaseDBEditForm::FieldLabel(const QString& field) const
{
    const Binding* b = binding(field);
    return b && !b->label.isEmpty() ? b->label : field;
}

QWidget* TfrmBaseDBEditForm::FieldEditor(const QString& field) const
{
    const Binding* b = binding(field);
    return b ? b->editor : nullptr;
}

// Fills every bound control. A closed or absent dataset, or a field it lacks, yields a null value.
// Nothing happens after CloseQuery has released the controls, until the next show.
void TfrmBaseDBEditForm::ShowFields()
{
    if (!m_bound) return;
    m_loading = true;
    for (const Binding& b : m_bindings) {
        if (!b.show) continue;
        QVariant v;
        if (m_ds && m_ds->isOpen() && m_ds->hasField(b.field)) v = m_ds->field(b.field);
        b.show(v);
    }
    m_loading = false;
}

bool TfrmBaseDBEditForm::RequireField(const QString& field, const QString& format, QWidget* editor)
{
    if (!m_ds) throw std::logic_error("DS not assigned");
    const QVariant v = m_ds->field(field);
    // A number 0 counts as filled in; null and a text such as three spaces do not.
    const bool missing = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
    if (!missing) return true;
    const QString text = QString(format.isEmpty() ? DefaultRequiredFormat() : format).replace(QStringLiteral("%s"), FieldLabel(field));
    // The given editor takes precedence for the focus, but only a given and visible editor gets
    // the balloon. The bound control is used for focus alone.
    QWidget* focus = editor ? editor : FieldEditor(field);
    if (focus && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
    if (editor && editor->isVisible())
        TBalloonTip::Show(editor, QStringLiteral("Внимание!"), text);
    else
        ShowMessageBox(text, mtError, mbOK);
    return false;
}

// For companions, cached updates not yet applied count as well, even when no row is being edited.
bool TfrmBaseDBEditForm::IsModified() const
{
    if (editing(m_ds) && m_ds->isModified()) return true;
    for (const TDataSet* c : CompanionDataSets())
        if ((editing(c) && c->isModified()) || c->hasPendingUpdates()) return true;
    return false;
}

bool TfrmBaseDBEditForm::BeforeSave()
{
    for (TDataSet* c : CompanionDataSets()) {
        if (!editing(c)) continue;
        try {
            c->post();
        } catch (const std::exception& e) {
            // The companion keeps its changes so the operator can put them right.
            ShowErrorMessage(e);
            // Save then leaves its unit of work without a commit, and the dialog stays open.
            return false;
        }
    }
    return true;
}

void TfrmBaseDBEditForm::WriteRecord()
{
    // The companions' cached lines go first and the main record last. An exception from either
    // leaves this method, so the caller's commit is not reached.
    for (TDataSet* c : CompanionDataSets())
        if (c->cachedUpdates()) c->applyUpdates();
    if (m_ds) m_ds->post();
}

bool TfrmBaseDBEditForm::Save()
{
    try {
        // Validation comes before the unit of work is opened, so no unit is held while its
        // messages wait for the user.
        if (!Validate()) return false;
        // the record and its lines are written together or not at all
        std::optional<TUnitOfWork> unit;
        if (m_ds) unit.emplace(m_ds->transaction());
        if (!BeforeSave()) return false;
        WriteRecord();
        if (unit) unit->commit();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    // accept leads through done to CloseQuery, which would otherwise ask about changes and cancel
    // them.
    m_closing = true;
    accept();
    return true;
}

// Validate and BeforeSave are not called here; CanAutoSave decides instead. Exceptions are not
// caught, so the caller has to handle them.
void TfrmBaseDBEditForm::SaveAndContinue()
{
    if (!m_ds) throw std::logic_error("DS not assigned");
    if (!editing(m_ds) || !(m_everInserted || m_ds->isModified()) || !CanAutoSave()) return;
    TUnitOfWork unit(m_ds->transaction());
    WriteRecord();
    unit.commit();
    // Posting ends the edit, so the record is reopened once the commit has succeeded.
    m_ds->edit();
}

bool TfrmBaseDBEditForm::CloseQuery(int)
{
    if (m_closing) return true;
    // ending by a signal: the changes are cancelled without asking
    const bool quitting = SignalQuit::InProgress();
    if (!quitting && IsModified()
        && ShowMessageBox(QStringLiteral("Отказвате ли се от направените промени?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    if (!CanClose() && !quitting) return false;   // its clean-up runs on a quit too
    m_closing = true;
    // The controls let go first, so cancelling does not write into the record again.
    m_bound = false;
    for (TDataSet* c : CompanionDataSets()) {
        if (editing(c)) c->cancel();
        if (c->hasPendingUpdates()) c->cancelUpdates();   // lines never saved are forgotten
    }
    // After the cancel the record is read again. A failure there is only reported and does not
    // keep the dialog open.
    if (editing(m_ds)) {
        m_ds->cancel();
        try {
            m_ds->refreshRecord();
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
        }
    }
    return true;
}

void TfrmBaseDBEditForm::showEvent(QShowEvent* e)
{
    // Undoes what CloseQuery or Save left behind, so one dialog object can be shown again.
    // Spontaneous events, such as a restore from the taskbar, do not start a new session.
    if (!e->spontaneous()) {
        m_closing = false;
        m_bound = true;
        ShowFields();
    }
    TfrmYesNo::showEvent(e);
}

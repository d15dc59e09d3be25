#pragma once
#include "YesNoDialog.h"

#include <QHash>
#include <QList>
#include <functional>

class TDataSet;

// The record dialog: edits the current record of a dataset (the one the
// register hands over, in edit or insert state) through controls bound to its
// fields, with "Запис" and "Отказ". Datasets created with this dialog as their
// QObject parent are its companions (detail rows and the like) and are posted
// with it.
//
// A derived dialog builds its controls in Content() and binds them:
//   BindField(eName, "NAME", "Име");
//   BindField(eAmount, "AMOUNT", "Сума");
// and overrides Validate (RequireField ...), BeforeSave or CanClose.
class TfrmBaseDBEditForm : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmBaseDBEditForm(QWidget* parent = nullptr);

    void SetDataSet(TDataSet* ds);
    TDataSet* DataSet() const { return m_ds; }
    QList<TDataSet*> CompanionDataSets() const;

    // Binds a control to a field; the label names the field in messages.
    // Line edits, text edits, spin boxes, date edits, combo boxes (by item data
    // when items have it, else by text) and check boxes (1/0) are kept in step
    // with the record; any other widget only takes the focus for the field.
    // A null editor just gives the field its label.
    void BindField(QWidget* editor, const QString& field, const QString& label);
    QString FieldLabel(const QString& field) const;
    QWidget* FieldEditor(const QString& field) const;
    // Shows the record's values in the bound controls again (after code set fields).
    void ShowFields();

    // A field is missing when it is null or a text of blanks only. Then the
    // message (format with %s = the label; default "Полето \"%s\" трябва да
    // бъдe попълнено!") is shown at the editor as a balloon, or in the message
    // box when no editor is given, the field's control gets the focus and the
    // result is false.
    bool RequireField(const QString& field, const QString& format = QString(), QWidget* editor = nullptr);

    // Posts the record and puts it back into edit state, when it is being
    // edited or inserted, has been inserted here or is modified, and
    // CanAutoSave agrees. Throws std::logic_error "DS not assigned" without a dataset.
    void SaveAndContinue();
    // The "Запис" button (also Ctrl+Enter): Validate, BeforeSave, post, close with OK.
    bool Save();

    // Whether the record or a companion has unsaved changes.
    bool IsModified() const;

    QPushButton* btnSave = nullptr;   // "Запис" (the same button as btnOK)

    static QString DefaultRequiredFormat();

protected:
    virtual bool Validate() { return true; }
    // Posts the companions being edited; one that fails is reported and the
    // save stops there, so nothing of the dialog is lost.
    virtual bool BeforeSave();
    virtual bool CanClose() { return true; }
    virtual bool CanAutoSave() { return true; }
    // Writes the cached lines of the companions and posts the record; called
    // inside the save's unit of work.
    virtual void WriteRecord();

    bool CloseQuery(int result) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Binding {
        QString field;
        QString label;
        QWidget* editor = nullptr;
        std::function<void(const QVariant&)> show;
    };
    void writeField(const QString& field, const QVariant& value);
    void noteState();
    const Binding* binding(const QString& field) const;

    TDataSet* m_ds = nullptr;
    QList<Binding> m_bindings;
    bool m_loading = false;    // controls are being filled from the record
    bool m_writing = false;    // a control is writing into the record
    bool m_bound = true;
    bool m_closing = false;
    bool m_everInserted = false;
};

#pragma once
#include "ui/YesNoDialog.h"

#include <QHash>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class Tdm;

// "Бизнес логика": the shop's business-rule switches, one page per subject.
// Every box is loaded from APP_CONFIG when the dialog opens; "Запис" writes
// every value back and switches the clock watch on or off at once.
class TfrmBusinessLogic : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmBusinessLogic(Tdm* dm, QWidget* parent = nullptr);

    // Opens the dialog modally; true when it was saved. The caller checks the
    // administrative access first.
    static bool Execute(Tdm* dm, QWidget* parent = nullptr);

    // The box of a configuration key (objectName = the key).
    QCheckBox* Box(const QString& key) const { return m_boxes.value(key); }
    QLineEdit* eGraceDays = nullptr;
    QTabWidget* Pages = nullptr;

    void LoadValues();
    void SaveValues();

private:
    Tdm* m_dm;
    QHash<QString, QCheckBox*> m_boxes;
};

#pragma once
#include "ui/YesNoDialog.h"

#include <QStringList>

class QComboBox;
class QListWidget;
class QPushButton;

// The search dialog of the registers: the text (with its history) and the
// fields to look in.
class TfrmSearchAct : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmSearchAct(QWidget* parent = nullptr);

    void SetHistory(const QStringList& history);
    // fields: name and display label; checked: names to check
    void SetFields(const QList<std::pair<QString, QString>>& fields, const QStringList& checked);
    QString SearchText() const;
    QStringList CheckedFields() const;

    QComboBox* cbText = nullptr;
    QListWidget* lbFields = nullptr;
    QPushButton* btnAll = nullptr;
    QPushButton* btnNone = nullptr;
};

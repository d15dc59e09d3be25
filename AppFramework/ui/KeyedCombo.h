#pragma once
// A combo box of keyed entries: each entry a whole-number key and its text, as
// a register's filter bar offers a few fixed choices before a list read from
// the database. The caller keeps the keys' meaning; the combo only shows them.

#include <QList>
#include <QString>

class QComboBox;
class QWidget;

namespace KeyedCombo {

struct TEntry {
    int key;
    QString text;
};
struct TChoices {
    QString name;            // the combo's object name ("cbBranch")
    QString toolTip;
    QList<TEntry> entries;   // in the order shown; empty: nothing to choose
};

// The combo of the entries, the first chosen; null when there are none.
QComboBox* Make(const TChoices& choices, QWidget* parent);
// The chosen entry's key; `none` without a combo or a choice.
int Chosen(const QComboBox* cb, int none);
// Chooses the entry of key; false when the combo has no such entry.
bool Choose(QComboBox* cb, int key);

} // namespace KeyedCombo

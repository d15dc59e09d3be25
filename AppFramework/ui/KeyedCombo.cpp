#include "ui/KeyedCombo.h"

#include <QComboBox>

namespace KeyedCombo {

QComboBox* Make(const TChoices& choices, QWidget* parent)
{
    if (choices.entries.isEmpty()) return nullptr;
    auto* cb = new QComboBox(parent);
    cb->setObjectName(choices.name);
    cb->setToolTip(choices.toolTip);
    for (const TEntry& e : choices.entries) cb->addItem(e.text, e.key);
    cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return cb;
}

int Chosen(const QComboBox* cb, int none)
{
    return cb && cb->currentIndex() >= 0 ? cb->currentData().toInt() : none;
}

bool Choose(QComboBox* cb, int key)
{
    const int i = cb ? cb->findData(key) : -1;
    if (i < 0) return false;
    cb->setCurrentIndex(i);
    return true;
}

} // namespace KeyedCombo

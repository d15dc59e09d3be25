#include "CallParams.h"

#include <QHash>

namespace {
QHash<QString, QVariant>& board()
{
    static QHash<QString, QVariant> b;   // lives from first use to process exit
    return b;
}
}

void PutCallParam(const QString& name, const QVariant& value)
{
    board().insert(name, value);
}

QVariant TakeCallParam(const QString& name, const QVariant& def)
{
    auto& b = board();
    auto it = b.find(name);
    if (it == b.end()) return def;
    QVariant v = it.value();
    b.erase(it);
    return v;
}

bool HasCallParam(const QString& name)
{
    return board().contains(name);
}

void ClearCallParams()
{
    board().clear();
}

#pragma once
#include <QString>
#include <QVariant>

// The call-parameter board: one process-wide dictionary through which a
// caller leaves named values for the window or service it is about to open
// ("CONTRACTS::SHOWCMD", "CONTRACT::LOAN"). The receiver takes each value
// once; a second take gives the default.
void PutCallParam(const QString& name, const QVariant& value);
QVariant TakeCallParam(const QString& name, const QVariant& def = QVariant());
bool HasCallParam(const QString& name);
void ClearCallParams();

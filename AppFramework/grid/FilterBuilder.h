#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

// The conditions of a register's filter, joined with " and ". Every value the
// operator typed goes in as a parameter; the condition texts are fixed in the
// register's code.
class TFilterBuilder {
public:
    // Adds a condition with its parameters and a piece of the description.
    TFilterBuilder& Add(const QString& condition, const QList<std::pair<QString, QVariant>>& params = {},
                        const QString& description = {});
    bool IsEmpty() const { return m_conditions.isEmpty(); }
    QString Condition() const;
    QString Description(const QString& separator = QStringLiteral(", ")) const;
    const QList<std::pair<QString, QVariant>>& Params() const { return m_params; }

private:
    QStringList m_conditions, m_descriptions;
    QList<std::pair<QString, QVariant>> m_params;
};

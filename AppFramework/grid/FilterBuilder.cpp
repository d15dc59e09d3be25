#include "FilterBuilder.h"

TFilterBuilder& TFilterBuilder::Add(const QString& condition, const QList<std::pair<QString, QVariant>>& params,
                                    const QString& description)
{
    m_conditions << condition;
    m_params += params;
    if (!description.isEmpty()) m_descriptions << description;
    return *this;
}

QString TFilterBuilder::Condition() const
{
    QStringList parts;
    for (const QString& c : m_conditions) parts << u'(' + c + u')';
    return parts.join(QStringLiteral(" and "));
}

QString TFilterBuilder::Description(const QString& separator) const
{
    return m_descriptions.join(separator);
}

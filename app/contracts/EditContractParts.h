#pragma once
// What the files of the contract entry window share: the columns it writes,
// the rate fields, its counters and rights, and small builders of its fields.
// Only those files include it.

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace EditContractParts {

// Columns of CONTRACTS the window writes.
inline const QStringList& contractColumns()
{
    static const QStringList cols = {
        "ID", "CONTRACT_NO", "BRANCH_ID", "USER_ID", "CLIENT_ID", "IS_OWNER", "STATUS", "CONTRACT_TIME",
        "CONTRACT_DATE", "CONTRACT_TERM", "CONTRACT_END", "CONTRACT_PAY_DATE", "CONTRACT_CASHOUT_DATE",
        "OWN_AFTER_DAYS", "LOAN", "ACTIVE_AMOUNT", "ACTIVE_AMOUNT_DATE", "INTEREST", "INTEREST_TYPE", "INTEREST2",
        "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4", "INTEREST4_TYPE", "MIN_INTEREST",
        "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4", "OVERDUE_INTEREST", "OVERPAID_INTEREST",
        "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST", "PAID_BEFORE_TERM_DATE", "PASSED_TO_ID", "PASSED_FROM_ID",
        "IS_ANNEX", "PO_NUMBER", "RO_NUMBER", "CURRENCY", "DOC_TYPE", "ITEM_TYPE", "ITEM_DESCRIPTION", "ITEM_BRAND",
        "ITEM_MODEL", "ITEM_YEAR", "ITEM_SERNUM", "AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD",
        "AUTO_TIRES", "AUTO_MILEAGE", "ITEM_STATUS", "STORAGE_INFO", "TRANSFER_NOTES", "CONTINUATION_NOTES",
        "REMARKS"};
    return cols;
}

inline constexpr const char* kRateFields[4] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
inline constexpr const char* kWayFields[4] = {"INTEREST_TYPE", "INTEREST2_TYPE", "INTEREST3_TYPE", "INTEREST4_TYPE"};
inline constexpr const char* kMinFields[3] = {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3"};

inline constexpr int kContractCounter = 3;
inline constexpr int kItemCounter = 121;
inline constexpr int kStorageMru = 1001;
inline constexpr int kContractEditRight = 38;

inline std::optional<int> optInt(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const int x = v.toInt(&ok);
    if (!ok) return std::nullopt;
    return x;
}

inline std::optional<double> optDouble(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const double x = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return x;
}

inline QString invalidValueMessage(const QString& label)
{
    return QStringLiteral("Полето \"") + label + QStringLiteral("\" съдържа невалидна стойност!");
}

inline QLineEdit* readOnlyEdit(int width = 0, Qt::Alignment align = Qt::AlignRight)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(align);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

inline QLabel* caption(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace EditContractParts

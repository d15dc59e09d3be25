#pragma once
// The tables the import writes: for each its insert statement and the rule of
// every column (inside the exchange only).

#include "ExchangeFields.h"
#include "db/FbStatement.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class FbTransaction;

namespace Exchange::detail {

enum class Rule { IfPresent, Default, DefaultBlank, DefaultMissingOrBlank, AsText, Worker, Client, Contract, Brand,
                  Code, Key, Parent, Link, Buyer, Credit, CreditLoan };

struct ColumnRule {
    Rule rule = Rule::IfPresent;
    QString def;
    QString element;   // element name when it differs from the column
};

// One target table: its insert statement, the rule of every column, and
// where each element of a record goes.
struct TableWriter {
    QString table;
    int counter = 0;
    QStringList columns;
    QVector<ColType> types;
    QVector<ColumnRule> rules;
    std::vector<QVariant> defaults;   // of the Default rules, made once
    std::vector<int> slot;            // column -> slot of its element
    QHash<QByteArray, int> slotOf;    // element name -> slot
    int slotCount = 0;
    int idSlot = -1, egnSlot = -1, endSlot = -1, payDateSlot = -1, activeSlot = -1, loanSlot = -1;
    int endIdx = -1, payIdx = -1, activeIdx = -1;
    std::unique_ptr<FbStatement> st;

    int slotFor(const QString& element)
    {
        const QByteArray n = element.toLatin1();
        auto it = slotOf.constFind(n);
        if (it != slotOf.constEnd()) return *it;
        slotOf.insert(n, slotCount);
        return slotCount++;
    }
};

// The elements of one record as read, by slot.
struct Record {
    std::string arena;
    std::vector<std::pair<quint32, quint32>> at;
    std::vector<char> has;

    void reset(int count)
    {
        arena.clear();
        has.assign(size_t(count), 0);
        at.resize(size_t(count));
    }
    bool present(int s) const { return s >= 0 && has[size_t(s)]; }
    std::string_view text(int s) const
    {
        if (!present(s)) return {};
        return std::string_view(arena).substr(at[size_t(s)].first, at[size_t(s)].second);
    }
    void set(int s, const std::string& text)
    {
        has[size_t(s)] = 1;
        at[size_t(s)] = {quint32(arena.size()), quint32(text.size())};
        arena += text;
    }
};


// Every table of the import with its prepared statements.
struct ImportTables {
    TableWriter wWorker, wClient, wContract, wPayment, wAddon, wContact, wGood, wCash, wDayCash, wShift;
    TableWriter wCredit, wCreditItem, wCreditLoan, wCreditReturn;
    std::unique_ptr<FbStatement> brandFind, brandAdd, buyerFind;
};

// Reads the target tables' column types and prepares every insert on tra.
void PrepareImportTables(ImportTables& I, FbTransaction& tra);

} // namespace Exchange::detail

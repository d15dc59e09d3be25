#pragma once
#include <QString>
#include <QStringList>

// The statements a register read a page at a time is built from: its own
// select split into the column list, the from/where part and the order, and
// from them a count, a page window, the sums of some columns and the place
// of a row in the order. Only a plain select (no grouping, union, distinct,
// first/skip or rows of its own) can be split; any other stays read whole.
namespace PagedSql {

struct TParts {
    bool simple = false;
    QStringList exprs;     // the column expressions, as written
    QStringList names;     // their output names, upper case; empty when unknown (t.*)
    QString body;          // "from ... where ..." up to the statement's own order
    QStringList order;     // order terms, aliases and positions replaced by their expressions
};

TParts Split(const QString& sql);

// The order terms with the key appended when no term orders by it, so that
// every row has one place and windows never overlap or leave a gap.
QStringList OrderWithKey(const TParts& p, const QString& keyExpr);

// "select <columns> <body> order by <order, key> rows :PAGED_FIRST to :PAGED_LAST"
QString PageSql(const TParts& p, const QString& keyExpr);
// "select count(*) <body>", without the left joins of the aliases named as
// joining one row at most (by a unique key) when the where clause does not use them.
QString CountSql(const TParts& p, const QStringList& toOneAliases = {});
// "select sum(e1), sum(e2) ... <body>" for the expressions of the given
// output names; empty when one of them is not a column of the select.
QString SumSql(const TParts& p, const QStringList& names);
// The 1-based place in the order of the first row whose columns equal the
// parameters :PAGED_K0, :PAGED_K1, ...; empty when a name is not a column.
QString RowNumberSql(const TParts& p, const QString& keyExpr, const QStringList& names);

}   // namespace PagedSql

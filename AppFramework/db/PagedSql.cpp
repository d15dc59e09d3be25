#include "PagedSql.h"

#include <QRegularExpression>

namespace PagedSql {

namespace {

struct TWord {
    int pos, len;
    QString upper;
};

// The words and commas outside brackets, quotes and comments.
struct TScan {
    QList<TWord> words;
    QList<int> commas;
};

bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

TScan scanTop(const QString& s, int from, int to)
{
    TScan r;
    int depth = 0;
    for (int i = from; i < to;) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < to) {
                if (s[i] == q) {
                    if (i + 1 < to && s[i + 1] == q) { i += 2; continue; }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == u'-' && i + 1 < to && s[i + 1] == u'-') {
            while (i < to && s[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < to && s[i + 1] == u'*') {
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? to : end + 2;
        } else if (c == u'(') {
            ++depth, ++i;
        } else if (c == u')') {
            --depth, ++i;
        } else if (wordChar(c)) {
            int j = i;
            while (j < to && (wordChar(s[j]) || s[j] == u'.')) ++j;
            if (depth == 0) r.words.append({i, j - i, s.mid(i, j - i).toUpper()});
            i = j;
        } else {
            if (c == u',' && depth == 0) r.commas << i;
            ++i;
        }
    }
    return r;
}

QStringList splitTop(const QString& s)
{
    const TScan sc = scanTop(s, 0, int(s.size()));
    QStringList r;
    int start = 0;
    for (int c : sc.commas) {
        r << s.mid(start, c - start).trimmed();
        start = c + 1;
    }
    r << s.mid(start).trimmed();
    r.removeAll(QString());
    return r;
}

const QRegularExpression kIdent(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
const QRegularExpression kDotted(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*\\.([A-Za-z_][A-Za-z0-9_$]*)$"));

// An order term split into its expression and what follows it (direction, nulls).
std::pair<QString, QString> splitTerm(const QString& term)
{
    const TScan sc = scanTop(term, 0, int(term.size()));
    for (const TWord& w : sc.words)
        if (w.upper == QLatin1String("ASC") || w.upper == QLatin1String("ASCENDING") || w.upper == QLatin1String("DESC")
            || w.upper == QLatin1String("DESCENDING") || w.upper == QLatin1String("NULLS") || w.upper == QLatin1String("COLLATE"))
            return {term.left(w.pos).trimmed(), term.mid(w.pos).trimmed()};
    return {term.trimmed(), QString()};
}

}   // namespace

TParts Split(const QString& sqlIn)
{
    TParts p;
    const QString sql = sqlIn.trimmed();
    const TScan sc = scanTop(sql, 0, int(sql.size()));
    if (sc.words.isEmpty() || sc.words.first().upper != QLatin1String("SELECT") || sc.words.first().pos != 0) return p;
    if (sc.words.size() > 1) {
        const QString& second = sc.words[1].upper;
        if (second == QLatin1String("FIRST") || second == QLatin1String("SKIP") || second == QLatin1String("DISTINCT"))
            return p;
    }
    int fromPos = -1, orderPos = -1, orderListPos = -1;
    for (int i = 1; i < sc.words.size(); ++i) {
        const TWord& w = sc.words[i];
        if (w.upper == QLatin1String("UNION") || w.upper == QLatin1String("GROUP") || w.upper == QLatin1String("HAVING")
            || w.upper == QLatin1String("ROWS") || w.upper == QLatin1String("PLAN") || w.upper == QLatin1String("FOR")
            || w.upper == QLatin1String("WITH"))
            return p;
        if (w.upper == QLatin1String("FROM") && fromPos < 0) fromPos = w.pos;
        if (w.upper == QLatin1String("ORDER") && fromPos >= 0 && i + 1 < sc.words.size()
            && sc.words[i + 1].upper == QLatin1String("BY")) {
            orderPos = w.pos;
            orderListPos = sc.words[i + 1].pos + 2;
        }
    }
    if (fromPos < 0) return p;
    p.exprs = splitTop(sql.mid(6, fromPos - 6));
    for (const QString& e : p.exprs) {
        const TScan es = scanTop(e, 0, int(e.size()));
        QString name;
        if (es.words.size() >= 2 && es.words[es.words.size() - 2].upper == QLatin1String("AS")) name = es.words.last().upper;
        else if (const auto m = kDotted.match(e); m.hasMatch()) name = m.captured(1).toUpper();
        else if (kIdent.match(e).hasMatch()) name = e.toUpper();
        if (name.contains(u'.')) name.clear();
        p.names << name;
    }
    if (p.exprs.isEmpty()) return p;
    p.body = sql.mid(fromPos, (orderPos < 0 ? int(sql.size()) : orderPos) - fromPos).trimmed();
    if (orderPos >= 0) {
        for (const QString& term : splitTop(sql.mid(orderListPos))) {
            auto [ex, rest] = splitTerm(term);
            bool isNumber = false;
            const int n = ex.toInt(&isNumber);
            if (isNumber && n >= 1 && n <= p.exprs.size()) {
                ex = splitTerm(p.exprs[n - 1]).first;
            } else if (kIdent.match(ex).hasMatch()) {
                const int i = int(p.names.indexOf(ex.toUpper()));
                if (i >= 0) {
                    // "expr as NAME": the expression, for the window functions that cannot see the alias
                    const QString& full = p.exprs[i];
                    const TScan es = scanTop(full, 0, int(full.size()));
                    if (es.words.size() >= 2 && es.words[es.words.size() - 2].upper == QLatin1String("AS"))
                        ex = full.left(es.words[es.words.size() - 2].pos).trimmed();
                }
            }
            p.order << (rest.isEmpty() ? ex : ex + u' ' + rest);
        }
    }
    p.simple = true;
    return p;
}

QStringList OrderWithKey(const TParts& p, const QString& keyExpr)
{
    QStringList order = p.order;
    bool hasKey = false;
    for (const QString& t : order)
        if (splitTerm(t).first.compare(keyExpr, Qt::CaseInsensitive) == 0) hasKey = true;
    // the key runs the way the last term runs, so one index of both can serve the order
    if (!hasKey) {
        const QString rest = order.isEmpty() ? QString() : splitTerm(order.last()).second.toUpper();
        order << (rest.startsWith(QLatin1String("DESC")) ? keyExpr + QStringLiteral(" desc") : keyExpr);
    }
    return order;
}

static QString columnExpr(const TParts& p, const QString& name)
{
    const int i = int(p.names.indexOf(name.toUpper()));
    if (i < 0) return {};
    const QString& full = p.exprs[i];
    const TScan es = scanTop(full, 0, int(full.size()));
    if (es.words.size() >= 2 && es.words[es.words.size() - 2].upper == QLatin1String("AS"))
        return full.left(es.words[es.words.size() - 2].pos).trimmed();
    return full;
}

QString PageSql(const TParts& p, const QString& keyExpr)
{
    return QStringLiteral("select ") + p.exprs.join(QStringLiteral(", ")) + u' ' + p.body + QStringLiteral(" order by ")
           + OrderWithKey(p, keyExpr).join(QStringLiteral(", ")) + QStringLiteral(" rows :PAGED_FIRST to :PAGED_LAST");
}

QString CountSql(const TParts& p, const QStringList& toOneAliases)
{
    if (toOneAliases.isEmpty()) return QStringLiteral("select count(*) ") + p.body;
    // the left joins to one row that the where clause does not use change no count
    const TScan sc = scanTop(p.body, 0, int(p.body.size()));
    int wherePos = int(p.body.size());
    for (const TWord& w : sc.words)
        if (w.upper == QLatin1String("WHERE")) { wherePos = w.pos; break; }
    const QString where = p.body.mid(wherePos);
    const TScan ws = scanTop(where, 0, int(where.size()));
    const auto usedInWhere = [&](const QString& alias) {
        static const QRegularExpression any(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*\\."));
        for (auto it = any.globalMatch(where); it.hasNext();)
            if (it.next().captured(0).chopped(1).compare(alias, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QString out = p.body.left(wherePos);
    for (int i = 0; i + 3 < sc.words.size() && sc.words[i].pos < wherePos; ++i) {
        if (sc.words[i].upper != QLatin1String("LEFT")) continue;
        int j = i + 1;
        if (sc.words[j].upper == QLatin1String("OUTER")) ++j;
        if (j + 2 >= sc.words.size() || sc.words[j].upper != QLatin1String("JOIN")) continue;
        const QString alias = sc.words[j + 2].upper;
        if (!toOneAliases.contains(alias, Qt::CaseInsensitive) || usedInWhere(alias)) continue;
        // the join runs to the next join or the where clause
        int end = wherePos;
        for (int k = j + 3; k < sc.words.size() && sc.words[k].pos < wherePos; ++k)
            if (sc.words[k].upper == QLatin1String("LEFT") || sc.words[k].upper == QLatin1String("JOIN")
                || sc.words[k].upper == QLatin1String("INNER") || sc.words[k].upper == QLatin1String("RIGHT")
                || sc.words[k].upper == QLatin1String("FULL") || sc.words[k].upper == QLatin1String("CROSS")) {
                end = sc.words[k].pos;
                break;
            }
        // blanked, so that the places of the words found stay as they were
        const int from = sc.words[i].pos;
        out.replace(from, end - from, QString(end - from, u' '));
    }
    return QStringLiteral("select count(*) ") + (out.trimmed() + u' ' + where).trimmed();
}

QString SumSql(const TParts& p, const QStringList& names)
{
    QStringList sums;
    for (const QString& n : names) {
        const QString e = columnExpr(p, n);
        if (e.isEmpty()) return {};
        sums << QStringLiteral("sum(") + e + u')';
    }
    if (sums.isEmpty()) return {};
    return QStringLiteral("select ") + sums.join(QStringLiteral(", ")) + u' ' + p.body;
}

QString RowNumberSql(const TParts& p, const QString& keyExpr, const QStringList& names)
{
    QStringList cols{QStringLiteral("row_number() over (order by ") + OrderWithKey(p, keyExpr).join(QStringLiteral(", "))
                     + QStringLiteral(") as PAGED_RN")};
    QStringList conds;
    for (int k = 0; k < names.size(); ++k) {
        const QString e = columnExpr(p, names[k]);
        if (e.isEmpty()) return {};
        cols << e + QStringLiteral(" as PAGED_K%1").arg(k);
        conds << QStringLiteral("PAGED_K%1 = :PAGED_K%1").arg(k);
    }
    if (conds.isEmpty()) return {};
    return QStringLiteral("select first 1 PAGED_RN from (select ") + cols.join(QStringLiteral(", ")) + u' ' + p.body
           + QStringLiteral(") where ") + conds.join(QStringLiteral(" and ")) + QStringLiteral(" order by PAGED_RN");
}

}   // namespace PagedSql

/*
 * Turns the text of an update list into ordered items of ready SQL statements. CreationStatements
 * first indexes a creation script by object name, ParseUpdateList then uses that index to fill in
 * the --@create lines, and SortedUpdates puts the items in running order. Nothing here touches a
 * database.
 */
#include "UpdateEngine.h"
#include "db/ScriptRunner.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

// The default has nothing to finish, and true lets the start-up go on.
bool TBaseUpdatesDM::Finish(TBaseDM&)
{
    return true;
}

QHash<QString, QString> CreationStatements(const QString& creationScript)
{
    // Matches only at the start of a statement. For example, "CREATE UNIQUE INDEX idx_a ON T (B)"
    // is stored under IDX_A; a statement that creates none of the listed kinds is passed over.
    static const QRegularExpression head(
        QStringLiteral("^CREATE\\s+(?:OR\\s+ALTER\\s+)?(?:UNIQUE\\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\\s+)?"
                       "(TABLE|VIEW|INDEX|PROCEDURE|FUNCTION|TRIGGER|EXCEPTION)\\s+\"?([A-Za-z0-9_$]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> out;
    for (const QString& s : ScriptRunner::splitStatements(creationScript)) {
        const auto m = head.match(s);
        // Names are upper-cased here and in ParseUpdateList, so lookups ignore case. Kinds share
        // one table of names, and a later statement with the same name replaces the earlier one.
        if (m.hasMatch()) out.insert(m.captured(2).toUpper(), s);
    }
    return out;
}

QList<TUpdateItem> ParseUpdateList(const QString& text, const QHash<QString, QString>& definitions)
{
    static const QRegularExpression itemLine(QStringLiteral("^--@\\s+(\\d+)\\s+(.*)$"));
    static const QRegularExpression createLine(QStringLiteral("^--@create\\s+\"?([A-Za-z0-9_$]+)\"?\\s*$"));
    QList<TUpdateItem> items;
    QString pending;   // the current item's own SQL since the last include
    auto flushSql = [&] {
        if (items.isEmpty()) {
            pending.clear();   // the file's header comment
            return;
        }
        items.last().SQLCode << ScriptRunner::splitStatements(pending);
        pending.clear();
    };
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = QString(raw).remove(u'\r');
        if (line.startsWith(QStringLiteral("--@"))) {
            if (const auto m = createLine.match(line); m.hasMatch()) {
                // The SQL gathered so far goes in before the included statement, which keeps the
                // statements in the order of the text.
                flushSql();
                if (items.isEmpty()) throw std::runtime_error("--@create before the first item");
                const QString name = m.captured(1).toUpper();
                if (!definitions.contains(name))
                    throw std::runtime_error(("the creation script does not create " + name).toStdString());
                items.last().SQLCode << definitions.value(name);
                continue;
            }
            if (const auto m = itemLine.match(line); m.hasMatch()) {
                flushSql();
                TUpdateItem item;
                item.versionID = m.captured(1).toInt();
                item.Description = m.captured(2).trimmed();
                // Taken before the item is appended, so the first item gets 0.
                item.serial = int(items.size());
                items << item;
                continue;
            }
            throw std::runtime_error(("malformed line of the update list: " + line).toStdString());
        }
        pending += line + u'\n';
    }
    // The last item has no marker after it, so its remaining SQL is added here.
    flushSql();
    return items;
}

QList<TUpdateItem> SortedUpdates(QList<TUpdateItem> items)
{
    // Stability matters for items of equal version, which must keep their list order: versions 12,
    // 10, 12 run as serials 1, 0, 2.
    std::stable_sort(items.begin(), items.end(),
                     [](const TUpdateItem& a, const TUpdateItem& b) { return a.versionID < b.versionID; });
    return items;
}

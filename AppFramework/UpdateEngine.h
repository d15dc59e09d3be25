#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TBaseDM;

// One item of the update list: the schema version it reaches and its
// statements (already split; a body keeps its inner ";").
struct TUpdateItem {
    int versionID = 0;
    QString Description;
    QStringList SQLCode;
    int serial = 0;   // position in the list as carried (0-based)
};

// The list of database updates of a program. The program derives from it,
// fills sqlUpdates and may add a finishing step that runs after the last item.
class TBaseUpdatesDM {
public:
    virtual ~TBaseUpdatesDM() = default;
    QList<TUpdateItem> sqlUpdates;
    // Runs after every item succeeded; false stops the start-up.
    virtual bool Finish(TBaseDM& dm);
};

// The statements of a creation script by the name of the object each one
// creates (tables, views, indexes, procedures, functions, triggers, exceptions).
QHash<QString, QString> CreationStatements(const QString& creationScript);

// Reads an update list: "--@ VERSION DESCRIPTION" starts an item,
// "--@create NAME" takes the statement that creates NAME from `definitions`,
// anything else is the item's own SQL. Throws std::runtime_error for a name
// the definitions do not hold or a malformed item line.
QList<TUpdateItem> ParseUpdateList(const QString& text, const QHash<QString, QString>& definitions);

// The items in the order they run: by version, ascending.
QList<TUpdateItem> SortedUpdates(QList<TUpdateItem> items);

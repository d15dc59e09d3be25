#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

// Places toolbar buttons in groups: each group starts after its leading gap,
// its buttons are its spacing apart. Invisible buttons take no room, so a
// facility switched off leaves no hole.
class TToolbarLayout {
public:
    struct Group {
        int gap = 2;
        int spacing = 2;
    };

    void Clear();
    int GroupCount() const { return int(m_groups.size()); }
    // Adds a control to group g; the groups up to g are made first with the defaults.
    void Add(QWidget* control, int group);
    // Inserts a control as a new group at g: every item of group g or higher moves one group up.
    void Insert(QWidget* control, int group);
    void SetGap(int group, int gap);
    void SetSpacing(int group, int spacing);
    int GroupOf(const QWidget* control) const;   // -1 when not placed
    QList<QWidget*> Controls(int group) const;

    int StartOffset = 0;
    bool Vertical = false;

    // Moves every visible control to its place; returns the running position at the end.
    int Arrange() const;

private:
    void ensureGroups(int count);
    struct Item {
        QPointer<QWidget> control;
        int group = 0;
    };
    QList<Item> m_items;
    QList<Group> m_groups;
};

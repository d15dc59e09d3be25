/*
 * Records which toolbar control belongs to which group and later moves the controls into place.
 * Adding, inserting and changing gaps only alter the two lists; nothing moves on screen until
 * Arrange walks the groups with one running position.
 */
#include "ToolbarLayout.h"

void TToolbarLayout::Clear()
{
    m_items.clear();
    m_groups.clear();
}

void TToolbarLayout::ensureGroups(int count)
{
    while (m_groups.size() < count) m_groups.append(Group{});
}

void TToolbarLayout::Add(QWidget* control, int group)
{
    if (!control || group < 0) return;
    ensureGroups(group + 1);
    m_items.append({control, group});
}

void TToolbarLayout::Insert(QWidget* control, int group)
{
    if (!control || group < 0) return;
    for (Item& it : m_items)
        if (it.group >= group) ++it.group;
    m_groups.append(Group{});
    ensureGroups(group + 1);
    m_items.append({control, group});
}

void TToolbarLayout::SetGap(int group, int gap)
{
    ensureGroups(group + 1);
    m_groups[group].gap = gap;
}

void TToolbarLayout::SetSpacing(int group, int spacing)
{
    ensureGroups(group + 1);
    m_groups[group].spacing = spacing;
}

int TToolbarLayout::GroupOf(const QWidget* control) const
{
    for (const Item& it : m_items)
        if (it.control == control) return it.group;
    return -1;
}

QList<QWidget*> TToolbarLayout::Controls(int group) const
{
    QList<QWidget*> r;
    // The QPointer turns null when its control is destroyed, so a deleted button drops out here.
    for (const Item& it : m_items)
        if (it.group == group && it.control) r << it.control.data();
    return r;
}

int TToolbarLayout::Arrange() const
{
    // With the defaults and two buttons 20 wide, the first lands at 2, the second at 24, and 46 is
    // returned.
    int pos = StartOffset;
    for (int g = 0; g < m_groups.size(); ++g) {
        const QList<QWidget*> controls = Controls(g);
        if (controls.isEmpty()) continue;
        pos += m_groups[g].gap;
        for (QWidget* c : controls) {
            // isHidden is also false for a button whose toolbar is not shown yet, so arranging
            // works before the first show.
            if (c->isHidden()) continue;
            if (Vertical) {
                c->move(c->x(), pos);
                pos += c->height() + m_groups[g].spacing;
            } else {
                c->move(pos, c->y());
                pos += c->width() + m_groups[g].spacing;
            }
        }
    }
    return pos;
}

/*
 * Climbs the parent chain and remembers the widgets left behind, so that a tab widget reached by
 * Up() can be asked which of them is its page.
 */
#include "TabPages.h"

#include <QTabWidget>
#include <QWidget>

TabPageWalk::TabPageWalk(QWidget* ip_start) : mp_current(ip_start)
{
}

QWidget* TabPageWalk::Up()
{
    if (!mp_current)
        return nullptr;
    m_passed.prepend(mp_current);
    mp_current = mp_current->parentWidget();
    return mp_current;
}

int TabPageWalk::PageIndexIn(const QTabWidget* ip_tabs) const
{
    for (QWidget* widget : m_passed) {
        const int index = ip_tabs->indexOf(widget);
        if (index != -1)
            return index;
    }
    return -1;
}

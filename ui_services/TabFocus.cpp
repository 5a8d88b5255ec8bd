/*
 * Moves the keyboard focus by priorities stored on the widgets themselves, and finds the tab page
 * holding a widget by climbing its parents. The priority search runs depth first and hands the
 * best value so far from one child to the next.
 */
#include "TabFocus.h"

#include "FocusWidget.h"
#include "TabPages.h"

#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {
const char* const focusProperty = "get_focus";
}

void RegisterWidgetForTabFocus(QWidget* ip_widget, int i_priority)
{
    ip_widget->setProperty(focusProperty, i_priority);
    if (ip_widget->isVisible())
        ip_widget->setFocus(Qt::OtherFocusReason);
}

int FindWidgetFocusProperty(QWidget* ip_widget, int i_best)
{
    if (!ip_widget || !ip_widget->isVisible())
        return i_best;
    // A widget without the property gives an invalid QVariant and is passed over, but its children
    // are still searched.
    const QVariant priority = ip_widget->property(focusProperty);
    if (priority.isValid() && priority.toInt() > i_best) {
        ip_widget->setFocus(Qt::OtherFocusReason);
        i_best = priority.toInt();
    }
    const QList<QWidget*> children = ip_widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        i_best = FindWidgetFocusProperty(child, i_best);
    return i_best;
}

void FocusWidgetAndParents(QWidget* ip_widget)
{
    FocusWidget(ip_widget);
}

QTabWidget* GetWidgetTabWidget(QWidget* ip_widget, int& o_index)
{
    TabPageWalk walk(ip_widget);
    while (QWidget* parent = walk.Up()) {
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        if (!tabs)
            continue;
        // The start widget can sit inside a tab widget without being on one of its pages, such as
        // in a corner; the climb then goes on.
        const int index = walk.PageIndexIn(tabs);
        if (index != -1) {
            o_index = index;
            return tabs;
        }
    }
    return nullptr;
}

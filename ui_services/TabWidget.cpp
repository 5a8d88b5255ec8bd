/*
 * Links hidden activity to tab colours: a report climbs from the widget through its enclosing tab
 * widgets, and a page change undoes the colour and looks for a widget to focus.
 */
#include "TabWidget.h"

#include "TabFocus.h"
#include "TabPages.h"

#include <QColor>
#include <QTabBar>

TabWidget::TabWidget(QWidget* ip_parent) : QTabWidget(ip_parent)
{
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::OnTabChanged);
}

void TabWidget::MarkTabActivity(QWidget* ip_widget)
{
    TabPageWalk walk(ip_widget);
    while (QWidget* parent = walk.Up()) {
        auto* tabs = qobject_cast<TabWidget*>(parent);
        if (!tabs)
            continue;
        const int index = walk.PageIndexIn(tabs);
        if (index != -1 && index != tabs->currentIndex())
            tabs->tabBar()->setTabTextColor(index, QColor(Qt::blue));
    }
}

void TabWidget::OnTabChanged(int i_tab)
{
    if (i_tab == -1)
        return;
    // Starting from 0, a widget needs a priority of at least 1 to take the focus.
    FindWidgetFocusProperty(widget(i_tab), 0);
    // An invalid colour brings back the tab bar's default text colour.
    tabBar()->setTabTextColor(i_tab, QColor());
}

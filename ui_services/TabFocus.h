#pragma once

class QTabWidget;
class QWidget;

// Keyboard focus by priority: a widget carries its priority in the dynamic
// property "get_focus"; higher wins.

// Gives the widget the priority, and the focus at once when it is visible.
void RegisterWidgetForTabFocus(QWidget* ip_widget, int i_priority);
// Walks the visible widgets of the subtree, the widget first, giving the focus
// to each one whose priority beats the highest met so far (starting with
// i_best); returns the highest priority met. Nothing under an invisible widget
// takes part, and of equal priorities the earlier widget keeps the focus.
int FindWidgetFocusProperty(QWidget* ip_widget, int i_best);
// Activates the widget's window, focuses the widget and shows every tab page
// that holds it.
void FocusWidgetAndParents(QWidget* ip_widget);
// The nearest tab widget of which the widget or one of its ancestors is a
// page, with that page's index in o_index; null (o_index untouched) when none.
QTabWidget* GetWidgetTabWidget(QWidget* ip_widget, int& o_index);

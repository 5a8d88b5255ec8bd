#pragma once

class QWidget;

// Brings a widget to the user's attention: activates its window, gives it the
// keyboard focus and shows every enclosing tab page that holds it.
void FocusWidget(QWidget* ip_widget);

#pragma once

#include <QTabWidget>

// A tab widget that colours the tab of a page in which something happened
// while it was hidden, and moves the keyboard focus into a page when it is shown.
class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* ip_parent = nullptr);

    // Colours blue the tab of every enclosing TabWidget whose page holding the
    // widget is not the current one.
    static void MarkTabActivity(QWidget* ip_widget);

public slots:
    void OnTabChanged(int i_tab);
};

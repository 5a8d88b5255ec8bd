#pragma once

#include <QList>

class QTabWidget;
class QWidget;

// The widgets passed on the way up from a widget to its window, the one passed
// last at the front. A tab page is not the direct child of its tab widget (a
// stack lies between), so the page holding the start widget is found among them.
class TabPageWalk {
public:
    explicit TabPageWalk(QWidget* ip_start);

    // The next parent up, or null at the top; the widget left is put at the front.
    QWidget* Up();
    // The index in ip_tabs of the first widget of the list that is one of its pages, or -1.
    int PageIndexIn(const QTabWidget* ip_tabs) const;

private:
    QList<QWidget*> m_passed;
    QWidget* mp_current;
};

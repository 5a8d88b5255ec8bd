#include "FocusWidget.h"

#include <QTabWidget>
#include <QVector>
#include <QWidget>

void FocusWidget(QWidget* ip_widget)
{
    if (!ip_widget)
        return;
    ip_widget->activateWindow();
    ip_widget->setFocus(Qt::OtherFocusReason);

    // A page of a tab widget is not its direct child (the stack sits between),
    // so look through the widgets passed on the way up, the one just below it first.
    QVector<QWidget*> passed;
    for (QWidget* child = ip_widget; QWidget* parent = child->parentWidget(); child = parent) {
        passed.append(child);
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        if (!tabs)
            continue;
        for (auto it = passed.crbegin(); it != passed.crend(); ++it) {
            if (tabs->indexOf(*it) != -1) {
                tabs->setCurrentWidget(*it);
                break;
            }
        }
    }
}

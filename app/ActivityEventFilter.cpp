/*
 * Reports window activation changes to Application before the receiving object handles them.
 */
#include "ActivityEventFilter.h"

#include "Application.h"

#include <QEvent>

bool ActivityEventFilter::eventFilter(QObject* ip_watched, QEvent* ip_event)
{
    if (ip_event->type() == QEvent::WindowActivate)
        Application::Obj()->OnWindowActivated();
    if (ip_event->type() == QEvent::WindowDeactivate)
        Application::Obj()->OnWindowDeactivated();
    // The base filter returns false, so delivery continues.
    return QObject::eventFilter(ip_watched, ip_event);
}

/*
 * Emits timeout by its name, because QTimer keeps that signal private.
 */
#include "TimerTicks.h"

#include <QMetaObject>
#include <QTimer>

void FireTimer(QTimer* ip_timer)
{
    QMetaObject::invokeMethod(ip_timer, "timeout", Qt::DirectConnection);
}

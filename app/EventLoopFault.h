#pragma once

#include <QString>
#include <exception>

class QEvent;
class QObject;

// The log line of an exception that reached the event loop: where it came
// from (the action the user chose, when the receiver stands for one; else the
// receiver's class and name and the event's type) and what was thrown.
QString EventLoopFaultReport(const QObject* ip_receiver, const QEvent* ip_event, std::exception_ptr i_thrown);

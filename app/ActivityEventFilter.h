#pragma once

#include <QObject>

// Installed on the application object, so it sees every event of the
// program; it passes window activation changes on to the application and
// never consumes an event.
class ActivityEventFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* ip_watched, QEvent* ip_event) override;
};

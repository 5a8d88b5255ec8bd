#pragma once

#include <QDateTime>

// Where the program reads the current time. The real clock is the system's;
// tests install their own clock to move time forward without waiting.
class Clock {
public:
    virtual ~Clock() = default;

    // The current local date and time.
    virtual QDateTime CurrentDateTime() const = 0;
    // Milliseconds since the epoch (UTC).
    virtual qint64 CurrentMSecsSinceEpoch() const = 0;

    // The clock in use: the system clock unless another one was installed.
    static const Clock& Obj();
    // Installs ip_clock (not owned) as the clock in use; null restores the
    // system clock. Returns the clock that was installed before, or null
    // when that was the system clock.
    static const Clock* Install(const Clock* ip_clock);
};

// The system's clock.
class SystemClock : public Clock {
public:
    QDateTime CurrentDateTime() const override;
    qint64 CurrentMSecsSinceEpoch() const override;
};

/*
 * Keeps one process-wide pointer to the clock in use, with null standing for the system clock.
 */
#include "Clock.h"

namespace {
const Clock* installedClock = nullptr;
}

const Clock& Clock::Obj()
{
    // Built on the first call, so code that runs during static initialisation can use it too.
    static const SystemClock systemClock;
    return installedClock ? *installedClock : systemClock;
}

const Clock* Clock::Install(const Clock* ip_clock)
{
    const Clock* previous = installedClock;
    installedClock = ip_clock;
    return previous;
}

QDateTime SystemClock::CurrentDateTime() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::CurrentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

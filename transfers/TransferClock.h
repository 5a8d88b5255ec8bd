#pragma once

#include <QtGlobal>

// The time and the pauses of a transfer worker: a monotonic reading in
// milliseconds and a blocking sleep. Workers use the system one; tests give
// a worker a clock that moves only when the worker sleeps.
class TransferClock {
public:
    virtual ~TransferClock() = default;
    virtual qint64 NowMs() const = 0;
    virtual void SleepMs(qint64 i_ms) = 0;

    // The steady system clock and a real sleep; safe from any thread.
    static TransferClock& System();
};

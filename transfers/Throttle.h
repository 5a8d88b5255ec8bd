#pragma once

#include <QtGlobal>
#include <functional>

class SpeedLimit;
class TransferClock;

// A worker's pacing under its direction's speed limit. The worker owes a
// debt of the bytes it moved; before each chunk it pays the debt from the
// shared pool and sleeps off the rest at one byte per millisecond for each
// KB/s of its share, then gives the time it did not need back to the pool.
// Without a limit nothing is owed and nothing sleeps.
class Throttle {
public:
    enum class Step {
        Go,            // move the next chunk
        LimitChanged,  // move it, and measure the speed afresh from now
        Exit,          // the worker was asked to stop during a sleep
    };

    // A null limit never throttles.
    Throttle(SpeedLimit* ip_limit, TransferClock* ip_clock);
    void SetClock(TransferClock* ip_clock) { mp_clock = ip_clock; }

    // At the transfer's start: the total limit is the last one seen.
    void Start();
    // Before each chunk. Sleeps in short slices, asking i_exitAsked between them.
    Step BeforeChunk(const std::function<bool()>& i_exitAsked);
    // After each chunk: the bytes moved are owed.
    void AfterChunk(qint64 i_bytes) { m_debt += i_bytes; }

    qint64 Debt() const { return m_debt; }
    // Whether the limit read by the last BeforeChunk() paces this worker.
    bool Limited() const { return m_lastSeenLimit != 0; }

private:
    bool SleepOff(int i_limit, const std::function<bool()>& i_exitAsked);
    void ReturnSpare(int i_limit);

    SpeedLimit* mp_limit;
    TransferClock* mp_clock;
    int m_lastSeenLimit = 0;
    qint64 m_debt = 0;
    qint64 m_timerStartMs = 0;
};

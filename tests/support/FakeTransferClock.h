#pragma once

#include "transfers/TransferClock.h"

#include <atomic>
#include <functional>

// A worker's clock that moves only when the worker sleeps (or the test moves
// it), recording how long the worker slept in all and calling a hook after
// each sleep. Safe to read from the
// test's thread while one worker uses it.
class FakeTransferClock : public TransferClock {
public:
    qint64 NowMs() const override { return m_nowMs.load(); }
    void SleepMs(qint64 i_ms) override
    {
        m_sleptMs += i_ms;
        m_nowMs += i_ms;
        if (m_onSleep)
            m_onSleep();
    }
    // Called on the worker's thread after each sleep; set before the worker starts.
    std::function<void()> m_onSleep;
    void AdvanceMs(qint64 i_ms) { m_nowMs += i_ms; }
    qint64 SleptMs() const { return m_sleptMs.load(); }

private:
    std::atomic<qint64> m_nowMs{1000000};
    std::atomic<qint64> m_sleptMs{0};
};

#pragma once

#include "ThreadCpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace bench {

// The longest event-loop turn while it runs: the longest gap between two
// runs of a zero-interval timer, which stands for the user's input waiting
// for the window, with the GUI thread's processor time in that gap (on a
// busy machine a gap may be mostly a wait for a processor).
class TurnProbe {
public:
    TurnProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_startCpuMs = m_lastCpuMs = ThreadCpuMs();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    double LongestMs() const { return m_longestMs; }
    double LongestCpuMs() const { return m_longestCpuMs; }
    double ElapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // The GUI thread's processor time since the start.
    double CpuMs() const { return ThreadCpuMs() - m_startCpuMs; }
    // Goes on turning the event loop for i_ms, so that what the work left for
    // the next turns (sorting, layout, painting) is measured too.
    void Settle(int i_ms)
    {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < i_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    int Turns() const { return m_turns; }

private:
    void Tick()
    {
        const double now = ElapsedMs();
        const double cpu = ThreadCpuMs();
        if (now - m_lastMs > m_longestMs) {
            m_longestMs = now - m_lastMs;
            m_longestCpuMs = cpu - m_lastCpuMs;
        }
        m_lastMs = now;
        m_lastCpuMs = cpu;
        ++m_turns;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_lastMs = 0;
    double m_startCpuMs = 0;
    double m_lastCpuMs = 0;
    double m_longestMs = 0;
    double m_longestCpuMs = 0;
    int m_turns = 0;
};

} // namespace bench

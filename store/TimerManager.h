#pragma once

#include <QTimer>

// Owner of the shared repeating timers. Components connect their periodic
// slots to these instead of running timers of their own. Created by the first
// call of Obj() and deleted by Shutdown(); after that Obj() returns null, so
// nothing can reach a deleted instance or create a new one.
class TimerManager {
public:
    // The repeat intervals, in milliseconds. Tests shorten them.
    struct Intervals {
        int m_halfMinuteMs = 30000;
        int m_fiveMinutesMs = 300000;
        int m_hourMs = 3600000;
    };

    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    // The single instance, created and started on the first call; null after
    // Shutdown().
    static TimerManager* Obj();
    // Deletes the instance, which stops its timers; Obj() refuses from then on.
    static void Shutdown();
    // Sets the intervals of the timers: those the next instance starts with,
    // and those of the running instance, whose timers restart with them.
    static void SetIntervals(const Intervals& i_intervals);

private:
    TimerManager();
    ~TimerManager() = default;
    void Start();

    static TimerManager* obj;
    static bool shutDown;
    static Intervals intervals;

    QTimer m_halfMinuteTimer;
    QTimer m_fiveMinuteTimer;
    QTimer m_hourTimer;

public:
    // The timers that callers connect their slots to (timeout()).
    QTimer* const everyHalfMinute = &m_halfMinuteTimer;
    QTimer* const everyFiveMinutes = &m_fiveMinuteTimer;
    QTimer* const everyHour = &m_hourTimer;
};

#include "TimerManager.h"

TimerManager* TimerManager::obj = nullptr;
bool TimerManager::shutDown = false;
TimerManager::Intervals TimerManager::intervals;

TimerManager::TimerManager()
{
    obj = this;
    Start();
}

TimerManager* TimerManager::Obj()
{
    if (!obj && !shutDown)
        new TimerManager;
    return obj;
}

void TimerManager::Shutdown()
{
    shutDown = true;
    delete obj;
    obj = nullptr;
}

void TimerManager::SetIntervals(const Intervals& i_intervals)
{
    intervals = i_intervals;
    if (obj)
        obj->Start();
}

namespace {
void StartRepeating(QTimer& i_timer, int i_ms)
{
    i_timer.setSingleShot(false);
    i_timer.start(i_ms);
}
}

// The first timeout of each timer comes one interval after this call; the
// timers are not aligned to each other.
void TimerManager::Start()
{
    StartRepeating(m_halfMinuteTimer, intervals.m_halfMinuteMs);
    StartRepeating(m_fiveMinuteTimer, intervals.m_fiveMinutesMs);
    StartRepeating(m_hourTimer, intervals.m_hourMs);
}

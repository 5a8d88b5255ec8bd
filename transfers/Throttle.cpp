#include "Throttle.h"

#include "SpeedLimit.h"
#include "TransferClock.h"

#include <algorithm>

namespace {

// The longest a throttled worker sleeps before it looks at its exit flag.
constexpr qint64 kSleepSliceMs = 50;

} // namespace

Throttle::Throttle(SpeedLimit* ip_limit, TransferClock* ip_clock) : mp_limit(ip_limit), mp_clock(ip_clock)
{
}

void Throttle::Start()
{
    m_lastSeenLimit = mp_limit ? mp_limit->Total() : 0;
    m_timerStartMs = mp_clock->NowMs();
    m_debt = 0;
}

Throttle::Step Throttle::BeforeChunk(const std::function<bool()>& i_exitAsked)
{
    const int limit = mp_limit ? mp_limit->PerTransfer() : 0;
    const bool changed = limit != m_lastSeenLimit;
    // Bytes moved while no limit applied are never paid for.
    if (changed && m_lastSeenLimit == 0)
        m_debt = 0;
    m_lastSeenLimit = limit;
    if (limit != 0 && !SleepOff(limit, i_exitAsked))
        return Step::Exit;
    return changed ? Step::LimitChanged : Step::Go;
}

bool Throttle::SleepOff(int i_limit, const std::function<bool()>& i_exitAsked)
{
    mp_limit->PayFromPool(m_debt);
    const qint64 target = mp_clock->NowMs() + m_debt / i_limit;
    for (qint64 now = mp_clock->NowMs(); now < target; now = mp_clock->NowMs()) {
        if (i_exitAsked())
            return false;
        mp_clock->SleepMs(std::min(target - now, kSleepSliceMs));
    }
    ReturnSpare(i_limit);
    return true;
}

// The allowance of the time since the last step that the debt did not use.
void Throttle::ReturnSpare(int i_limit)
{
    const qint64 now = mp_clock->NowMs();
    const qint64 elapsed = now - m_timerStartMs;
    m_timerStartMs = now;
    const qint64 spare = qint64(i_limit) * 1024 * elapsed / 1000 - m_debt;
    m_debt = 0;
    if (spare > 0)
        mp_limit->AddToPool(spare);
}

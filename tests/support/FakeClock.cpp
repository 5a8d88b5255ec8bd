/*
 * Serves a time that changes only through Set and the Advance methods. Nested clocks must go in
 * reverse order of creation, since each puts back the one it replaced.
 */
#include "FakeClock.h"

FakeClock::FakeClock(const QDateTime& i_start) : m_now(i_start), mp_previous(Install(this)) {}

FakeClock::~FakeClock()
{
    Install(mp_previous);
}

QDateTime FakeClock::CurrentDateTime() const
{
    ++m_readCount;
    return m_now;
}

qint64 FakeClock::CurrentMSecsSinceEpoch() const
{
    // Both ways of reading count.
    ++m_readCount;
    return m_now.toMSecsSinceEpoch();
}

void FakeClock::Set(const QDateTime& i_now)
{
    m_now = i_now;
}

void FakeClock::AdvanceSecs(qint64 i_secs)
{
    m_now = m_now.addSecs(i_secs);
}

void FakeClock::AdvanceMSecs(qint64 i_msecs)
{
    m_now = m_now.addMSecs(i_msecs);
}

int FakeClock::ReadCount() const
{
    return m_readCount;
}

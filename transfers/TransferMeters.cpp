/*
 * Computes a worker's average speed and spaces its progress reports, from times the caller passes
 * in.
 */
#include "TransferMeters.h"

namespace {

constexpr qint64 kProgressIntervalMs = 500;

} // namespace

void SpeedMeter::Restart(qint64 i_nowMs)
{
    m_startMs = i_nowMs;
    m_bytes = 0;
}

int SpeedMeter::BytesPerSecond(qint64 i_nowMs) const
{
    const qint64 elapsed = i_nowMs - m_startMs;
    if (elapsed < 1)
        return 0;
    // Multiplying first keeps the fraction: 300 bytes in 400 ms give 750, not 0.
    return int(qint32(m_bytes * 1000 / elapsed));
}

bool ProgressGate::Due(qint64 i_nowMs, bool i_atEnd)
{
    if (!i_atEnd && i_nowMs - m_lastMs < kProgressIntervalMs)
        return false;
    m_lastMs = i_nowMs;
    return true;
}

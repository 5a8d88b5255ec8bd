#pragma once

#include <QtGlobal>

// A worker's measured speed: the bytes moved since the last restart, per
// second, in 64-bit integer arithmetic truncated to 32 bits; 0 before the
// first millisecond has passed. Times are monotonic milliseconds.
class SpeedMeter {
public:
    void Restart(qint64 i_nowMs);
    void Add(qint64 i_bytes) { m_bytes += i_bytes; }
    int BytesPerSecond(qint64 i_nowMs) const;

private:
    qint64 m_startMs = 0;
    qint64 m_bytes = 0;
};

// When a worker reports progress: once at least 500 ms have passed since the
// last report (or the start), and always at the end of the file.
class ProgressGate {
public:
    void Restart(qint64 i_nowMs) { m_lastMs = i_nowMs; }
    // Notes the report when it is due.
    bool Due(qint64 i_nowMs, bool i_atEnd);

private:
    qint64 m_lastMs = 0;
};

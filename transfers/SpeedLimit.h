#pragma once

#include <QMutex>

// One direction's speed limit as the GUI thread divides it and the worker
// threads read it: the total limit and one transfer's share, in KB/s (0 when
// none applies), and the pool of allowance in bytes that throttled transfers
// left unused. Every access is one short critical section under its own
// mutex, which guards these three values and nothing else.
class SpeedLimit {
public:
    SpeedLimit() = default;
    SpeedLimit(const SpeedLimit&) = delete;
    SpeedLimit& operator=(const SpeedLimit&) = delete;

    // A limit in force: the total and the share of one transfer; empties the pool.
    void Apply(int i_total, int i_perTransfer);
    // No limit; the pool keeps its value, since no worker touches it meanwhile.
    void Lift();

    int Total() const;
    int PerTransfer() const;
    qint64 Pool() const;

    // Pays as much of the debt as the pool holds.
    void PayFromPool(qint64& io_debt);
    // Adds unused allowance to the pool, which never holds more than one
    // second of the total limit.
    void AddToPool(qint64 i_spare);

private:
    mutable QMutex m_mutex;
    int m_total = 0;
    int m_perTransfer = 0;
    qint64 m_spareAllowance = 0;
};

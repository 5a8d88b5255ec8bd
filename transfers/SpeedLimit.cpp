/*
 * Holds the limit that one thread sets and throttled workers consult: a worker pays its debt from
 * the pool first, then returns allowance it did not use.
 */
#include "SpeedLimit.h"

#include <QMutexLocker>
#include <algorithm>

void SpeedLimit::Apply(int i_total, int i_perTransfer)
{
    QMutexLocker lock(&m_mutex);
    m_total = i_total;
    m_perTransfer = i_perTransfer;
    m_spareAllowance = 0;
}

void SpeedLimit::Lift()
{
    QMutexLocker lock(&m_mutex);
    m_total = 0;
    m_perTransfer = 0;
}

int SpeedLimit::Total() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

int SpeedLimit::PerTransfer() const
{
    QMutexLocker lock(&m_mutex);
    return m_perTransfer;
}

qint64 SpeedLimit::Pool() const
{
    QMutexLocker lock(&m_mutex);
    return m_spareAllowance;
}

void SpeedLimit::PayFromPool(qint64& io_debt)
{
    QMutexLocker lock(&m_mutex);
    // With 300 in the pool and a debt of 1000, 300 is paid: the debt falls to 700 and the pool to
    // 0.
    const qint64 paid = std::min(m_spareAllowance, io_debt);
    io_debt -= paid;
    m_spareAllowance -= paid;
}

void SpeedLimit::AddToPool(qint64 i_spare)
{
    QMutexLocker lock(&m_mutex);
    // Widened before multiplying, so a large total cannot overflow int; a total of 100 caps the
    // pool at 102400 bytes.
    const qint64 oneSecond = qint64(m_total) * 1024;
    m_spareAllowance = std::min(m_spareAllowance + i_spare, oneSecond);
}

#include "DelayedInvoker.h"

#include <QTimer>

DelayedInvoker* delayedInvoker = nullptr;

DelayedInvoker::DelayedInvoker(QObject* ip_parent) : QObject(ip_parent)
{
    delayedInvoker = this;
}

// The pending timers are children and go with the invoker: pending calls are
// dropped.
DelayedInvoker::~DelayedInvoker()
{
    if (delayedInvoker == this)
        delayedInvoker = nullptr;
}

void DelayedInvoker::Invoke(QObject* ip_target, const QString& i_slot, int i_ms)
{
    if (!ip_target)
        return;
    const Key key(ip_target, i_slot);
    const auto found = m_pending.find(key);
    if (found != m_pending.end()) {
        if (m_timers[found->second].m_target)
            return;
        Drop(found->second);
    }
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DelayedInvoker::OnTimeout);
    connect(timer, SIGNAL(timeout()), ip_target, i_slot.toLatin1().constData());
    connect(ip_target, &QObject::destroyed, this, &DelayedInvoker::OnTargetDestroyed,
            Qt::UniqueConnection);
    timer->setInterval(i_ms);
    timer->setSingleShot(true);
    m_pending[key] = timer;
    m_timers[timer] = Pending{key, ip_target};
    timer->start();
}

int DelayedInvoker::PendingCount() const
{
    return static_cast<int>(m_pending.size());
}

// Connected before the target's slot, so the entry is gone when the slot runs
// and a slot that asks for itself again gets a fresh call.
void DelayedInvoker::OnTimeout()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    if (timer && m_timers.count(timer))
        Drop(timer);
}

void DelayedInvoker::OnTargetDestroyed(QObject* ip_target)
{
    auto it = m_pending.lower_bound(Key(ip_target, QString()));
    while (it != m_pending.end() && it->first.first == ip_target) {
        QTimer* timer = it->second;
        ++it;
        timer->stop();
        Drop(timer);
    }
}

void DelayedInvoker::Drop(QTimer* ip_timer)
{
    const auto found = m_timers.find(ip_timer);
    m_pending.erase(found->second.m_key);
    m_timers.erase(found);
    ip_timer->deleteLater();
}

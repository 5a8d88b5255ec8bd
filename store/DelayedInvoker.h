#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <utility>

class QTimer;

// Calls a slot of an object once after a delay, and folds repeated requests
// for the same object and slot into the first one, so that a burst of events
// leads to one call. One instance, reached through delayedInvoker.
class DelayedInvoker : public QObject {
    Q_OBJECT

public:
    explicit DelayedInvoker(QObject* ip_parent = nullptr);
    ~DelayedInvoker() override;

    // Asks for one call of i_slot of ip_target after i_ms milliseconds. i_slot
    // is a slot signature as QObject::connect takes it ("1Sort()"). While a
    // call of the same slot of the same object is pending, nothing changes:
    // the first request's deadline stands.
    void Invoke(QObject* ip_target, const QString& i_slot, int i_ms);

    // The number of calls waiting for their timer.
    int PendingCount() const;

private slots:
    void OnTimeout();
    void OnTargetDestroyed(QObject* ip_target);

private:
    using Key = std::pair<const QObject*, QString>;
    struct Pending {
        Key m_key;
        // Guards against a new object that was given the address of a
        // destroyed target: such an object is never taken for the old one.
        QPointer<QObject> m_target;
    };

    void Drop(QTimer* ip_timer);

    std::map<Key, QTimer*> m_pending;
    std::map<QTimer*, Pending> m_timers;
};

extern DelayedInvoker* delayedInvoker;

#include "store/DelayedInvoker.h"
#include "store/TimerManager.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <new>

namespace {

// A target whose slots record that they ran.
class Target : public QObject {
    Q_OBJECT

public:
    int m_calls = 0;
    int m_reinvokeBudget = 0;

public slots:
    void Sort() { ++m_calls; }
    void SortAgain()
    {
        Sort();
        if (m_reinvokeBudget-- > 0)
            delayedInvoker->Invoke(this, "1SortAgain()", 20);
    }
};

// The delayed invoker's timers still to fire: with none, no call can come.
QList<QTimer*> ActiveTimers()
{
    QList<QTimer*> active;
    for (QTimer* timer : delayedInvoker->findChildren<QTimer*>())
        if (timer->isActive())
            active << timer;
    return active;
}

}  // namespace

class TestTimers : public QObject {
    Q_OBJECT

private slots:
    // TimerManager. The cases run in this order: the last one shuts it down.
    void timerManagerStartsThreeRepeatingTimers_data();
    void timerManagerStartsThreeRepeatingTimers();
    void timerManagerTicksWithInjectedIntervals();
    void timerManagerRefusesAfterShutdown();

    void init();
    void cleanup();

    void burstOfRequestsGivesOneCallAtFirstDeadline();
    void differentTargetsGetIndependentCalls();
    void slotThatReinvokesItselfIsCalledAgain();
    void badSlotNameLeavesNothingPending();
    void destroyedTargetIsDroppedAndItsAddressReusable();
    void deletingInvokerDropsPendingCalls();

private:
    DelayedInvoker* mp_invoker = nullptr;
};

void TestTimers::timerManagerStartsThreeRepeatingTimers_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("half minute") << 0 << 30000;
    QTest::newRow("five minutes") << 1 << 300000;
    QTest::newRow("hour") << 2 << 3600000;
}

void TestTimers::timerManagerStartsThreeRepeatingTimers()
{
    QFETCH(int, which);
    QFETCH(int, intervalMs);
    TimerManager* timers = TimerManager::Obj();
    QVERIFY(timers);
    QCOMPARE(TimerManager::Obj(), timers);
    QTimer* const all[] = {timers->everyHalfMinute, timers->everyFiveMinutes, timers->everyHour};
    QTimer* timer = all[which];
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->interval(), intervalMs);
}

void TestTimers::timerManagerTicksWithInjectedIntervals()
{
    TimerManager::SetIntervals({10, 25, 60000});
    TimerManager* timers = TimerManager::Obj();
    QCOMPARE(timers->everyHalfMinute->interval(), 10);
    QSignalSpy halfMinute(timers->everyHalfMinute, &QTimer::timeout);
    QSignalSpy fiveMinutes(timers->everyFiveMinutes, &QTimer::timeout);
    QTRY_VERIFY(halfMinute.count() >= 3 && fiveMinutes.count() >= 1);
    QVERIFY(timers->everyHalfMinute->isActive());
}

void TestTimers::timerManagerRefusesAfterShutdown()
{
    QPointer<QTimer> hour = TimerManager::Obj()->everyHour;
    TimerManager::Shutdown();
    QVERIFY(!hour);
    QVERIFY(!TimerManager::Obj());
    QVERIFY(!TimerManager::Obj());
    TimerManager::Shutdown();
    QVERIFY(!TimerManager::Obj());
}

void TestTimers::init()
{
    mp_invoker = new DelayedInvoker;
}

void TestTimers::cleanup()
{
    delete mp_invoker;
    mp_invoker = nullptr;
}

// Requests with a shorter and a longer delay while one is pending change
// nothing: one call, at the first request's deadline.
void TestTimers::burstOfRequestsGivesOneCallAtFirstDeadline()
{
    QCOMPARE(delayedInvoker, mp_invoker);
    Target view;
    delayedInvoker->Invoke(&view, "1Sort()", 200);
    QTest::qWait(50);
    delayedInvoker->Invoke(&view, "1Sort()", 10);
    delayedInvoker->Invoke(&view, "1Sort()", 1000);
    QCOMPARE(delayedInvoker->PendingCount(), 1);
    const QList<QTimer*> timers = ActiveTimers();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 200);
    // Not started again: at least 50 ms of the first request's time have
    // passed (Qt's default timers may be off by 5 %).
    QVERIFY2(timers.first()->remainingTime() <= 160, qPrintable(QString::number(timers.first()->remainingTime())));
    QTRY_COMPARE(view.m_calls, 1);
    QCOMPARE(delayedInvoker->PendingCount(), 0);
    QVERIFY(ActiveTimers().isEmpty());
}

void TestTimers::differentTargetsGetIndependentCalls()
{
    Target first;
    Target second;
    delayedInvoker->Invoke(&first, "1Sort()", 20);
    delayedInvoker->Invoke(&second, "1Sort()", 20);
    delayedInvoker->Invoke(&first, "1SortAgain()", 20);
    QCOMPARE(delayedInvoker->PendingCount(), 3);
    QTRY_COMPARE(delayedInvoker->PendingCount(), 0);
    QCOMPARE(first.m_calls, 2);
    QCOMPARE(second.m_calls, 1);
}

void TestTimers::slotThatReinvokesItselfIsCalledAgain()
{
    Target view;
    view.m_reinvokeBudget = 2;
    delayedInvoker->Invoke(&view, "1SortAgain()", 20);
    QTRY_COMPARE(view.m_calls, 3);
    QTRY_COMPARE(delayedInvoker->PendingCount(), 0);
    QVERIFY(ActiveTimers().isEmpty());
    QCOMPARE(view.m_calls, 3);
}

void TestTimers::badSlotNameLeavesNothingPending()
{
    Target view;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such slot"));
    delayedInvoker->Invoke(&view, "1NoSuchSlot()", 10);
    QTRY_COMPARE(delayedInvoker->PendingCount(), 0);
    // The key is free again: a good request is honoured.
    delayedInvoker->Invoke(&view, "1Sort()", 10);
    QTRY_COMPARE(view.m_calls, 1);
}

// A new object built where a destroyed target lived must not be taken for
// the old one: its request is scheduled and honoured, and the old call is
// never made.
void TestTimers::destroyedTargetIsDroppedAndItsAddressReusable()
{
    alignas(Target) unsigned char storage[sizeof(Target)];
    auto* old = new (storage) Target;
    delayedInvoker->Invoke(old, "1Sort()", 100);
    old->~Target();
    QCOMPARE(delayedInvoker->PendingCount(), 0);
    QVERIFY(ActiveTimers().isEmpty());

    auto* reborn = new (storage) Target;
    delayedInvoker->Invoke(reborn, "1Sort()", 10);
    QCOMPARE(delayedInvoker->PendingCount(), 1);
    QTRY_COMPARE(reborn->m_calls, 1);
    QVERIFY(ActiveTimers().isEmpty());
    reborn->~Target();
}

void TestTimers::deletingInvokerDropsPendingCalls()
{
    Target view;
    delayedInvoker->Invoke(&view, "1Sort()", 10);
    delete mp_invoker;
    mp_invoker = nullptr;
    QVERIFY(!delayedInvoker);
    QTest::qWait(50);
    QCOMPARE(view.m_calls, 0);
}

QTEST_GUILESS_MAIN(TestTimers)
#include "tst_timers.moc"

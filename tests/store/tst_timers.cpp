#include "store/DelayedInvoker.h"
#include "store/TimerManager.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QtTest>
#include <new>

namespace {

// A target whose slots record when they ran.
class Target : public QObject {
    Q_OBJECT

public:
    explicit Target(QElapsedTimer* ip_clock = nullptr) : mp_clock(ip_clock) {}

    QList<qint64> m_calls;
    int m_reinvokeBudget = 0;

public slots:
    void Sort() { m_calls.append(mp_clock ? mp_clock->elapsed() : 0); }
    void SortAgain()
    {
        Sort();
        if (m_reinvokeBudget-- > 0)
            delayedInvoker->Invoke(this, "1SortAgain()", 20);
    }

private:
    QElapsedTimer* mp_clock;
};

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
    QElapsedTimer clock;
    Target view(&clock);
    clock.start();
    delayedInvoker->Invoke(&view, "1Sort()", 200);
    QTest::qWait(50);
    delayedInvoker->Invoke(&view, "1Sort()", 10);
    delayedInvoker->Invoke(&view, "1Sort()", 1000);
    QCOMPARE(delayedInvoker->PendingCount(), 1);
    QTRY_COMPARE(view.m_calls.size(), 1);
    // Qt's default (coarse) timers may fire up to 5 % early; the 10 ms request
    // would have called at about 60 ms, the 1000 ms one at about 1000.
    QVERIFY2(view.m_calls[0] >= 180 && view.m_calls[0] < 1000, qPrintable(QString::number(view.m_calls[0])));
    QTest::qWait(300);
    QCOMPARE(view.m_calls.size(), 1);
    QCOMPARE(delayedInvoker->PendingCount(), 0);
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
    QCOMPARE(first.m_calls.size(), 2);
    QCOMPARE(second.m_calls.size(), 1);
}

void TestTimers::slotThatReinvokesItselfIsCalledAgain()
{
    Target view;
    view.m_reinvokeBudget = 2;
    delayedInvoker->Invoke(&view, "1SortAgain()", 20);
    QTRY_COMPARE(view.m_calls.size(), 3);
    QTRY_COMPARE(delayedInvoker->PendingCount(), 0);
    QTest::qWait(60);
    QCOMPARE(view.m_calls.size(), 3);
}

void TestTimers::badSlotNameLeavesNothingPending()
{
    Target view;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such slot"));
    delayedInvoker->Invoke(&view, "1NoSuchSlot()", 10);
    QTRY_COMPARE(delayedInvoker->PendingCount(), 0);
    // The key is free again: a good request is honoured.
    delayedInvoker->Invoke(&view, "1Sort()", 10);
    QTRY_COMPARE(view.m_calls.size(), 1);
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

    auto* reborn = new (storage) Target;
    delayedInvoker->Invoke(reborn, "1Sort()", 10);
    QCOMPARE(delayedInvoker->PendingCount(), 1);
    QTRY_COMPARE(reborn->m_calls.size(), 1);
    QTest::qWait(150);
    QCOMPARE(reborn->m_calls.size(), 1);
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
    QVERIFY(view.m_calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestTimers)
#include "tst_timers.moc"

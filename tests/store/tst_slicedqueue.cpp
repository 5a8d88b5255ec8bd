// The sliced queue: order across turns, unfinished steps, nested event loops,
// clearing and the idle report.
#include "store/SlicedQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QtTest>
#include <vector>

namespace {

constexpr int kMarker = -1;

// Posts a call behind whatever is posted already: it runs on a later turn of
// the event loop, after the events that wait before it.
template <class Work>
void Post(QObject* ip_context, Work i_work)
{
    QMetaObject::invokeMethod(ip_context, i_work, Qt::QueuedConnection);
}

void DeliverPosted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

class TestSlicedQueue : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SlicedQueue::SetStepsPerTurnForTests(0); }

    void stepsRunInOrderAndTheLoopTurnsBetweenSlices();
    void unfinishedStepRunsAgainBeforeLaterOnes();
    void nestedEventLoopInStepRunsNoLaterStep();
    void clearDropsPendingSteps();
    void stepMayDeleteItsQueue();
};

// Three steps a turn: an event posted by the first step runs after the third
// and before the fourth; nothing runs inside Enqueue; one Idle at the end.
void TestSlicedQueue::stepsRunInOrderAndTheLoopTurnsBetweenSlices()
{
    SlicedQueue::SetStepsPerTurnForTests(3);
    SlicedQueue queue;
    QSignalSpy idle(&queue, &SlicedQueue::Idle);
    std::vector<int> ran;
    bool idleInsideStep = false;
    for (int i = 0; i < 8; ++i)
        queue.Enqueue([&, i] {
            idleInsideStep = idleInsideStep || queue.IsIdle();
            if (i == 0)
                Post(&queue, [&] { ran.push_back(kMarker); });
            ran.push_back(i);
            return true;
        });
    QVERIFY(ran.empty());
    QVERIFY(!queue.IsIdle());
    QVERIFY(idle.wait(10000));
    QCOMPARE(ran, (std::vector<int>{0, 1, 2, kMarker, 3, 4, 5, 6, 7}));
    QCOMPARE(idle.count(), 1);
    QVERIFY(queue.IsIdle());
    QVERIFY(!idleInsideStep);
}

// A step that returns false is called again on the next turn before any step
// queued after it, including one it queued itself.
void TestSlicedQueue::unfinishedStepRunsAgainBeforeLaterOnes()
{
    SlicedQueue::SetStepsPerTurnForTests(1);
    SlicedQueue queue;
    QSignalSpy idle(&queue, &SlicedQueue::Idle);
    std::vector<int> ran;
    int calls = 0;
    queue.Enqueue([&] {
        ++calls;
        ran.push_back(10 + calls);
        if (calls == 1) {
            Post(&queue, [&] { ran.push_back(kMarker); });
            queue.Enqueue([&] { ran.push_back(3); return true; });
        }
        return calls == 3;
    });
    queue.Enqueue([&] { ran.push_back(2); return true; });
    QVERIFY(idle.wait(10000));
    QCOMPARE(ran, (std::vector<int>{11, kMarker, 12, 13, 2, 3}));
}

// A step that runs a nested event loop (a modal dialog) while more steps wait,
// and while more are queued from inside that loop: none of them runs before
// the step returns, and then all run in order.
void TestSlicedQueue::nestedEventLoopInStepRunsNoLaterStep()
{
    SlicedQueue::SetStepsPerTurnForTests(1);
    SlicedQueue queue;
    QSignalSpy idle(&queue, &SlicedQueue::Idle);
    std::vector<int> ran;
    int nestedTurns = 0;
    queue.Enqueue([&] {
        ran.push_back(0);
        QEventLoop nested;
        std::function<void()> turn = [&] {
            if (++nestedTurns == 2)
                queue.Enqueue([&] { ran.push_back(3); return true; });
            if (nestedTurns == 6)
                nested.quit();
            else
                Post(&nested, turn);
        };
        Post(&nested, turn);
        nested.exec();
        ran.push_back(kMarker);
        return true;
    });
    queue.Enqueue([&] { ran.push_back(1); return true; });
    queue.Enqueue([&] { ran.push_back(2); return true; });
    QVERIFY(idle.wait(10000));
    QCOMPARE(nestedTurns, 6);
    QCOMPARE(ran, (std::vector<int>{0, kMarker, 1, 2, 3}));
}

// Clearing drops what waits, from outside and from inside a step (an
// unfinished step included), reports Idle once, and the queue runs what is
// queued afterwards.
void TestSlicedQueue::clearDropsPendingSteps()
{
    SlicedQueue::SetStepsPerTurnForTests(1);
    SlicedQueue queue;
    QSignalSpy idle(&queue, &SlicedQueue::Idle);
    std::vector<int> ran;
    queue.Enqueue([&] { ran.push_back(0); return true; });
    queue.Clear();
    QCOMPARE(idle.count(), 1);
    QVERIFY(queue.IsIdle());
    DeliverPosted();
    QVERIFY(ran.empty());

    queue.Enqueue([&] { ran.push_back(1); return true; });
    queue.Enqueue([&] {
        ran.push_back(2);
        queue.Clear();
        return false;
    });
    queue.Enqueue([&] { ran.push_back(3); return true; });
    QVERIFY(idle.wait(10000));
    DeliverPosted();
    QCOMPARE(ran, (std::vector<int>{1, 2}));
    QCOMPARE(idle.count(), 2);

    queue.Enqueue([&] { ran.push_back(4); return true; });
    QVERIFY(idle.wait(10000));
    QCOMPARE(ran, (std::vector<int>{1, 2, 4}));
}

// The owner of a queue may go away while one of its steps runs (the window
// closes during a burst): the queue stops without touching freed memory.
void TestSlicedQueue::stepMayDeleteItsQueue()
{
    auto* queue = new SlicedQueue;
    QObject::connect(queue, &SlicedQueue::Idle, [] { QFAIL("a deleted queue reports nothing"); });
    std::vector<int> ran;
    queue->Enqueue([&] {
        ran.push_back(0);
        delete queue;
        return false;
    });
    queue->Enqueue([&] { ran.push_back(1); return true; });
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t(1), 10000);
    DeliverPosted();
    QCOMPARE(ran, std::vector<int>{0});
}

QTEST_GUILESS_MAIN(TestSlicedQueue)
#include "tst_slicedqueue.moc"

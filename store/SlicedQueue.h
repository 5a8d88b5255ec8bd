#pragma once

#include <QObject>
#include <deque>
#include <functional>

// Runs work that outside input drives on the GUI thread in slices: steps run
// in the order they were queued, a few milliseconds' worth per event-loop
// turn, and the loop turns between slices so that the window keeps answering.
class SlicedQueue : public QObject {
    Q_OBJECT

public:
    // Runs a piece of work; returns true when that work is done, false when
    // more remains: it is then called again on a later turn, before anything
    // queued after it.
    using Step = std::function<bool()>;

    // The work run in one event-loop turn before the queue yields.
    static constexpr qint64 kTurnBudgetMs = 12;

    explicit SlicedQueue(QObject* ip_parent = nullptr);

    // Runs i_step after every step queued before it, never inside this call:
    // at the earliest on the next event-loop turn.
    void Enqueue(Step i_step);
    // Drops every pending step. A step that is running goes on to its end and
    // is not called again.
    void Clear();
    // Nothing pending and no step running.
    bool IsIdle() const;
    // The steps that wait; a step that is running is not counted.
    std::size_t PendingSteps() const { return m_steps.size(); }

    // For tests: with i_steps above 0 a turn ends after that many step calls
    // instead of when the time budget is spent, so that slicing does not
    // depend on the machine's speed; 0 restores the time budget. Applies to
    // every queue.
    static void SetStepsPerTurnForTests(int i_steps);

signals:
    // The queue ran dry: its last step is done, or its steps were dropped.
    void Idle();

private:
    void ScheduleTurn();
    void RunTurn();

    std::deque<Step> m_steps;
    bool m_turnPosted = false;
    // A step is on the stack; a nested event loop inside it runs no other.
    bool m_running = false;
    // Counts Clear() calls, so that a step cleared while it ran is not put back.
    quint64 m_clears = 0;
};

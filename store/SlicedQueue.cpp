#include "SlicedQueue.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {

int stepsPerTurnForTests = 0;

// Tells when a turn has done its share of work: by the time spent, or by the
// number of step calls when a test asked for that.
class TurnBudget {
public:
    TurnBudget() { m_timer.start(); }
    void Count() { ++m_steps; }
    bool Spent() const
    {
        if (stepsPerTurnForTests > 0)
            return m_steps >= stepsPerTurnForTests;
        return m_timer.elapsed() >= SlicedQueue::kTurnBudgetMs;
    }

private:
    QElapsedTimer m_timer;
    int m_steps = 0;
};

} // namespace

SlicedQueue::SlicedQueue(QObject* ip_parent) : QObject(ip_parent) {}

void SlicedQueue::Enqueue(Step i_step)
{
    m_steps.push_back(std::move(i_step));
    if (!m_running)
        ScheduleTurn();
}

void SlicedQueue::Clear()
{
    ++m_clears;
    const bool dropped = !m_steps.empty();
    m_steps.clear();
    // A running turn reports the end itself once its step returns.
    if (dropped && !m_running)
        emit Idle();
}

bool SlicedQueue::IsIdle() const
{
    return m_steps.empty() && !m_running;
}

void SlicedQueue::SetStepsPerTurnForTests(int i_steps)
{
    stepsPerTurnForTests = i_steps;
}

// A posted call, so that the input, timer and socket events that are already
// waiting are handled before the next slice.
void SlicedQueue::ScheduleTurn()
{
    if (m_turnPosted)
        return;
    m_turnPosted = true;
    QMetaObject::invokeMethod(this, [this] { RunTurn(); }, Qt::QueuedConnection);
}

// Runs steps until the budget is spent or none is left; at least one step runs
// per turn. Reached from a nested event loop inside a step, it does nothing:
// the outer turn goes on once that step returns, so no later step overtakes it.
void SlicedQueue::RunTurn()
{
    m_turnPosted = false;
    if (m_running || m_steps.empty())
        return;
    QPointer<SlicedQueue> alive(this);
    TurnBudget budget;
    m_running = true;
    while (!m_steps.empty() && !budget.Spent()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        const quint64 clears = m_clears;
        const bool done = step();
        if (!alive)
            return;
        if (!done && clears == m_clears)
            m_steps.push_front(std::move(step));
        budget.Count();
    }
    m_running = false;
    if (m_steps.empty())
        emit Idle();
    else
        ScheduleTurn();
}

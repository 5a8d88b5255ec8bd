#include "Data.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

// Mark and sweep of the items that no Primary item reaches. Marking walks a
// work list, so every reached item is followed once, however the items lie in
// memory: a long chain costs what a random graph of the same size costs.

namespace {

void WriteLine(const std::string& i_line)
{
    std::cout << i_line << std::endl;
}

} // namespace

// Marks every item reached from the roots: connections are followed out of
// Primary and Secondary items; Tertiary items are marked but lead nowhere.
// Returns how many items it marked.
size_t Data::MarkReachable(std::vector<ItemBody*>& io_work)
{
    size_t marked = 0;
    while (!io_work.empty()) {
        const ItemBody* body = io_work.back();
        io_work.pop_back();
        if (body->GetType()->GetPrimacy() == Tertiary)
            continue;
        for (const auto& group : body->Connections()) {
            for (const Item& other : group.second) {
                ItemBody* next = other.Body();
                if (next->IsReached())
                    continue;
                next->SetReached();
                ++marked;
                io_work.push_back(next);
            }
        }
    }
    return marked;
}

int Data::RemoveDisconnectedItems()
{
    QElapsedTimer timer;
    timer.start();

    size_t total = 0;
    for (const auto& entry : m_types)
        total += entry.second->ItemCount();

    // The marks live in the items themselves, and every mark is cleared
    // again below, whether or not the sweep runs. Should the marking or the
    // listing below end early (a list failing to grow throws std::bad_alloc),
    // the guard clears them all: a mark left set would make the next clean-up
    // take the item as followed already and remove what only it reaches.
    auto clearMarks = qScopeGuard([this] {
        for (const auto& entry : m_types)
            entry.second->ForEachItem([](ItemBody* ip_body) { ip_body->ClearReached(); });
    });
    std::vector<ItemBody*> work;
    for (const auto& entry : m_types) {
        if (entry.second->GetPrimacy() != Primary)
            continue;
        entry.second->ForEachItem([&](ItemBody* ip_body) {
            ip_body->SetReached();
            work.push_back(ip_body);
        });
    }
    const size_t roots = work.size();
    const size_t reached = roots + MarkReachable(work);

    // Nothing beyond the roots was reached: sweep whatever the number.
    // Otherwise fewer than 1000 removable items are not worth a sweep.
    const uint32_t unreached = uint32_t(total - reached);
    const bool sweep = reached == roots || unreached >= 1000;
    std::vector<ItemBody*> doomed;
    for (const auto& entry : m_types) {
        entry.second->ForEachItem([&](ItemBody* ip_body) {
            if (ip_body->IsReached())
                ip_body->ClearReached();
            else if (sweep)
                doomed.push_back(ip_body);
        });
    }
    clearMarks.dismiss();
    if (!sweep) {
        WriteLine(std::to_string(unreached) + " or fewer items to remove, skipping, " +
                  std::to_string(timer.elapsed()) + " milliseconds elapsed. ");
        return 0;
    }
    WriteLine(std::to_string(total) + " total items, " + std::to_string(reached) + " connected items.");
    std::sort(doomed.begin(), doomed.end());

    // The operation keeps every body of the list allocated until the sweep is
    // over, so an item that a handler removed before its turn is still there
    // to be recognised, and its address cannot be taken by a new item.
    Operation operation(this);
    int removed = 0;
    for (ItemBody* body : doomed) {
        if (body->IsRemoved())
            continue;
        body->Remove();
        ++removed;
    }
    WriteLine(std::to_string(removed) + " disconnected items removed, " + std::to_string(timer.elapsed()) +
              " milliseconds elapsed. ");
    return removed;
}

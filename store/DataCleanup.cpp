#include "Data.h"

#include <QElapsedTimer>
#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

// Mark and sweep of the items that no Primary item reaches. Marking walks a
// work list, so every reached item is followed once, however the items lie in
// memory: a long chain costs what a random graph of the same size costs.

namespace {

using MarkedSet = absl::flat_hash_set<const ItemBody*>;

// Marks every item reached from the roots: connections are followed out of
// Primary and Secondary items; Tertiary items are marked but lead nowhere.
void MarkReachable(std::vector<const ItemBody*>& io_work, MarkedSet& io_marked)
{
    while (!io_work.empty()) {
        const ItemBody* body = io_work.back();
        io_work.pop_back();
        if (body->GetType()->GetPrimacy() == Tertiary)
            continue;
        for (const auto& group : body->Connections()) {
            for (const Item& other : group.second) {
                if (io_marked.insert(other.Body()).second)
                    io_work.push_back(other.Body());
            }
        }
    }
}

void WriteLine(const std::string& i_line)
{
    std::cout << i_line << std::endl;
}

} // namespace

int Data::RemoveDisconnectedItems()
{
    QElapsedTimer timer;
    timer.start();

    size_t total = 0;
    for (const auto& entry : m_types)
        total += entry.second->ItemCount();

    MarkedSet marked;
    marked.reserve(total);
    std::vector<const ItemBody*> work;
    for (const auto& entry : m_types) {
        if (entry.second->GetPrimacy() != Primary)
            continue;
        entry.second->ForEachItem([&](const ItemBody* ip_body) {
            marked.insert(ip_body);
            work.push_back(ip_body);
        });
    }
    const size_t roots = marked.size();
    MarkReachable(work, marked);
    const size_t reached = marked.size();

    // Nothing beyond the roots was reached: sweep whatever the number.
    // Otherwise fewer than 1000 removable items are not worth a sweep.
    const uint32_t unreached = uint32_t(total - reached);
    if (reached != roots && unreached < 1000) {
        WriteLine(std::to_string(unreached) + " or fewer items to remove, skipping, " +
                  std::to_string(timer.elapsed()) + " milliseconds elapsed. ");
        return 0;
    }
    WriteLine(std::to_string(total) + " total items, " + std::to_string(reached) + " connected items.");

    std::vector<ItemBody*> doomed;
    for (const auto& entry : m_types) {
        if (entry.second->GetPrimacy() == Primary)
            continue;
        entry.second->ForEachItem([&](ItemBody* ip_body) {
            if (!marked.contains(ip_body))
                doomed.push_back(ip_body);
        });
    }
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

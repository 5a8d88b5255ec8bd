// The served order of the uploads: numbering a new entry, and the kept copy
// of the order that lets admissions ahead of the queue's end defer the
// renumbering to the next reader.
#include "UploadQueueOrder.h"

#include "store/Data.h"

namespace {

void Number(const Item& i_entry, qint64 i_number)
{
    if (i_entry["effective_upload_order"].AsInt64() == i_number && i_entry.IsConnected("effective_upload_order"))
        return;
    i_entry += d.GetType("effective_upload_order")->GetItem(Value(static_cast<long long>(i_number)));
}

} // namespace

// With no last entry known, the last of the numbered order is taken (or the
// entry is the first and gets 1). An entry that ranks behind the last one
// follows it; any other is inserted before the first entry it outranks.
void UploadQueueOrder::Place(const Item& i_entry)
{
    if (m_lastOrderedUpload.IsNull()) {
        if (!m_kept)
            Build();
        if (m_runs.empty()) {
            Number(i_entry, 1);
            m_lastOrderedUpload = i_entry;
            Append(i_entry, i_entry["user"], i_entry["upload_order"].AsInt());
            return;
        }
        m_lastOrderedUpload = m_runs.back().m_entries.back().first;
    }
    if (m_compare(m_lastOrderedUpload, i_entry)) {
        Settle();
        const qint64 number = m_lastOrderedUpload["effective_upload_order"].AsInt64() + 1;
        if (m_kept && IsLastOfOrder(m_lastOrderedUpload))
            Append(i_entry, i_entry["user"], i_entry["upload_order"].AsInt());
        else
            Invalidate();
        Number(i_entry, number);
        m_lastOrderedUpload = i_entry;
        return;
    }
    if (!m_kept)
        Build();
    m_lastOrderedUpload = m_runs.back().m_entries.back().first;
    InsertAhead(i_entry);
    m_behind = true;
}

void UploadQueueOrder::Settle()
{
    if (m_kept && m_behind)
        Write(Item());
    m_behind = false;
}

void UploadQueueOrder::Invalidate()
{
    m_runs.clear();
    m_kept = false;
    m_behind = false;
}

void UploadQueueOrder::Forget(const Item& i_entry)
{
    if (m_kept && m_behind)
        Write(i_entry);
    Invalidate();
    if (m_lastOrderedUpload == i_entry)
        m_lastOrderedUpload = Item();
}

// Every numbered entry, whatever its status, by number; equal numbers in
// identity order.
void UploadQueueOrder::Build()
{
    m_runs.clear();
    for (const Item& entry : d.GetType("upload_entry")->GetItems().SortNumericBy("effective_upload_order", true))
        Append(entry, entry["user"], entry["upload_order"].AsInt());
    m_kept = true;
    m_behind = false;
}

void UploadQueueOrder::Append(const Item& i_entry, const Item& i_user, int i_order)
{
    if (!m_runs.empty() && m_runs.back().m_user == i_user) {
        Run& run = m_runs.back();
        run.m_entries.emplace_back(i_entry, i_order);
        run.m_maxOrder = std::max(run.m_maxOrder, i_order);
        return;
    }
    m_runs.push_back(Run{i_user, {{i_entry, i_order}}, i_order});
}

// The first entry m with "entry before m" is found run by run: a run of
// another user is passed over whole when that user ranks higher, taken
// whole when lower, and only on a tie (or for the entry's own user) is the
// arrival order looked at, and then only when the run holds a later arrival.
void UploadQueueOrder::InsertAhead(const Item& i_entry)
{
    const Item user = i_entry["user"];
    const int order = i_entry["upload_order"].AsInt();
    const Rank rank = m_rankOf(user);
    for (auto run = m_runs.begin(); run != m_runs.end(); ++run) {
        if (run->m_user != user) {
            const Rank other = m_rankOf(run->m_user);
            if (other < rank)
                return InsertBefore(run, 0, i_entry, user, order);
            if (rank < other)
                continue;
        }
        if (order >= run->m_maxOrder)
            continue;
        for (size_t index = 0; index < run->m_entries.size(); ++index)
            if (order < run->m_entries[index].second)
                return InsertBefore(run, index, i_entry, user, order);
    }
    Append(i_entry, user, order);
}

void UploadQueueOrder::InsertBefore(Runs::iterator i_run, size_t i_index, const Item& i_entry, const Item& i_user,
                                    int i_order)
{
    if (i_run->m_user == i_user) {
        i_run->m_entries.insert(i_run->m_entries.begin() + std::ptrdiff_t(i_index), {i_entry, i_order});
        i_run->m_maxOrder = std::max(i_run->m_maxOrder, i_order);
        return;
    }
    if (i_index == 0 && i_run != m_runs.begin() && std::prev(i_run)->m_user == i_user) {
        Run& previous = *std::prev(i_run);
        previous.m_entries.emplace_back(i_entry, i_order);
        previous.m_maxOrder = std::max(previous.m_maxOrder, i_order);
        return;
    }
    if (i_index > 0) {
        Run tail{i_run->m_user, {i_run->m_entries.begin() + std::ptrdiff_t(i_index), i_run->m_entries.end()}, 0};
        i_run->m_entries.resize(i_index);
        for (Run* run : {&*i_run, &tail}) {
            run->m_maxOrder = run->m_entries.front().second;
            for (const auto& entry : run->m_entries)
                run->m_maxOrder = std::max(run->m_maxOrder, entry.second);
        }
        i_run = m_runs.insert(std::next(i_run), std::move(tail));
    }
    m_runs.insert(i_run, Run{i_user, {{i_entry, i_order}}, i_order});
}

bool UploadQueueOrder::IsLastOfOrder(const Item& i_entry) const
{
    return !m_runs.empty() && m_runs.back().m_entries.back().first == i_entry;
}

// 1, 2, 3 ... in order; the skipped entry keeps its place in the count.
void UploadQueueOrder::Write(const Item& i_skipped)
{
    qint64 number = 1;
    for (const Run& run : m_runs)
        for (const auto& entry : run.m_entries) {
            if (entry.first != i_skipped)
                Number(entry.first, number);
            ++number;
        }
}

#include "SnapshotContent.h"

#include "AddressSort.h"
#include "Log.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstdint>

namespace {

const std::string_view valueMask = "********";

bool TooLong(const ItemBody* ip_body)
{
    return ip_body->ValueView().size() > maxSnapshotString;
}

void LogTooLong(const Type* ip_type, size_t i_count)
{
    Log("Configuration Data", 1,
        QString("Left %1 items of type \"%2\" out of the snapshot: their values are longer than %3 bytes.")
            .arg(i_count)
            .arg(QString::fromStdString(ip_type->Name()))
            .arg(maxSnapshotString));
}

// Ids are given in the order of writing, from 1: type after type, each
// type's items in identity order.
void WriteTypes(SnapshotWriter& io_writer, const SnapshotContent& i_content,
                const absl::flat_hash_set<const ItemBody*>& i_masked)
{
    int32_t nextId = 1;
    WriteType<int>(io_writer, int(i_content.size()));
    for (const SnapshotTypeContent& type : i_content) {
        WriteString(io_writer, type.mp_type->Name());
        const bool valueLess = type.mp_type->IsNull();
        WriteType<bool>(io_writer, valueLess);
        WriteType<int>(io_writer, int(type.m_items.size()));
        for (const ItemBody* body : type.m_items) {
            WriteType<int>(io_writer, nextId++);
            if (valueLess)
                continue;
            WriteString(io_writer, i_masked.contains(body) ? valueMask : body->ValueView());
        }
    }
}

// The ids of one written type's items, indexed on first use: most types are
// never looked up, and one type's index stays small enough to be fast.
class TypeIds {
public:
    TypeIds(const std::vector<const ItemBody*>& i_items, int32_t i_firstId) : mp_items(&i_items), m_firstId(i_firstId) {}
    // Starts loading what a look-up of the item will read.
    void Prefetch(const ItemBody* ip_body)
    {
        Index();
        m_ids.prefetch(ip_body);
    }
    // The item's id, or 0 when it was not written.
    int32_t Find(const ItemBody* ip_body)
    {
        Index();
        const auto found = m_ids.find(ip_body);
        return found == m_ids.end() ? 0 : found->second;
    }

private:
    void Index()
    {
        if (m_indexed)
            return;
        m_ids.reserve(mp_items->size());
        for (size_t n = 0; n < mp_items->size(); ++n)
            m_ids.emplace((*mp_items)[n], m_firstId + int32_t(n));
        m_indexed = true;
    }

    const std::vector<const ItemBody*>* mp_items;
    int32_t m_firstId;
    bool m_indexed = false;
    absl::flat_hash_map<const ItemBody*, int32_t> m_ids;
};

using TypeRanks = absl::flat_hash_map<const Type*, size_t>;

// A connection of a written item whose other end's id is still to be found.
struct PendingEnd {
    int32_t m_id;
    TypeIds* mp_otherIds;
    const ItemBody* mp_other;
};

// The connections of a batch of items are gathered, with their look-ups
// prefetched, before any id is looked up: the cache misses of a batch then
// overlap instead of coming one after another.
constexpr size_t connectionBatch = 64;

// Gathers the connections of one item whose other end may have a larger id:
// ends of earlier types, and earlier ends of the same type, have smaller ones.
void GatherEnds(const ItemBody* ip_body, int32_t i_id, size_t i_rank, const TypeRanks& i_ranks,
                std::vector<TypeIds>& io_ids, std::vector<PendingEnd>& io_pending)
{
    for (const auto& group : ip_body->Connections()) {
        const auto typeRank = i_ranks.find(group.first);
        if (typeRank == i_ranks.end() || typeRank->second < i_rank)
            continue;
        const bool sameType = typeRank->second == i_rank;
        TypeIds& typeIds = io_ids[typeRank->second];
        for (const Item& other : group.second) {
            if (sameType && other.Body() < ip_body)
                continue;
            typeIds.Prefetch(other.Body());
            io_pending.push_back(PendingEnd{i_id, &typeIds, other.Body()});
        }
    }
}

// Writes the gathered pairs, each item's larger ids in ascending order;
// returns how many were written.
int WritePending(SnapshotWriter& io_writer, const std::vector<PendingEnd>& i_pending, std::vector<int32_t>& io_larger)
{
    int count = 0;
    for (size_t n = 0; n < i_pending.size();) {
        const int32_t id = i_pending[n].m_id;
        io_larger.clear();
        for (; n < i_pending.size() && i_pending[n].m_id == id; ++n) {
            const int32_t otherId = i_pending[n].mp_otherIds->Find(i_pending[n].mp_other);
            if (otherId > id)
                io_larger.push_back(otherId);
        }
        std::sort(io_larger.begin(), io_larger.end());
        for (int32_t other : io_larger) {
            WriteType<int>(io_writer, id);
            WriteType<int>(io_writer, other);
        }
        count += int(io_larger.size());
    }
    return count;
}

// Each connection is taken at its end with the smaller id, so the pairs come
// out in ascending order. Ids follow the types' order in the file, then
// identity order.
void WriteConnections(SnapshotWriter& io_writer, const SnapshotContent& i_content)
{
    TypeRanks ranks;
    std::vector<TypeIds> ids;
    int32_t firstId = 1;
    for (size_t n = 0; n < i_content.size(); ++n) {
        ranks.emplace(i_content[n].mp_type, n);
        ids.emplace_back(i_content[n].m_items, firstId);
        firstId += int32_t(i_content[n].m_items.size());
    }
    // The count goes in front of the pairs; it is filled in once known.
    const size_t countPosition = io_writer.Position();
    WriteType<int>(io_writer, 0);
    int count = 0;
    std::vector<PendingEnd> pending;
    std::vector<int32_t> larger;
    int32_t id = 0;
    for (size_t rank = 0; rank < i_content.size(); ++rank) {
        const std::vector<const ItemBody*>& items = i_content[rank].m_items;
        for (size_t start = 0; start < items.size(); start += connectionBatch) {
            pending.clear();
            const size_t end = std::min(items.size(), start + connectionBatch);
            for (size_t n = start; n < end; ++n)
                GatherEnds(items[n], ++id, rank, ranks, ids, pending);
            count += WritePending(io_writer, pending, larger);
        }
    }
    io_writer.PatchInt(countPosition, count);
}

} // namespace

std::vector<const ItemBody*> SnapshotItemsOf(const Type* ip_type)
{
    std::vector<const ItemBody*> items;
    items.reserve(ip_type->ItemCount());
    ip_type->ForEachItem([&](const ItemBody* ip_body) { items.push_back(ip_body); });
    // Sorted first, so the values are then visited in address order.
    SortByAddress(items);
    if (!ip_type->IsNull()) {
        const auto kept = std::remove_if(items.begin(), items.end(), TooLong);
        if (kept != items.end())
            LogTooLong(ip_type, size_t(items.end() - kept));
        items.erase(kept, items.end());
    }
    return items;
}

void WriteSnapshotContent(SnapshotWriter& io_writer, const SnapshotContent& i_content,
                          const absl::flat_hash_set<const ItemBody*>& i_masked)
{
    WriteTypes(io_writer, i_content, i_masked);
    WriteConnections(io_writer, i_content);
}

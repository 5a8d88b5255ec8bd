#include "SnapshotImage.h"

#include "Log.h"

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <algorithm>

namespace {

// The ids read so far. A file written by this program numbers its items
// 1, 2, 3, ... in order, so the map from id to record is made only when an id
// comes out of order; until then a new id cannot repeat an earlier one.
class IdIndex {
public:
    // The record of the id, or null when it is new.
    SnapshotItemInfo* Find(std::vector<SnapshotItemInfo>& io_items, int32_t i_id)
    {
        if (m_ascending && (io_items.empty() || i_id > io_items.back().m_id))
            return nullptr;
        if (m_ascending) {
            m_ascending = false;
            for (uint32_t n = 0; n < io_items.size(); ++n)
                m_map.emplace(io_items[n].m_id, n);
        }
        const auto found = m_map.find(i_id);
        return found == m_map.end() ? nullptr : &io_items[found->second];
    }
    void Added(const std::vector<SnapshotItemInfo>& i_items)
    {
        if (!m_ascending)
            m_map.emplace(i_items.back().m_id, uint32_t(i_items.size() - 1));
    }

private:
    bool m_ascending = true;
    absl::flat_hash_map<int32_t, uint32_t> m_map;
};

// Finds records by id once they are sorted: by arithmetic when the ids run
// without gaps, else by binary search.
class SortedIds {
public:
    explicit SortedIds(const std::vector<SnapshotItemInfo>& i_items) : m_items(i_items)
    {
        m_dense = !i_items.empty() &&
                  int64_t(i_items.back().m_id) - int64_t(i_items.front().m_id) == int64_t(i_items.size()) - 1;
    }
    bool Find(int32_t i_id, uint32_t& o_index) const
    {
        if (m_items.empty())
            return false;
        if (m_dense) {
            const int64_t offset = int64_t(i_id) - int64_t(m_items.front().m_id);
            if (offset < 0 || offset >= int64_t(m_items.size()))
                return false;
            o_index = uint32_t(offset);
            return true;
        }
        const auto at = std::lower_bound(m_items.begin(), m_items.end(), i_id,
                                         [](const SnapshotItemInfo& a, int32_t b) { return a.m_id < b; });
        if (at == m_items.end() || at->m_id != i_id)
            return false;
        o_index = uint32_t(at - m_items.begin());
        return true;
    }

private:
    const std::vector<SnapshotItemInfo>& m_items;
    bool m_dense = false;
};

// The fewest bytes of one item record (its id, and a string count when the
// type is valued) and of one connection.
constexpr size_t idBytes = 4;
constexpr size_t pairBytes = 2 * idBytes;

// Room for the claimed number of further records, bounded by what the bytes
// left can hold: a count read from the file allocates nothing by itself.
// A quarter more is taken each time, so that the smaller types after a large
// one rarely move the records, and many small types copy little.
template <class T>
void MakeRoom(std::vector<T>& io_records, int i_claimed, size_t i_fitting)
{
    if (i_claimed <= 0)
        return;
    const size_t wanted = io_records.size() + std::min(size_t(i_claimed), i_fitting);
    if (wanted > io_records.capacity())
        io_records.reserve(wanted + wanted / 4);
}

void ParseType(SnapshotReader& io_reader, const Data& i_data, SnapshotImage& io_image, IdIndex& io_index)
{
    std::string_view name;
    ReadString(io_reader, name);
    bool valueLess = false;
    ReadType<bool>(io_reader, valueLess);
    Type* type = i_data.HasType(name);
    int count = 0;
    ReadType<int>(io_reader, count);
    if (type)
        MakeRoom(io_image.m_items, count, io_reader.Remaining() / (valueLess ? idBytes : 2 * idBytes));
    for (int n = 0; n < count; ++n) {
        int id = 0;
        ReadType<int>(io_reader, id);
        std::string_view value;
        if (!valueLess)
            ReadString(io_reader, value);
        if (!type)
            continue;
        SnapshotItemInfo* earlier = io_index.Find(io_image.m_items, id);
        if (!earlier) {
            io_image.m_items.push_back(SnapshotItemInfo{id, type, value, Item()});
            io_index.Added(io_image.m_items);
            continue;
        }
        // A later record of the same id wins: its type, and its value when it has one.
        earlier->mp_type = type;
        if (!valueLess)
            earlier->m_value = value;
    }
}

void SortById(SnapshotImage& io_image)
{
    auto byId = [](const SnapshotItemInfo& a, const SnapshotItemInfo& b) { return a.m_id < b.m_id; };
    if (!std::is_sorted(io_image.m_items.begin(), io_image.m_items.end(), byId))
        std::sort(io_image.m_items.begin(), io_image.m_items.end(), byId);
}

// Keeps the pairs whose two ids were recorded, as record indexes; indexes
// follow ids, so sorting them gives the order of the first id, then the second.
void ParseConnections(SnapshotReader& io_reader, SnapshotImage& io_image)
{
    const SortedIds ids(io_image.m_items);
    auto& connections = io_image.m_connections;
    int count = 0;
    ReadType<int>(io_reader, count);
    MakeRoom(connections, count, io_reader.Remaining() / pairBytes);
    for (int n = 0; n < count; ++n) {
        int first = 0;
        int second = 0;
        ReadType<int>(io_reader, first);
        ReadType<int>(io_reader, second);
        uint32_t a = 0;
        uint32_t b = 0;
        if (ids.Find(first, a) && ids.Find(second, b))
            connections.emplace_back(a, b);
    }
    if (!std::is_sorted(connections.begin(), connections.end()))
        std::sort(connections.begin(), connections.end());
    connections.erase(std::unique(connections.begin(), connections.end()), connections.end());
}

// Gives each type's index room for the items about to be made, so that a
// large type is not rehashed again and again as it fills.
void ReserveIndexes(const std::vector<SnapshotItemInfo>& i_items)
{
    absl::flat_hash_map<Type*, size_t> counts;
    for (size_t n = 0; n < i_items.size();) {
        Type* type = i_items[n].mp_type;
        const size_t start = n;
        while (n < i_items.size() && i_items[n].mp_type == type)
            ++n;
        counts[type] += n - start;
    }
    for (const auto& entry : counts)
        entry.first->Reserve(entry.second);
}

void LogSkipped(const absl::btree_map<std::pair<std::string, std::string>, int>& i_skipped)
{
    for (const auto& entry : i_skipped) {
        Log("Configuration Data", 1,
            QString("Skipped %1 saved connections between \"%2\" and \"%3\": the types are no longer related.")
                .arg(entry.second)
                .arg(QString::fromStdString(entry.first.first), QString::fromStdString(entry.first.second)));
    }
}

} // namespace

void ParseSnapshot(SnapshotReader& io_reader, const Data& i_data, SnapshotImage& o_image)
{
    o_image = SnapshotImage();
    IdIndex index;
    int typeCount = 0;
    ReadType<int>(io_reader, typeCount);
    for (int n = 0; n < typeCount; ++n)
        ParseType(io_reader, i_data, o_image, index);
    SortById(o_image);
    ParseConnections(io_reader, o_image);
}

int ApplySnapshot(SnapshotImage& io_image, Data& io_data)
{
    // Keeps every body made here allocated while the handlers that the
    // creation and the connections run may remove items.
    Data::Operation operation(&io_data);
    ReserveIndexes(io_image.m_items);
    for (SnapshotItemInfo& info : io_image.m_items)
        info.m_item = info.mp_type->IsNull() ? info.mp_type->NewItem() : info.mp_type->NewItemFromBytes(info.m_value);

    absl::btree_map<std::pair<std::string, std::string>, int> skipped;
    int skippedCount = 0;
    for (const auto& pair : io_image.m_connections) {
        const Item& first = io_image.m_items[pair.first].m_item;
        const Item& second = io_image.m_items[pair.second].m_item;
        if (first == second)
            continue;
        try {
            first += second;
        } catch (NotRelatedException* e) {
            delete e;
            ++skipped[{first.GetType()->Name(), second.GetType()->Name()}];
            ++skippedCount;
        }
    }
    LogSkipped(skipped);
    return skippedCount;
}

void LoadSnapshotBytes(const unsigned char* ip_bytes, size_t i_size, Data& io_data)
{
    SnapshotReader reader(ip_bytes, i_size);
    SnapshotImage image;
    ParseSnapshot(reader, io_data, image);
    ApplySnapshot(image, io_data);
}

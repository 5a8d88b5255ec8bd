#include "SnapshotImage.h"

#include "Log.h"

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <algorithm>

namespace {

using IdIndex = absl::flat_hash_map<int32_t, uint32_t>;

void ParseType(SnapshotReader& io_reader, const Data& i_data, SnapshotImage& io_image, IdIndex& io_index)
{
    std::string_view name;
    ReadString(io_reader, name);
    bool valueLess = false;
    ReadType<bool>(io_reader, valueLess);
    Type* type = i_data.HasType(name);
    int count = 0;
    ReadType<int>(io_reader, count);
    for (int n = 0; n < count; ++n) {
        int id = 0;
        ReadType<int>(io_reader, id);
        std::string_view value;
        if (!valueLess)
            ReadString(io_reader, value);
        if (!type)
            continue;
        const auto [at, inserted] = io_index.try_emplace(id, uint32_t(io_image.m_items.size()));
        if (inserted) {
            io_image.m_items.push_back(SnapshotItemInfo{id, type, value, Item()});
            continue;
        }
        // A later record of the same id wins: its type, and its value when it has one.
        SnapshotItemInfo& earlier = io_image.m_items[at->second];
        earlier.mp_type = type;
        if (!valueLess)
            earlier.m_value = value;
    }
}

void SortById(SnapshotImage& io_image, IdIndex& io_index)
{
    auto byId = [](const SnapshotItemInfo& a, const SnapshotItemInfo& b) { return a.m_id < b.m_id; };
    if (std::is_sorted(io_image.m_items.begin(), io_image.m_items.end(), byId))
        return;
    std::sort(io_image.m_items.begin(), io_image.m_items.end(), byId);
    for (uint32_t n = 0; n < io_image.m_items.size(); ++n)
        io_index[io_image.m_items[n].m_id] = n;
}

void ParseConnections(SnapshotReader& io_reader, const IdIndex& i_index, std::vector<std::pair<int32_t, int32_t>>& o_pairs)
{
    int count = 0;
    ReadType<int>(io_reader, count);
    for (int n = 0; n < count; ++n) {
        int first = 0;
        int second = 0;
        ReadType<int>(io_reader, first);
        ReadType<int>(io_reader, second);
        if (i_index.contains(first) && i_index.contains(second))
            o_pairs.emplace_back(first, second);
    }
}

void IndexConnections(const std::vector<std::pair<int32_t, int32_t>>& i_pairs, const IdIndex& i_index,
                      SnapshotImage& io_image)
{
    auto& connections = io_image.m_connections;
    connections.reserve(i_pairs.size());
    for (const auto& pair : i_pairs)
        connections.emplace_back(i_index.at(pair.first), i_index.at(pair.second));
    // Indexes follow ids, so this is the order of the first id, then the second.
    if (!std::is_sorted(connections.begin(), connections.end()))
        std::sort(connections.begin(), connections.end());
    connections.erase(std::unique(connections.begin(), connections.end()), connections.end());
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
    SortById(o_image, index);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    ParseConnections(io_reader, index, pairs);
    IndexConnections(pairs, index, o_image);
}

int ApplySnapshot(SnapshotImage& io_image, Data& io_data)
{
    // Keeps every body made here allocated while the handlers that the
    // creation and the connections run may remove items.
    Data::Operation operation(&io_data);
    for (SnapshotItemInfo& info : io_image.m_items)
        info.m_item = info.mp_type->IsNull() ? info.mp_type->NewItem() : info.mp_type->NewItem(Value(info.m_value));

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

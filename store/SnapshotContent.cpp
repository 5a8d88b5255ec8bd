#include "SnapshotContent.h"

#include "Log.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstdint>

namespace {

using IdMap = absl::flat_hash_map<const ItemBody*, int32_t>;

const std::string_view valueMask = "********";

bool TooLong(const ItemBody* ip_body)
{
    return ip_body->GetValue().Bytes().size() > maxSnapshotString;
}

void LogTooLong(const Type* ip_type, size_t i_count)
{
    Log("Configuration Data", 1,
        QString("Left %1 items of type \"%2\" out of the snapshot: their values are longer than %3 bytes.")
            .arg(i_count)
            .arg(QString::fromStdString(ip_type->Name()))
            .arg(maxSnapshotString));
}

void WriteTypes(SnapshotWriter& io_writer, const SnapshotContent& i_content,
                const absl::flat_hash_set<const ItemBody*>& i_masked, IdMap& o_ids)
{
    int32_t nextId = 1;
    WriteType<int>(io_writer, int(i_content.size()));
    for (const SnapshotTypeContent& type : i_content) {
        WriteString(io_writer, type.mp_type->Name());
        const bool valueLess = type.mp_type->IsNull();
        WriteType<bool>(io_writer, valueLess);
        WriteType<int>(io_writer, int(type.m_items.size()));
        for (const ItemBody* body : type.m_items) {
            o_ids.emplace(body, nextId);
            WriteType<int>(io_writer, nextId++);
            if (valueLess)
                continue;
            WriteString(io_writer, i_masked.contains(body) ? valueMask : body->GetValue().View());
        }
    }
}

// Each connection is taken at its end with the smaller id; ids follow the
// order of writing, so the pairs come out in ascending order.
void WriteConnections(SnapshotWriter& io_writer, const SnapshotContent& i_content, const IdMap& i_ids)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<int32_t> larger;
    for (const SnapshotTypeContent& type : i_content) {
        for (const ItemBody* body : type.m_items) {
            const int32_t id = i_ids.at(body);
            larger.clear();
            for (const auto& group : body->Connections()) {
                for (const Item& other : group.second) {
                    const auto found = i_ids.find(other.Body());
                    if (found != i_ids.end() && found->second > id)
                        larger.push_back(found->second);
                }
            }
            std::sort(larger.begin(), larger.end());
            for (int32_t other : larger)
                pairs.emplace_back(id, other);
        }
    }
    WriteType<int>(io_writer, int(pairs.size()));
    for (const auto& pair : pairs) {
        WriteType<int>(io_writer, pair.first);
        WriteType<int>(io_writer, pair.second);
    }
}

} // namespace

std::vector<const ItemBody*> SnapshotItemsOf(const Type* ip_type)
{
    std::vector<const ItemBody*> items;
    items.reserve(ip_type->ItemCount());
    ip_type->ForEachItem([&](const ItemBody* ip_body) { items.push_back(ip_body); });
    if (!ip_type->IsNull()) {
        const auto kept = std::remove_if(items.begin(), items.end(), TooLong);
        if (kept != items.end())
            LogTooLong(ip_type, size_t(items.end() - kept));
        items.erase(kept, items.end());
    }
    std::sort(items.begin(), items.end());
    return items;
}

void WriteSnapshotContent(SnapshotWriter& io_writer, const SnapshotContent& i_content,
                          const absl::flat_hash_set<const ItemBody*>& i_masked)
{
    size_t total = 0;
    for (const SnapshotTypeContent& type : i_content)
        total += type.m_items.size();
    IdMap ids;
    ids.reserve(total);
    WriteTypes(io_writer, i_content, i_masked, ids);
    WriteConnections(io_writer, i_content, ids);
}

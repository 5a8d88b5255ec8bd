#pragma once

#include "Data.h"
#include "SnapshotWriter.h"

#include <absl/container/flat_hash_set.h>
#include <vector>

// What one snapshot holds: per type, in name order, the items to write in
// identity order.
struct SnapshotTypeContent {
    Type* mp_type;
    std::vector<const ItemBody*> m_items;
};
using SnapshotContent = std::vector<SnapshotTypeContent>;

// The items of a type in identity order, leaving out (with a log line) those
// whose value is too long for a snapshot to hold.
std::vector<const ItemBody*> SnapshotItemsOf(const Type* ip_type);

// Writes the content in the snapshot format: the types with their items and
// ids, then every connection between two written items once, as (smaller id,
// larger id) pairs in ascending order. The values of the items in i_masked
// are written as a mask.
void WriteSnapshotContent(SnapshotWriter& io_writer, const SnapshotContent& i_content,
                          const absl::flat_hash_set<const ItemBody*>& i_masked = {});

#pragma once

#include "Data.h"
#include "SnapshotReader.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// One saved item of a snapshot being loaded.
struct SnapshotItemInfo {
    int32_t m_id;
    Type* mp_type;            // the running program's type of that name
    std::string_view m_value; // a view into the snapshot's bytes
    Item m_item;              // made by ApplySnapshot
};

// A snapshot read completely into memory, ready to go into the store: the
// items of declared types in ascending id order, and the connections among
// them as index pairs, ascending and without repeats.
struct SnapshotImage {
    std::vector<SnapshotItemInfo> m_items;
    std::vector<std::pair<uint32_t, uint32_t>> m_connections;
};

// Reads a whole snapshot, dropping the types that io_data does not declare
// with their connections. Touches no item; a bad snapshot throws
// DataLoadFailure. The image's values stay views into the reader's bytes.
void ParseSnapshot(SnapshotReader& io_reader, const Data& i_data, SnapshotImage& o_image);

// Creates the items in id order (value-less types always get a new item,
// valued ones reuse the item of that value) and replays the connections, with
// every event. A connection between types that are no longer related is
// skipped and logged. Returns the number of connections skipped.
int ApplySnapshot(SnapshotImage& io_image, Data& io_data);

// Parses a whole snapshot image, then applies it to io_data; a bad image
// throws DataLoadFailure before anything in the store changes.
void LoadSnapshotBytes(const unsigned char* ip_bytes, size_t i_size, Data& io_data);

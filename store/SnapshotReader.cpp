/*
 * Decodes a counted string into a view, consuming all the counted bytes even when a NUL shortens
 * the result.
 */
#include "SnapshotReader.h"

#include <cstdint>

void ReadString(SnapshotReader& io_reader, std::string_view& o_bytes)
{
    int count = 0;
    ReadType<int>(io_reader, count);
    if (count < 0 || uint32_t(count) > maxSnapshotString)
        throw DataLoadFailure();
    const std::string_view bytes = io_reader.Take(size_t(count));
    o_bytes = bytes.substr(0, bytes.find('\0'));
}

#include "SnapshotReader.h"

#include <cstdint>

std::string_view SnapshotReader::Take(size_t i_length)
{
    if (i_length > Remaining())
        throw DataLoadFailure();
    const std::string_view bytes(reinterpret_cast<const char*>(mp_at), i_length);
    mp_at += i_length;
    return bytes;
}

template <>
void ReadType<int>(SnapshotReader& io_reader, int& o_value)
{
    const std::string_view bytes = io_reader.Take(4);
    uint32_t bits = 0;
    for (int n = 3; n >= 0; --n)
        bits = (bits << 8) | uint8_t(bytes[size_t(n)]);
    o_value = int32_t(bits);
}

template <>
void ReadType<bool>(SnapshotReader& io_reader, bool& o_value)
{
    o_value = io_reader.Take(1)[0] != 0;
}

void ReadString(SnapshotReader& io_reader, std::string_view& o_bytes)
{
    int count = 0;
    ReadType<int>(io_reader, count);
    if (count < 0 || uint32_t(count) > maxSnapshotString)
        throw DataLoadFailure();
    const std::string_view bytes = io_reader.Take(size_t(count));
    o_bytes = bytes.substr(0, bytes.find('\0'));
}

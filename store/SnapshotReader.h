#pragma once

#include "SnapshotWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A snapshot that cannot be read; thrown by value.
class DataLoadFailure {};

// Reads the primitive encodings of a snapshot from a byte image held by the
// caller. Every read is checked against the bytes left; a short read throws
// DataLoadFailure.
class SnapshotReader {
public:
    SnapshotReader(const unsigned char* ip_bytes, size_t i_size) : mp_at(ip_bytes), mp_end(ip_bytes + i_size) {}

    // The next i_length bytes, as a view into the image.
    std::string_view Take(size_t i_length)
    {
        if (i_length > Remaining())
            throw DataLoadFailure();
        const std::string_view bytes(reinterpret_cast<const char*>(mp_at), i_length);
        mp_at += i_length;
        return bytes;
    }
    size_t Remaining() const { return size_t(mp_end - mp_at); }

private:
    const unsigned char* mp_at;
    const unsigned char* mp_end;
};

template <class T>
void ReadType(SnapshotReader& io_reader, T& o_value);

template <>
inline void ReadType<int>(SnapshotReader& io_reader, int& o_value)
{
    const std::string_view bytes = io_reader.Take(4);
    uint32_t bits = 0;
    for (int n = 3; n >= 0; --n)
        bits = (bits << 8) | uint8_t(bytes[size_t(n)]);
    o_value = int32_t(bits);
}

// Any non-zero byte reads as true.
template <>
inline void ReadType<bool>(SnapshotReader& io_reader, bool& o_value)
{
    o_value = io_reader.Take(1)[0] != 0;
}

// A count outside 0..maxSnapshotString fails; the result ends at the first NUL.
void ReadString(SnapshotReader& io_reader, std::string_view& o_bytes);

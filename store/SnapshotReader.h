#pragma once

#include "SnapshotWriter.h"

#include <cstddef>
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
    std::string_view Take(size_t i_length);
    size_t Remaining() const { return size_t(mp_end - mp_at); }

private:
    const unsigned char* mp_at;
    const unsigned char* mp_end;
};

template <class T>
void ReadType(SnapshotReader& io_reader, T& o_value);
template <>
void ReadType<int>(SnapshotReader& io_reader, int& o_value);
// Any non-zero byte reads as true.
template <>
void ReadType<bool>(SnapshotReader& io_reader, bool& o_value);
// A count outside 0..maxSnapshotString fails; the result ends at the first NUL.
void ReadString(SnapshotReader& io_reader, std::string_view& o_bytes);

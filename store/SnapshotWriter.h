#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A failed write of a snapshot; thrown by value.
class DataSaveFailure {};

// The longest string a snapshot holds; the reader refuses longer ones, so the
// writer never writes them.
constexpr size_t maxSnapshotString = 0x100000;

// Buffered writing of a snapshot to an open file descriptor (not owned).
// Every failure, a short write included, throws DataSaveFailure.
class SnapshotWriter {
public:
    explicit SnapshotWriter(int i_fd) : m_fd(i_fd) { m_buffer.reserve(bufferSize); }
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    void Write(const void* ip_bytes, size_t i_length);
    // Bytes written so far, buffered ones included.
    size_t Position() const { return m_flushed + m_buffer.size(); }
    // Overwrites 4 bytes written earlier at i_position with an i32.
    void PatchInt(size_t i_position, int i_value);
    // Writes out the buffer and waits until the bytes are on the disk.
    void Sync();
    void Flush();

private:
    static constexpr size_t bufferSize = 64 * 1024;
    int m_fd;
    size_t m_flushed = 0;
    std::string m_buffer;
};

// The primitive encodings: i32 little-endian, a 1-byte flag, and a string as
// its i32 byte count followed by the bytes.
template <class T>
void WriteType(SnapshotWriter& io_writer, T i_value);
template <>
void WriteType<int>(SnapshotWriter& io_writer, int i_value);
template <>
void WriteType<bool>(SnapshotWriter& io_writer, bool i_value);
void WriteString(SnapshotWriter& io_writer, std::string_view i_bytes);

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// A failed write of a snapshot; thrown by value.
class DataSaveFailure {};

// The longest string a snapshot holds; the reader refuses longer ones, so the
// writer never writes them.
constexpr size_t maxSnapshotString = 0x100000;

// Buffered writing of a snapshot to an open file descriptor (not owned).
// Every failure, a short write included, throws DataSaveFailure. Bytes that
// are written out are handed to the disk in the background as the writing
// goes on, so that the final sync has little left to wait for.
class SnapshotWriter {
public:
    explicit SnapshotWriter(int i_fd) : m_fd(i_fd), mp_buffer(new unsigned char[bufferSize]) {}
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // Small writes only copy into the buffer.
    void Write(const void* ip_bytes, size_t i_length)
    {
        if (i_length > bufferSize - m_used) {
            WriteThrough(ip_bytes, i_length);
            return;
        }
        std::memcpy(mp_buffer.get() + m_used, ip_bytes, i_length);
        m_used += i_length;
    }
    // Bytes written so far, buffered ones included.
    size_t Position() const { return m_flushed + m_used; }
    // Overwrites 4 bytes written earlier at i_position with an i32.
    void PatchInt(size_t i_position, int i_value);
    // Writes out the buffer and waits until the bytes are on the disk.
    void Sync();
    void Flush();

private:
    static constexpr size_t bufferSize = 64 * 1024;
    // Bytes handed to the disk in one background request.
    static constexpr size_t writeBackStep = 8 * 1024 * 1024;

    void WriteThrough(const void* ip_bytes, size_t i_length);
    void WriteAll(const unsigned char* ip_bytes, size_t i_length);
    void StartWriteBack();

    int m_fd;
    std::unique_ptr<unsigned char[]> mp_buffer;
    size_t m_used = 0;
    size_t m_flushed = 0;
    size_t m_writeBackFrom = 0;
};

// The primitive encodings: i32 little-endian, a 1-byte flag, and a string as
// its i32 byte count followed by the bytes.
inline void LittleEndian(int i_value, unsigned char (&o_bytes)[4])
{
    const uint32_t bits = uint32_t(i_value);
    for (int n = 0; n < 4; ++n)
        o_bytes[n] = uint8_t(bits >> (8 * n));
}

template <class T>
void WriteType(SnapshotWriter& io_writer, T i_value);

template <>
inline void WriteType<int>(SnapshotWriter& io_writer, int i_value)
{
    unsigned char bytes[4];
    LittleEndian(i_value, bytes);
    io_writer.Write(bytes, sizeof bytes);
}

template <>
inline void WriteType<bool>(SnapshotWriter& io_writer, bool i_value)
{
    const unsigned char byte = i_value ? 1 : 0;
    io_writer.Write(&byte, 1);
}

void WriteString(SnapshotWriter& io_writer, std::string_view i_bytes);

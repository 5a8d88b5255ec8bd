#include "SnapshotWriter.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

void SnapshotWriter::Write(const void* ip_bytes, size_t i_length)
{
    if (m_buffer.size() + i_length > bufferSize)
        Flush();
    m_buffer.append(static_cast<const char*>(ip_bytes), i_length);
}

void SnapshotWriter::Flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw DataSaveFailure();
        done += size_t(written);
    }
    m_buffer.clear();
}

void SnapshotWriter::Sync()
{
    Flush();
    if (::fsync(m_fd) != 0)
        throw DataSaveFailure();
}

template <>
void WriteType<int>(SnapshotWriter& io_writer, int i_value)
{
    const uint32_t bits = uint32_t(i_value);
    const unsigned char bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    io_writer.Write(bytes, sizeof bytes);
}

template <>
void WriteType<bool>(SnapshotWriter& io_writer, bool i_value)
{
    const unsigned char byte = i_value ? 1 : 0;
    io_writer.Write(&byte, 1);
}

void WriteString(SnapshotWriter& io_writer, std::string_view i_bytes)
{
    if (i_bytes.size() > maxSnapshotString)
        throw DataSaveFailure();
    WriteType<int>(io_writer, int(i_bytes.size()));
    io_writer.Write(i_bytes.data(), i_bytes.size());
}

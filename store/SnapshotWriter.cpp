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
    m_flushed += m_buffer.size();
    m_buffer.clear();
}

void SnapshotWriter::Sync()
{
    Flush();
    if (::fsync(m_fd) != 0)
        throw DataSaveFailure();
}

namespace {

void LittleEndian(int i_value, unsigned char (&o_bytes)[4])
{
    const uint32_t bits = uint32_t(i_value);
    for (int n = 0; n < 4; ++n)
        o_bytes[n] = uint8_t(bits >> (8 * n));
}

} // namespace

void SnapshotWriter::PatchInt(size_t i_position, int i_value)
{
    unsigned char bytes[4];
    LittleEndian(i_value, bytes);
    if (i_position >= m_flushed) {
        m_buffer.replace(i_position - m_flushed, sizeof bytes, reinterpret_cast<const char*>(bytes), sizeof bytes);
        return;
    }
    Flush();
    if (::pwrite(m_fd, bytes, sizeof bytes, off_t(i_position)) != ssize_t(sizeof bytes))
        throw DataSaveFailure();
}

template <>
void WriteType<int>(SnapshotWriter& io_writer, int i_value)
{
    unsigned char bytes[4];
    LittleEndian(i_value, bytes);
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

/*
 * Moves snapshot bytes through a 64 KiB buffer to the descriptor in order. Flush and oversized
 * writes both go through WriteAll, which advances the flushed count that PatchInt uses to tell
 * buffered bytes from written ones. Sync covers only what came before it, so patches must precede
 * it.
 */
#include "SnapshotWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void SnapshotWriter::WriteThrough(const void* ip_bytes, size_t i_length)
{
    // Earlier buffered bytes must go out first to keep the file order.
    Flush();
    if (i_length <= bufferSize) {
        std::memcpy(mp_buffer.get(), ip_bytes, i_length);
        m_used = i_length;
        return;
    }
    WriteAll(static_cast<const unsigned char*>(ip_bytes), i_length);
}

void SnapshotWriter::WriteAll(const unsigned char* ip_bytes, size_t i_length)
{
    size_t done = 0;
    while (done < i_length) {
        const ssize_t written = ::write(m_fd, ip_bytes + done, i_length - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A partial write resumes at done; a zero return fails rather than looping forever.
        if (written <= 0)
            throw DataSaveFailure();
        done += size_t(written);
    }
    m_flushed += i_length;
    if (m_flushed - m_writeBackFrom >= writeBackStep)
        StartWriteBack();
}

// Asks the kernel to start writing the bytes written since the last request,
// without waiting. Only a head start for Sync: a failure here is no failure.
void SnapshotWriter::StartWriteBack()
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(m_fd, off_t(m_writeBackFrom), off_t(m_flushed - m_writeBackFrom), SYNC_FILE_RANGE_WRITE);
#endif
    m_writeBackFrom = m_flushed;
}

void SnapshotWriter::Flush()
{
    WriteAll(mp_buffer.get(), m_used);
    m_used = 0;
}

void SnapshotWriter::Sync()
{
    Flush();
    if (::fsync(m_fd) != 0)
        throw DataSaveFailure();
}

void SnapshotWriter::PatchInt(size_t i_position, int i_value)
{
    unsigned char bytes[4];
    LittleEndian(i_value, bytes);
    if (i_position + sizeof bytes > Position())
        throw DataSaveFailure();
    // With 65536 bytes flushed, position 65540 is buffer offset 4.
    if (i_position >= m_flushed) {
        std::memcpy(mp_buffer.get() + (i_position - m_flushed), bytes, sizeof bytes);
        return;
    }
    // A patch at m_flushed - 2 straddles file and buffer, so flushing first puts all four bytes in
    // the file; pwrite leaves the offset for later writes unchanged.
    Flush();
    if (::pwrite(m_fd, bytes, sizeof bytes, off_t(i_position)) != ssize_t(sizeof bytes))
        throw DataSaveFailure();
}

void WriteString(SnapshotWriter& io_writer, std::string_view i_bytes)
{
    if (i_bytes.size() > maxSnapshotString)
        throw DataSaveFailure();
    WriteType<int>(io_writer, int(i_bytes.size()));
    io_writer.Write(i_bytes.data(), i_bytes.size());
}

#include "Mp3Survey.h"

#include "store/NameText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBlockSize = 65536;
// Room for a whole frame (at most 1441 bytes) and the header after it.
constexpr size_t kLookahead = 4096;

// The file's bytes, read one block at a time into a window that always holds
// the lookahead past the current position until the end of the file.
class FrameWindow {
public:
    explicit FrameWindow(int i_fd) : m_fd(i_fd), m_bytes(new uint8_t[kBlockSize + kLookahead]) {}

    // Reads blocks until the lookahead is in the window or the file ends;
    // false when a read fails or a quit is requested.
    bool Fill(const std::function<bool()>& i_quitRequested)
    {
        while (!m_atEnd && Available() < kLookahead) {
            if (i_quitRequested && i_quitRequested())
                return false;
            std::memmove(m_bytes.get(), Here(), Available());
            m_end -= m_at;
            m_at = 0;
            const ssize_t got = ReadSome(m_bytes.get() + m_end, kBlockSize);
            if (got < 0)
                return false;
            m_end += size_t(got);
            m_atEnd = got == 0;
        }
        return true;
    }

    size_t Available() const { return m_end - m_at; }
    const uint8_t* Here() const { return m_bytes.get() + m_at; }
    void Skip(size_t i_count) { m_at += i_count; }
    // Moves to the next byte that may start a frame sync, or to the end.
    void SkipToSync()
    {
        const void* found = std::memchr(Here() + 1, 0xFF, Available() - 1);
        m_at = found ? size_t(static_cast<const uint8_t*>(found) - m_bytes.get()) : m_end;
    }

private:
    ssize_t ReadSome(uint8_t* op_into, size_t i_count)
    {
        for (;;) {
            const ssize_t got = read(m_fd, op_into, i_count);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    int m_fd;
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_at = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
};

// A descriptor for reading a regular file, opened without blocking (a FIFO
// put in the file's place must not hang the survey).
int OpenRegularFile(const QString& i_path)
{
    const int fd = open(NameText::ToBytes(i_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the next header of the same stream follows the header at the
// length it announces; it is read into o_next.
bool Confirmed(const FrameWindow& i_window, const Mp3FrameHeader& i_header, Mp3FrameHeader& o_next)
{
    const size_t length = i_header.FrameLength();
    return length + 4 <= i_window.Available() && Mp3FrameHeader::Read(i_window.Here() + length, o_next) &&
           i_header.SameStream(o_next);
}

// Hops from frame to frame while each header is confirmed by the next; the
// next header, once read, is not read again.
bool Walk(FrameWindow& io_window, const std::function<bool()>& i_quitRequested, Mp3Vote& o_vote)
{
    Mp3FrameHeader header, next;
    bool known = false;
    for (;;) {
        if (!io_window.Fill(i_quitRequested))
            return false;
        if (io_window.Available() < 4)
            return true;
        if (!known && !Mp3FrameHeader::Read(io_window.Here(), header)) {
            io_window.SkipToSync();
            continue;
        }
        if (Confirmed(io_window, header, next)) {
            o_vote.Count(header);
            io_window.Skip(header.FrameLength());
            header = next;
            known = true;
        } else {
            io_window.SkipToSync();
            known = false;
        }
    }
}

} // namespace

bool SurveyMp3(const QString& i_path, const std::function<bool()>& i_quitRequested, Mp3Summary& o_summary)
{
    if (i_quitRequested && i_quitRequested())
        return false;
    const int fd = OpenRegularFile(i_path);
    if (fd < 0)
        return false;
    FrameWindow window(fd);
    Mp3Vote vote;
    const bool read = Walk(window, i_quitRequested, vote);
    close(fd);
    return read && vote.Result(o_summary);
}

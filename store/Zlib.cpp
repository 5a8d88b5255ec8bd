/*
 * Wraps zlib for whole payloads held in memory. Inflating offers all input at once and takes
 * output in steps of at most 64 KiB, until the stream ends, breaks or outgrows the caller's
 * buffer. Deflating is one compress2 call into a buffer of worst-case size, trimmed afterwards.
 */
#include "Zlib.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace Zlib {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Ends the inflater however the caller leaves.
struct InflateStream {
    // Zeroed, so that zalloc and zfree are null and inflateInit uses its default allocators.
    z_stream m_stream{};
    bool m_open = false;
    ~InflateStream()
    {
        if (m_open)
            inflateEnd(&m_stream);
    }
};

} // namespace

InflateResult Inflate(const char* ip_data, std::size_t i_length, char* op_out, std::size_t i_capacity,
                      std::size_t& o_size)
{
    o_size = 0;
    // avail_in is a uInt and would cut a longer length short.
    if (i_length > std::numeric_limits<uInt>::max())
        return InflateResult::TooLarge;
    InflateStream inflater;
    z_stream& stream = inflater.m_stream;
    if (inflateInit(&stream) != Z_OK)
        return InflateResult::Corrupt;
    // Set only now, so that inflateEnd never runs on a stream that failed to open.
    inflater.m_open = true;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ip_data));
    stream.avail_in = uInt(i_length);
    // One byte of room past the capacity tells a stream that fills it
    // exactly from one that goes on.
    unsigned char spare = 0;
    for (;;) {
        const bool full = o_size == i_capacity;
        stream.next_out = full ? &spare : reinterpret_cast<Bytef*>(op_out + o_size);
        // For a capacity of 100000 the steps offer 65536, then 34464, then the spare byte.
        stream.avail_out = full ? 1 : uInt(std::min(kChunk, i_capacity - o_size));
        const uInt offered = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return InflateResult::Corrupt;
        const std::size_t count = offered - stream.avail_out;
        if (full && count != 0)
            return InflateResult::TooLarge;
        o_size += count;
        if (status == Z_STREAM_END)
            return InflateResult::Ok;
        // No progress with all input consumed: the stream was cut short.
        if (count == 0 && (stream.avail_in == 0 || status == Z_BUF_ERROR))
            return InflateResult::Corrupt;
    }
}

QByteArray Deflate(const char* ip_data, std::size_t i_length)
{
    uLongf bound = compressBound(uLong(i_length));
    QByteArray out(int(bound), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(ip_data),
                  uLong(i_length), Z_DEFAULT_COMPRESSION) != Z_OK)
        return QByteArray();
    // compress2 has replaced the bound with the real size.
    out.resize(int(bound));
    return out;
}

} // namespace Zlib

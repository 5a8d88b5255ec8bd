#include "Zlib.h"

#include "Stream.h"

#include <limits>
#include <zlib.h>

namespace Zlib {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Ends the inflater however the caller leaves.
struct InflateStream {
    z_stream m_stream{};
    bool m_open = false;
    ~InflateStream()
    {
        if (m_open)
            inflateEnd(&m_stream);
    }
};

} // namespace

InflateResult Inflate(const char* ip_data, std::size_t i_length, OutputStream& o_out, std::size_t i_cap)
{
    if (i_length > std::numeric_limits<uInt>::max())
        return InflateResult::TooLarge;
    InflateStream inflater;
    z_stream& stream = inflater.m_stream;
    if (inflateInit(&stream) != Z_OK)
        return InflateResult::Corrupt;
    inflater.m_open = true;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ip_data));
    stream.avail_in = uInt(i_length);
    unsigned char chunk[kChunk];
    std::size_t produced = 0;
    for (;;) {
        stream.next_out = chunk;
        stream.avail_out = uInt(kChunk);
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            return InflateResult::Corrupt;
        const std::size_t count = kChunk - stream.avail_out;
        if (count > i_cap - produced)
            return InflateResult::TooLarge;
        produced += count;
        if (count != 0 && !o_out.WriteBuffer(chunk, count))
            return InflateResult::TooLarge;
        if (status == Z_STREAM_END)
            return InflateResult::Ok;
        // No progress with all input consumed: the stream was cut short.
        if (count == 0 && stream.avail_in == 0)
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
    out.resize(int(bound));
    return out;
}

} // namespace Zlib

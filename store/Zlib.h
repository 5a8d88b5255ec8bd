#pragma once

#include <QByteArray>
#include <cstddef>

// zlib streams as peers exchange them: the whole payload is one zlib stream
// (header, deflate data, checksum) with no size in front of it.
namespace Zlib {

// The largest inflated payload accepted from a peer. Inflating this much
// takes a fraction of a second, so that a payload made to inflate without
// end holds the event loop only that long before it is refused.
constexpr std::size_t kMaxInflatedSize = std::size_t(64) * 1024 * 1024;

enum class InflateResult { Ok, Corrupt, TooLarge };

// Inflates one stream into op_out, a chunk at a time. Fails with TooLarge as
// soon as the output would pass i_capacity, and with Corrupt on bad or
// truncated data; o_size tells the bytes written either way.
InflateResult Inflate(const char* ip_data, std::size_t i_length, char* op_out, std::size_t i_capacity,
                      std::size_t& o_size);

// compress2 at the default level; an empty array when zlib fails.
QByteArray Deflate(const char* ip_data, std::size_t i_length);

} // namespace Zlib

#pragma once

#include <QByteArray>
#include <cstddef>

class OutputStream;

// zlib streams as peers exchange them: the whole payload is one zlib stream
// (header, deflate data, checksum) with no size in front of it.
namespace Zlib {

// The largest inflated payload accepted from a peer.
constexpr std::size_t kMaxInflatedSize = std::size_t(256) * 1024 * 1024;

enum class InflateResult { Ok, Corrupt, TooLarge };

// Inflates one stream into o_out chunk by chunk, so memory grows only with
// the bytes actually produced. Fails with TooLarge as soon as the output
// would pass i_cap, and with Corrupt on bad or truncated data. What was
// written to o_out before a failure stays there; callers discard it.
InflateResult Inflate(const char* ip_data, std::size_t i_length, OutputStream& o_out,
                      std::size_t i_cap = kMaxInflatedSize);

// compress2 at the default level; an empty array when zlib fails.
QByteArray Deflate(const char* ip_data, std::size_t i_length);

} // namespace Zlib

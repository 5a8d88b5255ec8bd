/*
 * Picks the decoder for a byte string in order of cost: a scan for plain ASCII, then a UTF-8 round
 * trip, then the extended-ASCII translator for the rest.
 */
#include "ToQString.h"

#include "ExtendedAsciiTranslator.h"

#include <QByteArray>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// True when every byte is below 0x80 and none is NUL: such bytes are UTF-8
// that round-trips, and decoding them as Latin-1 gives the same text faster.
bool IsPlainAscii(std::string_view i_bytes)
{
    constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const char* bytes = i_bytes.data();
    std::size_t left = i_bytes.size();
    for (; left >= 8; left -= 8, bytes += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        // Subtracting borrows into the high bit of a zero byte: 0x00 - 0x01 gives 0xFF, and &
        // ~0x00 & 0x80 leaves 0x80, so the word is refused.
        if ((word & kHighBits) != 0 || ((word - kLowBits) & ~word & kHighBits) != 0)
            return false;
    }
    for (; left > 0; --left, ++bytes) {
        const unsigned char byte = static_cast<unsigned char>(*bytes);
        if (byte == 0 || byte >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString ToQString(std::string_view i_bytes)
{
    // The int casts below would overflow past this length.
    if (i_bytes.size() > std::size_t(INT_MAX))
        return TranslateExtendedAscii(i_bytes);
    if (IsPlainAscii(i_bytes))
        return QString::fromLatin1(i_bytes.data(), int(i_bytes.size()));
    const std::size_t nul = i_bytes.find('\0');
    if (nul == std::string_view::npos) {
        const QString text = QString::fromUtf8(i_bytes.data(), int(i_bytes.size()));
        const QByteArray back = text.toUtf8();
        // fromUtf8 replaces bad bytes with U+FFFD: a lone 0xE9 comes back as EF BF BD and fails
        // here.
        if (std::string_view(back.constData(), std::size_t(back.size())) == i_bytes)
            return text;
    }
    return TranslateExtendedAscii(i_bytes);
}

#include "PackedBytes.h"

#include <cstring>
#include <new>

static_assert(sizeof(PackedBytes) == sizeof(void*), "packed bytes are one word");

namespace {

// The inline form: the length shifted past the tag bit in the lowest byte,
// the bytes in the word's other bytes, lowest first.
constexpr unsigned kLengthShift = 1;

// A block starts with its length: one byte below this mark, else the mark
// and the whole length. Most values held in a block are names of a few
// dozen bytes, and a one-byte length keeps many of them in a smaller block.
constexpr unsigned char kLongMark = 0xff;

size_t LengthBytes(size_t i_length)
{
    return i_length < kLongMark ? 1 : 1 + sizeof(size_t);
}

} // namespace

PackedBytes::PackedBytes(std::string_view i_bytes)
{
    const size_t length = i_bytes.size();
    if (length <= kInlineBytes) {
        m_bits = 1u | (std::uintptr_t(length) << kLengthShift);
        for (size_t at = 0; at < length; ++at)
            m_bits |= std::uintptr_t(static_cast<unsigned char>(i_bytes[at])) << (8 * (at + 1));
        return;
    }
    char* block = static_cast<char*>(::operator new(LengthBytes(length) + length));
    if (length < kLongMark) {
        block[0] = char(length);
    } else {
        block[0] = char(kLongMark);
        std::memcpy(block + 1, &length, sizeof(size_t));
    }
    std::memcpy(block + LengthBytes(length), i_bytes.data(), length);
    m_bits = reinterpret_cast<std::uintptr_t>(block);
}

PackedBytes::~PackedBytes()
{
    if (!IsInline())
        ::operator delete(reinterpret_cast<void*>(m_bits));
}

std::string_view PackedBytes::View() const
{
    if (IsInline()) {
        // Little-endian: the bytes follow the length byte in memory.
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the inline bytes are read in place");
        const char* bytes = reinterpret_cast<const char*>(&m_bits) + 1;
        return std::string_view(bytes, (m_bits & 0xffu) >> kLengthShift);
    }
    const char* block = reinterpret_cast<const char*>(m_bits);
    size_t length = static_cast<unsigned char>(block[0]);
    if (length == kLongMark)
        std::memcpy(&length, block + 1, sizeof(size_t));
    return std::string_view(block + LengthBytes(length), length);
}

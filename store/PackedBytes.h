#pragma once

#include <cstdint>
#include <string_view>

// An item's value bytes in one machine word: up to seven bytes are kept in
// the word itself (numbers, short names, the empty value), longer ones in a
// block of their own behind a length. The word's lowest bit tells them apart:
// it is set for bytes held inline and always clear in a block's address.
class PackedBytes {
public:
    explicit PackedBytes(std::string_view i_bytes);
    PackedBytes(const PackedBytes&) = delete;
    PackedBytes& operator=(const PackedBytes&) = delete;
    ~PackedBytes();

    std::string_view View() const;

private:
    static constexpr size_t kInlineBytes = sizeof(std::uintptr_t) - 1;
    bool IsInline() const { return (m_bits & 1u) != 0; }

    std::uintptr_t m_bits;
};

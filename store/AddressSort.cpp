#include "AddressSort.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr size_t radixBits = 11;
constexpr size_t radixBuckets = size_t(1) << radixBits;
// Below this size a comparison sort is as fast and needs no second buffer.
constexpr size_t radixThreshold = 4096;

std::uintptr_t Address(const ItemBody* ip_body)
{
    return reinterpret_cast<std::uintptr_t>(ip_body);
}

int BitWidth(std::uintptr_t i_bits)
{
    int width = 0;
    for (; i_bits != 0; i_bits >>= 1)
        ++width;
    return width;
}

int TrailingZeros(std::uintptr_t i_bits)
{
    int zeros = 0;
    for (; i_bits != 0 && (i_bits & 1u) == 0; i_bits >>= 1)
        ++zeros;
    return zeros;
}

// One stable counting pass over the digit at i_shift of the offsets from i_base.
void RadixPass(const std::vector<const ItemBody*>& i_from, std::vector<const ItemBody*>& o_to,
               std::uintptr_t i_base, int i_shift)
{
    std::array<size_t, radixBuckets> starts{};
    auto digit = [&](const ItemBody* ip_body) { return ((Address(ip_body) - i_base) >> i_shift) & (radixBuckets - 1); };
    for (const ItemBody* body : i_from)
        ++starts[digit(body)];
    size_t next = 0;
    for (size_t& start : starts) {
        const size_t count = start;
        start = next;
        next += count;
    }
    for (const ItemBody* body : i_from)
        o_to[starts[digit(body)]++] = body;
}

} // namespace

void SortByAddress(std::vector<const ItemBody*>& io_items)
{
    if (io_items.size() < radixThreshold) {
        std::sort(io_items.begin(), io_items.end());
        return;
    }
    const auto [lowest, highest] = std::minmax_element(io_items.begin(), io_items.end());
    const std::uintptr_t base = Address(*lowest);
    // Bits that no offset has set below the lowest set one (alignment) need no pass.
    std::uintptr_t anyBits = 0;
    for (const ItemBody* body : io_items)
        anyBits |= Address(body) - base;
    if (anyBits == 0)
        return;
    const int first = TrailingZeros(anyBits);
    const int end = BitWidth(Address(*highest) - base);
    std::vector<const ItemBody*> other(io_items.size());
    for (int shift = first; shift < end; shift += int(radixBits)) {
        RadixPass(io_items, other, base, shift);
        io_items.swap(other);
    }
}

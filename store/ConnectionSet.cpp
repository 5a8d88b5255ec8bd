/*
 * Keeps a sorted set of items in one word that changes form as the set grows: zero when empty,
 * then the item itself, then a tagged sorted array, then a tagged packed set. Queries and changes
 * test the tag first to learn the current form. Inserting moves forward through these forms, while
 * erasing goes straight back to the inline item once a single one is left. Code that changes the
 * form must free the old block and rewrite the word, the sole record of form and address.
 */
#include "ConnectionSet.h"

#include "BlockPool.h"
#include "ItemSet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(sizeof(ConnectionSet) == sizeof(void*), "a connection set is one word");
static_assert(std::is_trivially_copyable<Item>::value, "items are moved in a small set by copying bytes");

namespace {

// A small set becomes a packed set past this size: inserting in the middle of a
// sorted array is cheap only while it is short, and a file's words fit in
// it. It grows one item at a time at first, so that the many sets of a dozen
// items (one per shared file) hold no spare room.
constexpr uint32_t kFewLimit = 32;
constexpr uint32_t kExactGrowthLimit = 16;

// Adds one place below 16, then half again, stopping at 32: 2 gives 3, 15 gives 16, 16 gives 24,
// and 24 would give 36 but is cut to 32.
uint32_t GrownFewCapacity(uint32_t i_capacity)
{
    return std::min(kFewLimit, i_capacity < kExactGrowthLimit ? i_capacity + 1 : i_capacity + i_capacity / 2);
}

} // namespace

// Measured from the array's offset, since Few already declares one item and sizeof would count it
// twice. Allocation and freeing both take their size from here, so m_capacity must stay as NewFew
// set it.
size_t ConnectionSet::FewBytes(uint32_t i_capacity)
{
    return offsetof(Few, m_items) + sizeof(Item) * i_capacity;
}

ConnectionSet::Few* ConnectionSet::NewFew(uint32_t i_capacity)
{
    void* block = BlockPool::Allocate(FewBytes(i_capacity));
    Few* few = static_cast<Few*>(block);
    few->m_size = 0;
    few->m_capacity = i_capacity;
    return few;
}

void ConnectionSet::FreeFew(Few* ip_few)
{
    BlockPool::Free(ip_few, FewBytes(ip_few->m_capacity));
}

void ConnectionSet::Release()
{
    if (Many* many = ManySet())
        delete many;
    else if (Few* few = FewSet())
        FreeFew(few);
    m_bits = 0;
}

// The copied word is already right for an empty set or an inline item. The other two forms need a
// block of their own, or both destructors would free the same one.
ConnectionSet::ConnectionSet(const ConnectionSet& i_other) : m_bits(i_other.m_bits)
{
    if (const Many* many = i_other.ManySet()) {
        m_bits = reinterpret_cast<std::uintptr_t>(new Many(*many)) | kManyTag;
    } else if (const Few* few = i_other.FewSet()) {
        Few* copy = NewFew(few->m_capacity);
        copy->m_size = few->m_size;
        std::memcpy(static_cast<void*>(copy->m_items), few->m_items, sizeof(Item) * few->m_size);
        m_bits = reinterpret_cast<std::uintptr_t>(copy) | kFewTag;
    }
}

bool ConnectionSet::HasItem(const Item& i_item) const
{
    if (const Many* many = ManySet())
        return many->contains(i_item);
    if (const Few* few = FewSet())
        return std::binary_search(few->m_items, few->m_items + few->m_size, i_item);
    return m_bits != 0 && m_single == i_item;
}

void ConnectionSet::insert(const Item& i_item)
{
    if (Many* many = ManySet()) {
        many->insert(i_item);
        return;
    }
    if (Few* few = FewSet()) {
        InsertIntoFew(few, i_item);
        return;
    }
    if (m_bits == 0) {
        m_single = i_item;
        return;
    }
    if (m_single == i_item)
        return;
    Few* grown = NewFew(2);
    grown->m_size = 2;
    // m_single is still readable here because the word is not overwritten until both items are in
    // the array.
    grown->m_items[0] = std::min(m_single, i_item);
    grown->m_items[1] = std::max(m_single, i_item);
    m_bits = reinterpret_cast<std::uintptr_t>(grown) | kFewTag;
}

void ConnectionSet::InsertIntoFew(Few* ip_few, const Item& i_item)
{
    Item* end = ip_few->m_items + ip_few->m_size;
    Item* at = std::lower_bound(ip_few->m_items, end, i_item);
    if (at != end && *at == i_item)
        return;
    // Duplicates have returned by now, so a full array turns into a packed set only for a 33rd
    // distinct item.
    if (ip_few->m_size == kFewLimit) {
        auto* many = new Many;
        for (const Item* item = ip_few->m_items; item != end; ++item)
            many->insert(*item);
        many->insert(i_item);
        FreeFew(ip_few);
        m_bits = reinterpret_cast<std::uintptr_t>(many) | kManyTag;
        return;
    }
    // Growing moves the array, so the position is kept as an index and turned back into a pointer
    // in the new block.
    const size_t before = size_t(at - ip_few->m_items);
    if (ip_few->m_size == ip_few->m_capacity) {
        Few* grown = NewFew(GrownFewCapacity(ip_few->m_capacity));
        grown->m_size = ip_few->m_size;
        std::memcpy(static_cast<void*>(grown->m_items), ip_few->m_items, sizeof(Item) * ip_few->m_size);
        FreeFew(ip_few);
        ip_few = grown;
        m_bits = reinterpret_cast<std::uintptr_t>(grown) | kFewTag;
        at = ip_few->m_items + before;
    }
    std::memmove(static_cast<void*>(at + 1), at, sizeof(Item) * (ip_few->m_size - before));
    *at = i_item;
    ++ip_few->m_size;
}

void ConnectionSet::erase(const Item& i_item)
{
    if (Few* few = FewSet()) {
        EraseFromFew(few, i_item);
        return;
    }
    Many* many = ManySet();
    if (!many) {
        if (m_bits != 0 && m_single == i_item)
            m_single = Item();
        return;
    }
    many->erase(i_item);
    // Back to one inline item, so a set never holds a packed set of fewer than two.
    if (many->size() == 1) {
        const Item last = *many->begin();
        delete many;
        m_single = last;
    }
}

void ConnectionSet::EraseFromFew(Few* ip_few, const Item& i_item)
{
    Item* end = ip_few->m_items + ip_few->m_size;
    Item* at = std::lower_bound(ip_few->m_items, end, i_item);
    if (at == end || *at != i_item)
        return;
    // Closes the gap: erasing index 1 of 5 items moves 3 down. The capacity stays, so later
    // inserts reuse the room.
    std::memmove(static_cast<void*>(at), at + 1, sizeof(Item) * size_t(end - at - 1));
    --ip_few->m_size;
    // Back to one inline item, as for a packed set.
    if (ip_few->m_size == 1) {
        const Item last = ip_few->m_items[0];
        FreeFew(ip_few);
        m_single = last;
    }
}

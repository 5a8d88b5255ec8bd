/*
 * Keeps an item's connections grouped by type, one ConnectionSet to a type, in a single word. The
 * word is zero when there are none, is itself the set while there is one group, and leads to a
 * BlockPool block once a second type arrives. Groups in a block are sorted by the address of their
 * Type, which lookups search by halving. Erasing back to one group returns the set to the word.
 */
#include "ConnectionMap.h"

#include "BlockPool.h"
#include "ItemBody.h"

#include <algorithm>
#include <cstddef>
#include <new>

static_assert(sizeof(ConnectionMap) == sizeof(void*), "a connection map is one word");

namespace {

// Grows one group at a time while small: most items keep the few groups
// they first get, so the array stays exactly as large as they need.
uint32_t GrownGroupCapacity(uint32_t i_capacity)
{
    // Capacities run 2, 3, 4, 5, 6, then 9 and 13: by half from six on, so that items with many
    // groups are not copied at each new one.
    return i_capacity < 6 ? i_capacity + 1 : i_capacity + i_capacity / 2;
}

bool TypeBefore(const ConnectionSet& i_group, const Type* ip_type)
{
    return ConnectionMap::GroupType(i_group) < ip_type;
}

} // namespace

Type* ConnectionMap::GroupType(const ConnectionSet& i_group)
{
    // A group's type is read from its first item and stored nowhere else, so a group in the map
    // must never be left empty.
    return i_group.First().Body()->GetType();
}

size_t ConnectionMap::BlockBytes(uint32_t i_capacity)
{
    return offsetof(Block, m_sets) + sizeof(ConnectionSet) * i_capacity;
}

ConnectionMap::Block* ConnectionMap::NewBlock(uint32_t i_capacity)
{
    // The slots are raw memory: a set has to be constructed in one before use, and m_size tells
    // FreeBlock how many to destroy.
    void* memory = BlockPool::Allocate(BlockBytes(i_capacity));
    Block* block = static_cast<Block*>(memory);
    block->m_size = 0;
    block->m_capacity = i_capacity;
    return block;
}

void ConnectionMap::FreeBlock(Block* ip_block)
{
    for (uint32_t at = 0; at < ip_block->m_size; ++at)
        ip_block->m_sets[at].~ConnectionSet();
    BlockPool::Free(ip_block, BlockBytes(ip_block->m_capacity));
}

ConnectionMap::ConnectionMap(const ConnectionMap& i_other) : m_word(0)
{
    if (!i_other.HoldsBlock()) {
        new (&m_single) ConnectionSet(i_other.m_single);
        return;
    }
    const Block* source = i_other.GetBlock();
    // The copy gets room for the groups in use only, not for the source's spare capacity.
    Block* copy = NewBlock(source->m_size);
    for (uint32_t at = 0; at < source->m_size; ++at)
        new (&copy->m_sets[at]) ConnectionSet(source->m_sets[at]);
    copy->m_size = source->m_size;
    SetBlock(copy);
}

ConnectionMap::~ConnectionMap()
{
    if (HoldsBlock())
        FreeBlock(GetBlock());
    else
        m_single.~ConnectionSet();
}

size_t ConnectionMap::size() const
{
    if (HoldsBlock())
        return GetBlock()->m_size;
    // Counts on an empty single set being the zero word, as do the other tests of m_word.
    return m_word == 0 ? 0 : 1;
}

ConnectionSet* ConnectionMap::FindInBlock(const Type* ip_type) const
{
    Block* block = GetBlock();
    ConnectionSet* end = block->m_sets + block->m_size;
    ConnectionSet* found = std::lower_bound(block->m_sets, end, ip_type, TypeBefore);
    return found != end && GroupType(*found) == ip_type ? found : nullptr;
}

// The result points into the map or its block, so a later Insert or Erase may move or end that
// group.
const ConnectionSet* ConnectionMap::Find(const Type* ip_type) const
{
    if (HoldsBlock())
        return FindInBlock(ip_type);
    return m_word != 0 && GroupType(m_single) == ip_type ? &m_single : nullptr;
}

void ConnectionMap::Insert(const Item& i_item)
{
    if (HoldsBlock()) {
        InsertIntoBlock(i_item);
        return;
    }
    if (m_word == 0 || GroupType(m_single) == i_item.Body()->GetType()) {
        m_single.insert(i_item);
        return;
    }
    // A second group: the single set moves into a block of two.
    Block* block = NewBlock(2);
    new (&block->m_sets[0]) ConnectionSet(std::move(m_single));
    block->m_size = 1;
    // Overwrites the word without destroying m_single, whose contents have just moved into the
    // block.
    SetBlock(block);
    InsertIntoBlock(i_item);
}

void ConnectionMap::InsertIntoBlock(const Item& i_item)
{
    Type* type = i_item.Body()->GetType();
    Block* block = GetBlock();
    ConnectionSet* sets = block->m_sets;
    const uint32_t size = block->m_size;
    ConnectionSet* at = std::lower_bound(sets, sets + size, type, TypeBefore);
    if (at != sets + size && GroupType(*at) == type) {
        at->insert(i_item);
        return;
    }
    // Kept as an index because a grown block has other addresses.
    const uint32_t before = uint32_t(at - sets);
    if (size == block->m_capacity) {
        // Sets are one word with no tie to their address: they move by moving the word.
        Block* grown = NewBlock(GrownGroupCapacity(block->m_capacity));
        // Leaves a gap for the new group: with three groups and before at 1, they go to slots 0, 2
        // and 3.
        for (uint32_t from = 0; from < size; ++from)
            new (&grown->m_sets[from + (from < before ? 0 : 1)]) ConnectionSet(std::move(sets[from]));
        grown->m_size = 0;
        FreeBlock(block);
        block = grown;
        SetBlock(block);
    } else {
        // The slot past the end is raw, so it needs an empty set before one can be assigned to it.
        // The slot at before is then destroyed, leaving it raw as in the grown block.
        new (&sets[size]) ConnectionSet();
        for (uint32_t from = size; from > before; --from)
            sets[from] = std::move(sets[from - 1]);
        sets[before].~ConnectionSet();
    }
    new (&block->m_sets[before]) ConnectionSet();
    block->m_sets[before].insert(i_item);
    block->m_size = size + 1;
}

void ConnectionMap::Erase(const Item& i_item)
{
    if (HoldsBlock()) {
        EraseFromBlock(i_item);
        return;
    }
    if (m_word != 0 && GroupType(m_single) == i_item.Body()->GetType())
        m_single.erase(i_item);
}

void ConnectionMap::EraseFromBlock(const Item& i_item)
{
    Block* block = GetBlock();
    ConnectionSet* group = FindInBlock(i_item.Body()->GetType());
    if (!group)
        return;
    group->erase(i_item);
    // An emptied group has no first item to give its type, so it is closed up at once.
    if (!group->empty())
        return;
    const uint32_t size = block->m_size;
    for (ConnectionSet* to = group; to + 1 < block->m_sets + size; ++to)
        *to = std::move(*(to + 1));
    block->m_sets[size - 1].~ConnectionSet();
    block->m_size = size - 1;
    // Back to the single group in the word once only one is left.
    if (block->m_size == 1) {
        // Taken out first, since freeing the block ends the set's slot.
        ConnectionSet last(std::move(block->m_sets[0]));
        FreeBlock(block);
        m_word = 0;
        new (&m_single) ConnectionSet(std::move(last));
    }
}

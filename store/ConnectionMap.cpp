#include "ConnectionMap.h"

#include <algorithm>
#include <cstddef>
#include <new>

static_assert(sizeof(ConnectionMap) == sizeof(void*), "a connection map is one pointer");

namespace {

// Grows one group at a time while small: most items keep the few groups
// they first get, so the array stays exactly as large as they need.
uint32_t GrownCapacity(uint32_t i_capacity)
{
    return i_capacity < 6 ? i_capacity + 1 : i_capacity + i_capacity / 2;
}

bool TypeBefore(const ConnectionMap::Group& i_group, const Type* ip_type)
{
    return i_group.first < ip_type;
}

} // namespace

ConnectionMap::Block* ConnectionMap::NewBlock(uint32_t i_capacity)
{
    void* memory = ::operator new(offsetof(Block, m_groups) + sizeof(Group) * i_capacity);
    Block* block = static_cast<Block*>(memory);
    block->m_size = 0;
    block->m_capacity = i_capacity;
    return block;
}

void ConnectionMap::FreeBlock(Block* ip_block)
{
    for (uint32_t at = 0; at < ip_block->m_size; ++at)
        ip_block->m_groups[at].~Group();
    ::operator delete(static_cast<void*>(ip_block));
}

ConnectionMap::ConnectionMap(const ConnectionMap& i_other)
{
    if (!i_other.mp_block)
        return;
    mp_block = NewBlock(i_other.mp_block->m_size);
    for (const Group& group : i_other) {
        new (&Groups()[mp_block->m_size]) Group{group.first, group.second};
        ++mp_block->m_size;
    }
}

ConnectionMap::~ConnectionMap()
{
    if (mp_block)
        FreeBlock(mp_block);
}

ConnectionMap::const_iterator ConnectionMap::find(const Type* ip_type) const
{
    const_iterator found = std::lower_bound(begin(), end(), ip_type, TypeBefore);
    return found != end() && found->first == ip_type ? found : end();
}

ConnectionSet& ConnectionMap::operator[](Type* ip_type)
{
    const uint32_t size = uint32_t(this->size());
    Group* at = mp_block ? std::lower_bound(Groups(), Groups() + size, ip_type, TypeBefore) : nullptr;
    if (at && at != Groups() + size && at->first == ip_type)
        return at->second;
    const uint32_t before = at ? uint32_t(at - Groups()) : 0;
    if (!mp_block || size == mp_block->m_capacity) {
        // Sets are one word with no tie to their address: they move by moving the word.
        Block* grown = NewBlock(mp_block ? GrownCapacity(mp_block->m_capacity) : 1);
        for (uint32_t from = 0; from < size; ++from)
            new (&grown->m_groups[from + (from < before ? 0 : 1)]) Group{Groups()[from].first, std::move(Groups()[from].second)};
        if (mp_block)
            FreeBlock(mp_block);
        mp_block = grown;
    } else {
        new (&Groups()[size]) Group{nullptr, ConnectionSet()};
        for (uint32_t from = size; from > before; --from)
            Groups()[from] = std::move(Groups()[from - 1]);
        Groups()[before].~Group();
    }
    new (&Groups()[before]) Group{ip_type, ConnectionSet()};
    mp_block->m_size = size + 1;
    return Groups()[before].second;
}

void ConnectionMap::erase(const_iterator i_group)
{
    const uint32_t size = uint32_t(this->size());
    const uint32_t at = uint32_t(i_group - begin());
    if (size == 1) {
        FreeBlock(mp_block);
        mp_block = nullptr;
        return;
    }
    for (uint32_t to = at; to + 1 < size; ++to)
        Groups()[to] = std::move(Groups()[to + 1]);
    Groups()[size - 1].~Group();
    mp_block->m_size = size - 1;
}

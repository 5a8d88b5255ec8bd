#pragma once

#include "ConnectionSet.h"

#include <cstdint>

class Type;

// An item's connections grouped by the other item's type, in the order of
// the types' addresses. An item holds few groups (an attribute or two, an
// owner, a flag), so they live in one small sorted array: the whole map is
// one pointer, null when the item has no connection.
class ConnectionMap {
public:
    struct Group {
        Type* first;
        ConnectionSet second;
    };
    using value_type = Group;
    using const_iterator = const Group*;
    using iterator = Group*;

    ConnectionMap() = default;
    ConnectionMap(const ConnectionMap& i_other);
    ConnectionMap(ConnectionMap&& i_other) noexcept : mp_block(i_other.mp_block) { i_other.mp_block = nullptr; }
    ConnectionMap& operator=(ConnectionMap i_other) noexcept
    {
        std::swap(mp_block, i_other.mp_block);
        return *this;
    }
    ~ConnectionMap();

    bool empty() const { return mp_block == nullptr; }
    size_t size() const { return mp_block ? mp_block->m_size : 0; }
    const_iterator begin() const { return mp_block ? mp_block->m_groups : nullptr; }
    const_iterator end() const { return mp_block ? mp_block->m_groups + mp_block->m_size : nullptr; }
    const_iterator find(const Type* ip_type) const;
    iterator find(const Type* ip_type) { return const_cast<iterator>(static_cast<const ConnectionMap*>(this)->find(ip_type)); }
    iterator end() { return const_cast<iterator>(static_cast<const ConnectionMap*>(this)->end()); }
    // The group of the type, made empty when it is missing. The reference
    // holds until the next group is made or erased.
    ConnectionSet& operator[](Type* ip_type);
    // Drops the group; the last one frees the array.
    void erase(const_iterator i_group);

private:
    struct Block {
        uint32_t m_size;
        uint32_t m_capacity;
        Group m_groups[1];
    };

    static Block* NewBlock(uint32_t i_capacity);
    static void FreeBlock(Block* ip_block);
    Group* Groups() const { return mp_block->m_groups; }

    Block* mp_block = nullptr;
};

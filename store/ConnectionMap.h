#pragma once

#include "ConnectionSet.h"

#include <cstdint>
#include <iterator>

class Type;

// An item's connections grouped by the other item's type, in the order of
// the types' addresses. A group is never empty, and all its items share the
// type, so the group's type is read from its first item: nothing else is
// stored for it. Most items hold a single group (an attribute, an owner, a
// flag), kept in the map's one word as that group's set; items with more
// groups keep them in one small sorted array of sets.
class ConnectionMap {
public:
    // A group as the map hands it out; it holds while the map is unchanged.
    struct GroupRef {
        Type* first;
        const ConnectionSet& second;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = GroupRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = GroupRef;

        explicit const_iterator(const ConnectionSet* ip_set) : mp_set(ip_set) {}
        GroupRef operator*() const { return {GroupType(*mp_set), *mp_set}; }
        const_iterator& operator++()
        {
            ++mp_set;
            return *this;
        }
        bool operator==(const const_iterator& i_other) const { return mp_set == i_other.mp_set; }
        bool operator!=(const const_iterator& i_other) const { return mp_set != i_other.mp_set; }

    private:
        const ConnectionSet* mp_set;
    };

    ConnectionMap() : m_word(0) {}
    ConnectionMap(const ConnectionMap& i_other);
    ConnectionMap(ConnectionMap&& i_other) noexcept : m_word(i_other.m_word) { i_other.m_word = 0; }
    ConnectionMap& operator=(ConnectionMap i_other) noexcept
    {
        std::swap(m_word, i_other.m_word);
        return *this;
    }
    ~ConnectionMap();

    bool empty() const { return m_word == 0; }
    size_t size() const;
    const_iterator begin() const { return const_iterator(Sets()); }
    const_iterator end() const { return const_iterator(Sets() + size()); }
    // The group of the type, or null when the item holds none of it.
    const ConnectionSet* Find(const Type* ip_type) const;
    // Adds the item to the group of its type, making the group if needed.
    void Insert(const Item& i_item);
    // Takes the item out of its group; an emptied group is dropped.
    void Erase(const Item& i_item);

    // The type of a group's items; the group must not be empty.
    static Type* GroupType(const ConnectionSet& i_group);

private:
    struct Block {
        uint32_t m_size;
        uint32_t m_capacity;
        ConnectionSet m_sets[1];
    };

    // Set in the word when it holds a block's address; clear in any word of
    // a connection set (item and block addresses are 16-byte aligned and a
    // set's own tags use the two lowest bits).
    static constexpr std::uintptr_t kBlockTag = 4;
    bool HoldsBlock() const { return (m_word & kBlockTag) != 0; }
    Block* GetBlock() const { return reinterpret_cast<Block*>(m_word & ~kBlockTag); }
    void SetBlock(Block* ip_block) { m_word = reinterpret_cast<std::uintptr_t>(ip_block) | kBlockTag; }
    const ConnectionSet* Sets() const { return HoldsBlock() ? GetBlock()->m_sets : &m_single; }
    ConnectionSet* FindInBlock(const Type* ip_type) const;
    void InsertIntoBlock(const Item& i_item);
    void EraseFromBlock(const Item& i_item);

    static size_t BlockBytes(uint32_t i_capacity);
    static Block* NewBlock(uint32_t i_capacity);
    static void FreeBlock(Block* ip_block);

    union {
        ConnectionSet m_single;
        std::uintptr_t m_word;
    };
};

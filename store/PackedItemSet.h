#pragma once

#include "Item.h"

#include <cstdint>
#include <iterator>
#include <vector>

// A large set of items in identity order, kept compact: the item addresses,
// sorted, in chunks of a few hundred bytes, each holding its first address
// and then the gaps to the next ones in a variable-length code. Items made
// one after another lie close together, so most gaps take a single byte,
// where an ordered tree spends about ten bytes an item. A word of the shared
// files' index is connected to a large part of a million files.
class PackedItemSet {
public:
    // Defined where they are used.
    struct Chunk;
    struct Spot;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Item;

        const_iterator() = default;
        const_iterator(const PackedItemSet* ip_set, size_t i_chunk);
        Item operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& i_other) const
        {
            return m_chunk == i_other.m_chunk && m_index == i_other.m_index;
        }
        bool operator!=(const const_iterator& i_other) const { return !(*this == i_other); }

    private:
        void Enter(size_t i_chunk);

        const PackedItemSet* mp_set = nullptr;
        size_t m_chunk = 0;
        uint32_t m_index = 0;
        uint32_t m_offset = 0;
        uint64_t m_key = 0;
    };

    PackedItemSet() = default;
    PackedItemSet(const PackedItemSet& i_other);
    PackedItemSet& operator=(const PackedItemSet&) = delete;
    ~PackedItemSet();

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool contains(const Item& i_item) const;
    // False when the item was there already.
    bool insert(const Item& i_item);
    // False when the item was not there.
    bool erase(const Item& i_item);
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_chunks.size()); }

private:
    // A chunk and its first key, kept apart from it so that finding a key's
    // chunk searches one array without reading the chunks.
    struct Entry {
        uint64_t m_first;
        Chunk* mp_chunk;
    };

    size_t ChunkFor(uint64_t i_key) const;
    void Prepend(uint64_t i_key);
    void AppendTo(size_t i_chunk, uint64_t i_key);
    void InsertAt(size_t i_chunk, uint64_t i_key, const Spot& i_spot);
    void SplitInserting(size_t i_chunk, uint64_t i_key);
    bool EraseFirst(size_t i_chunk);
    void Shrunk(size_t i_chunk);
    bool JoinWithNext(size_t i_chunk);

    std::vector<Entry> m_chunks;
    size_t m_size = 0;
};

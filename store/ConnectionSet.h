#pragma once

#include "Item.h"
#include "PackedItemSet.h"

#include <cstdint>
#include <iterator>

// The items of one type connected to an item, in identity order. Most such
// sets hold a single item (an attribute, a flag, an owner), so one item is
// kept inline; a few items (a file's words, a folder's shares) live in one
// small sorted array, and only a large set gets a packed set. The whole set
// is one machine word: the item itself, or the address of the array or of
// the packed set with a tag in its lowest bits.
class ConnectionSet {
public:
    using Many = PackedItemSet;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Item;

        const_iterator() = default;
        const_iterator(const Item* ip_single) : mp_single(ip_single) {}
        const_iterator(Many::const_iterator i_it) : m_many(true), m_it(i_it) {}
        Item operator*() const { return m_many ? *m_it : *mp_single; }
        const_iterator& operator++()
        {
            if (m_many)
                ++m_it;
            else
                ++mp_single;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& i_other) const
        {
            return m_many ? m_it == i_other.m_it : mp_single == i_other.mp_single;
        }
        bool operator!=(const const_iterator& i_other) const { return !(*this == i_other); }

    private:
        bool m_many = false;
        const Item* mp_single = nullptr;
        Many::const_iterator m_it;
    };
    using iterator = const_iterator;

    ConnectionSet() : m_single() {}
    ~ConnectionSet() { Release(); }
    ConnectionSet(const ConnectionSet& i_other);
    ConnectionSet(ConnectionSet&& i_other) noexcept : m_bits(i_other.m_bits) { i_other.m_bits = 0; }
    ConnectionSet& operator=(ConnectionSet i_other) noexcept
    {
        std::swap(m_bits, i_other.m_bits);
        return *this;
    }

    bool empty() const { return m_bits == 0; }
    size_t size() const
    {
        if (const Many* many = ManySet())
            return many->size();
        if (const Few* few = FewSet())
            return few->m_size;
        return m_bits == 0 ? 0 : 1;
    }
    // The first item in identity order; the set must not be empty.
    Item First() const { return *begin(); }
    bool HasItem(const Item& i_item) const;
    bool contains(const Item& i_item) const { return HasItem(i_item); }

    void insert(const Item& i_item);
    void erase(const Item& i_item);

    const_iterator begin() const
    {
        if (const Many* many = ManySet())
            return const_iterator(many->begin());
        if (const Few* few = FewSet())
            return const_iterator(few->m_items);
        return const_iterator(&m_single);
    }
    const_iterator end() const
    {
        if (const Many* many = ManySet())
            return const_iterator(many->end());
        if (const Few* few = FewSet())
            return const_iterator(few->m_items + few->m_size);
        return const_iterator(&m_single + (m_bits == 0 ? 0 : 1));
    }

private:
    // A small set: its items sorted in one block sized for them.
    struct Few {
        uint32_t m_size;
        uint32_t m_capacity;
        Item m_items[1];
    };

    static constexpr std::uintptr_t kTagMask = 3, kManyTag = 1, kFewTag = 2;
    std::uintptr_t Tag() const { return m_bits & kTagMask; }
    Many* ManySet() const { return Tag() == kManyTag ? reinterpret_cast<Many*>(m_bits & ~kTagMask) : nullptr; }
    Few* FewSet() const { return Tag() == kFewTag ? reinterpret_cast<Few*>(m_bits & ~kTagMask) : nullptr; }
    static size_t FewBytes(uint32_t i_capacity);
    static Few* NewFew(uint32_t i_capacity);
    static void FreeFew(Few* ip_few);
    void InsertIntoFew(Few* ip_few, const Item& i_item);
    void EraseFromFew(Few* ip_few, const Item& i_item);
    void Release();

    union {
        Item m_single;
        std::uintptr_t m_bits;
    };
};

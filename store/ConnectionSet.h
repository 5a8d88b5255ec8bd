#pragma once

#include "Item.h"

#include <absl/container/btree_set.h>
#include <cstdint>
#include <iterator>

// The items of one type connected to an item, in identity order. Most such
// sets hold a single item (an attribute, a flag, an owner), so one item is
// kept inline and a B-tree set is allocated only from the second item on.
// The whole set is one machine word: the item itself, or the address of the
// B-tree set with its lowest bit set.
class ConnectionSet {
public:
    using Many = absl::btree_set<Item>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = const Item*;
        using reference = const Item&;

        const_iterator() = default;
        const_iterator(const Item* ip_single) : mp_single(ip_single) {}
        const_iterator(Many::const_iterator i_it) : m_many(true), m_it(i_it) {}
        reference operator*() const { return m_many ? *m_it : *mp_single; }
        pointer operator->() const { return &**this; }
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
    ~ConnectionSet() { delete ManySet(); }
    ConnectionSet(const ConnectionSet& i_other) : m_bits(i_other.m_bits)
    {
        if (const Many* many = i_other.ManySet())
            m_bits = Tag(new Many(*many));
    }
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
        return m_bits == 0 ? 0 : 1;
    }
    // The first item in identity order; the set must not be empty.
    Item First() const { return IsMany() ? *ManySet()->begin() : m_single; }
    bool HasItem(const Item& i_item) const
    {
        if (const Many* many = ManySet())
            return many->find(i_item) != many->end();
        return m_bits != 0 && m_single == i_item;
    }
    bool contains(const Item& i_item) const { return HasItem(i_item); }

    void insert(const Item& i_item);
    void erase(const Item& i_item);

    const_iterator begin() const
    {
        if (const Many* many = ManySet())
            return const_iterator(many->begin());
        return const_iterator(&m_single);
    }
    const_iterator end() const
    {
        if (const Many* many = ManySet())
            return const_iterator(many->end());
        return const_iterator(&m_single + (m_bits == 0 ? 0 : 1));
    }

private:
    bool IsMany() const { return (m_bits & 1u) != 0; }
    Many* ManySet() const { return IsMany() ? reinterpret_cast<Many*>(m_bits & ~std::uintptr_t(1)) : nullptr; }
    static std::uintptr_t Tag(Many* ip_many) { return reinterpret_cast<std::uintptr_t>(ip_many) | 1u; }

    union {
        Item m_single;
        std::uintptr_t m_bits;
    };
};

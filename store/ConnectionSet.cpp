#include "ConnectionSet.h"

#include "ItemSet.h"

static_assert(sizeof(ConnectionSet) == sizeof(void*), "a connection set is one word");

void ConnectionSet::insert(const Item& i_item)
{
    if (Many* many = ManySet()) {
        many->insert(i_item);
        return;
    }
    if (m_bits == 0) {
        m_single = i_item;
        return;
    }
    if (m_single == i_item)
        return;
    auto* grown = new Many{m_single, i_item};
    m_bits = Tag(grown);
}

void ConnectionSet::erase(const Item& i_item)
{
    Many* many = ManySet();
    if (!many) {
        if (m_bits != 0 && m_single == i_item)
            m_single = Item();
        return;
    }
    many->erase(i_item);
    // Back to one inline item, so a set never holds a B-tree of fewer than two.
    if (many->size() == 1) {
        const Item last = *many->begin();
        delete many;
        m_single = last;
    }
}

#pragma once

#include "Data.h"

#include <cstddef>

// A subsystem's types and relations written as tables, declared in the
// order of their rows.

// One type: its name, primacy, whether its items hold no value, and whether
// a lookup of a missing item creates it.
struct TypeRow {
    const char* mp_name;
    Primacy m_primacy;
    bool m_valueLess;
    bool m_createOnGet = true;
};

// One relation, in the terms of Type::RelateToType called on mp_type: how
// many items of mp_type one item of mp_other may hold (m_first), the reverse
// (m_second), and whether mp_type's items own the related ones.
struct RelationRow {
    const char* mp_type;
    const char* mp_other;
    OneOrMany m_first;
    OneOrMany m_second;
    bool m_owning = false;
};

namespace SchemaTable {

void Declare(const TypeRow* ip_rows, std::size_t i_count);
void Relate(const RelationRow* ip_rows, std::size_t i_count);

template <std::size_t N>
void Declare(const TypeRow (&i_rows)[N])
{
    Declare(i_rows, N);
}

template <std::size_t N>
void Relate(const RelationRow (&i_rows)[N])
{
    Relate(i_rows, N);
}

} // namespace SchemaTable

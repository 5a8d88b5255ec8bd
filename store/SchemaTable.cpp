/*
 * Turns table rows into NewType and RelateToType calls on the global d, row by row. Relate looks
 * both types up by name, so they must be declared before it runs.
 */
#include "SchemaTable.h"

namespace SchemaTable {

void Declare(const TypeRow* ip_rows, std::size_t i_count)
{
    for (std::size_t i = 0; i < i_count; ++i)
        d.NewType(ip_rows[i].mp_name, ip_rows[i].m_primacy, ip_rows[i].m_valueLess, ip_rows[i].m_createOnGet);
}

void Relate(const RelationRow* ip_rows, std::size_t i_count)
{
    for (std::size_t i = 0; i < i_count; ++i)
        d.GetType(ip_rows[i].mp_type)
            ->RelateToType(d.GetType(ip_rows[i].mp_other), ip_rows[i].m_first, ip_rows[i].m_second,
                           ip_rows[i].m_owning);
}

} // namespace SchemaTable

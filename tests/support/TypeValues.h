#pragma once

#include "store/Data.h"

#include <QStringList>

// The values of every item of the type as text, sorted: what a list that
// follows the type should show.
inline QStringList SortedTypeValues(TypeName i_type)
{
    QStringList values;
    for (const Item& item : d.GetType(i_type)->GetItems())
        values << item.AsString();
    values.sort();
    return values;
}

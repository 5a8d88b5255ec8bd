#pragma once

#include "TransferDirection.h"

#include <QtGlobal>

class Item;

// The progress values of a running transfer, kept on the heap and held by
// address in attribute items: the position (a signed 64-bit count), the
// measured speed (a signed 32-bit count) and the time data last moved. They
// change in place, so a progress report fires no graph event. The removal
// handlers of their types free them, exactly once.
namespace ProgressValues {

// Makes the three values of a transfer starting at i_position.
void Attach(TransferDirection i_direction, const Item& i_entry, qint64 i_position);
// Removes the three items, which frees the values.
void Detach(TransferDirection i_direction, const Item& i_entry);

} // namespace ProgressValues

#pragma once

#include "store/Item.h"

#include <QString>

// The texts that a search result's row shows, read from the reply and the
// result items.
namespace ResultCells {

// "Y" when the user has a free upload slot, else the number of queued uploads.
QString FreeText(const Item& i_results);
// The user's upload speed in KiB/s with one decimal; empty for 0.
QString SpeedText(const Item& i_results);
// The size in bytes with "," between groups of three digits; empty for 0.
QString SizeText(const Item& i_result);

} // namespace ResultCells

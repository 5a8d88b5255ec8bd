#pragma once

#include <vector>

class ItemBody;

// Sorts item bodies by address (identity order). Large sets are sorted by
// radix over the address bits in which they differ: a comparison sort of a
// million addresses costs a snapshot more than writing them out.
void SortByAddress(std::vector<const ItemBody*>& io_items);

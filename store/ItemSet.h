#pragma once

#include "Item.h"

#include <absl/container/btree_set.h>
#include <functional>
#include <list>

using ItemList = std::list<Item>;

// An ordered set of item handles in identity order. It owns no item: removing
// an item from the store leaves its handle in the sets that hold it.
class ItemSet : public absl::btree_set<Item> {
public:
    using absl::btree_set<Item>::btree_set;
    ItemSet() = default;

    void Add(const ItemSet& i_other);
    void Remove(const ItemSet& i_other);
    ItemSet operator-(const ItemSet& i_other) const;
    ItemSet Common(const ItemSet& i_other) const;
    bool HasItem(const Item& i_item) const { return find(i_item) != end(); }
    // The first member in identity order, or the null item.
    operator Item() const { return empty() ? Item() : *begin(); }

    ItemSet Connected(const ItemSet& i_other) const;
    ItemSet NotConnected(const ItemSet& i_other) const;
    ItemSet Connected(const Item& i_item) const;
    ItemSet NotConnected(const Item& i_item) const;
    ItemSet Connected(TypeName i_type) const;
    ItemSet NotConnected(TypeName i_type) const;
    ItemSet Connected(TypeName i_type, const Value& i_value) const;
    ItemSet NotConnected(TypeName i_type, const Value& i_value) const;
    // Overloads that keep a string literal from turning into an Item.
    ItemSet Connected(const char* i_type) const { return Connected(TypeName(i_type)); }
    ItemSet NotConnected(const char* i_type) const { return NotConnected(TypeName(i_type)); }

    ItemSet GetItems(TypeName i_type) const;
    qint64 GetItemCount(TypeName i_type) const;
    void Disconnect(TypeName i_type) const;
    // Removes every member from the store; the set keeps dangling handles.
    void Remove() const;

    ItemList SortAlphabetic(bool i_ascending, bool i_caseSensitive) const;
    ItemList SortAlphabeticBy(TypeName i_type, bool i_ascending, bool i_caseSensitive) const;
    ItemList SortNumericBy(TypeName i_type, bool i_ascending) const;
    ItemList Sort(const std::function<bool(const Item&, const Item&)>& i_before) const;
};

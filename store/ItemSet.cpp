/*
 * Filters, gathers, counts and sorts the members of a set by following each handle to its body and
 * connections. Filters build new sets in identity order, and sorts group the members under a key
 * and then write the groups out as a list. The calls that change the store work from a copy of the
 * members inside one Data::Operation, since handlers may alter the set meanwhile.
 */
#include "Data.h"
#include "ToQString.h"

#include <map>

namespace {

// Builds a list from members grouped by key: ascending appends, descending
// pushes to the front, so descending is the exact reverse of ascending.
template <class Key>
ItemList EmitGroups(const std::map<Key, std::vector<Item>>& i_groups, bool i_ascending)
{
    ItemList list;
    // With groups a: 1, 2 and b: 3, ascending gives 1, 2, 3 and descending gives 3, 2, 1, so
    // members with equal keys are reversed too.
    for (const auto& group : i_groups) {
        for (const Item& item : group.second) {
            if (i_ascending)
                list.push_back(item);
            else
                list.push_front(item);
        }
    }
    return list;
}

QString TextKey(const Item& i_item, bool i_caseSensitive)
{
    const QString text = ToQString(i_item.Body()->ValueView());
    // Lower-casing puts "Ann" and "ann" in one group, where they stay in identity order.
    return i_caseSensitive ? text : text.toLower();
}

bool HoldsAnyOf(const ItemBody* ip_body, const ItemSet& i_others)
{
    for (const auto& entry : ip_body->Connections()) {
        for (const Item& connected : entry.second) {
            if (i_others.HasItem(connected))
                return true;
        }
    }
    return false;
}

} // namespace

void ItemSet::Add(const ItemSet& i_other)
{
    // Inserting a set's own range into itself would move elements under the iterators being read.
    if (&i_other == this)
        return;
    insert(i_other.begin(), i_other.end());
}

void ItemSet::Remove(const ItemSet& i_other)
{
    // Erasing while walking the same set would invalidate the loop, so this case is a plain clear.
    if (&i_other == this) {
        clear();
        return;
    }
    for (const Item& item : i_other)
        erase(item);
}

ItemSet ItemSet::operator-(const ItemSet& i_other) const
{
    ItemSet result;
    for (const Item& item : *this) {
        if (!i_other.HasItem(item))
            result.insert(result.end(), item);
    }
    return result;
}

ItemSet ItemSet::Common(const ItemSet& i_other) const
{
    ItemSet result;
    for (const Item& item : *this) {
        if (i_other.HasItem(item))
            result.insert(result.end(), item);
    }
    return result;
}

ItemSet ItemSet::Connected(const ItemSet& i_other) const
{
    ItemSet result;
    // Connections are held at both ends, so either side can be walked with the same result. Three
    // members against a thousand means reading the connections of three bodies.
    if (size() < i_other.size()) {
        for (const Item& item : *this) {
            if (HoldsAnyOf(item.Body(), i_other))
                result.insert(result.end(), item);
        }
        return result;
    }
    // Walk the other, smaller set and collect the members of this set it reaches.
    for (const Item& other : i_other) {
        for (const auto& entry : other.Body()->Connections()) {
            for (const Item& connected : entry.second) {
                // No hint here: hits come in the order of the other set's connections, and one
                // member may be reached several times, which the set reduces to one.
                if (HasItem(connected))
                    result.insert(connected);
            }
        }
    }
    return result;
}

// Has no shortcut through the smaller set, because a member qualifies only once all its
// connections have been ruled out.
ItemSet ItemSet::NotConnected(const ItemSet& i_other) const
{
    ItemSet result;
    for (const Item& item : *this) {
        if (!HoldsAnyOf(item.Body(), i_other))
            result.insert(result.end(), item);
    }
    return result;
}

ItemSet ItemSet::Connected(const Item& i_item) const
{
    ItemSet result;
    // Nothing is connected to the null item, so this gives an empty set and NotConnected gives a
    // full copy. The two stay complements of each other.
    if (i_item.IsNull())
        return result;
    for (const Item& item : *this) {
        if (item.IsConnected(i_item))
            result.insert(result.end(), item);
    }
    return result;
}

ItemSet ItemSet::NotConnected(const Item& i_item) const
{
    if (i_item.IsNull())
        return *this;
    ItemSet result;
    for (const Item& item : *this) {
        if (!item.IsConnected(i_item))
            result.insert(result.end(), item);
    }
    return result;
}

ItemSet ItemSet::Connected(TypeName i_type) const
{
    return Connected(g(i_type));
}

ItemSet ItemSet::NotConnected(TypeName i_type) const
{
    return NotConnected(g(i_type));
}

ItemSet ItemSet::Connected(TypeName i_type, const Value& i_value) const
{
    // A value that has no item gives the null item, so the result is empty here and the whole set
    // in NotConnected.
    return Connected(d.GetType(i_type)->HasItem(i_value));
}

ItemSet ItemSet::NotConnected(TypeName i_type, const Value& i_value) const
{
    return NotConnected(d.GetType(i_type)->HasItem(i_value));
}

ItemSet ItemSet::GetItems(TypeName i_type) const
{
    ItemSet result;
    for (const Item& item : *this)
        result.Add(item.GetItems(i_type));
    return result;
}

// Adds up the counts per member, so an item connected to two members counts twice here but appears
// once in GetItems.
qint64 ItemSet::GetItemCount(TypeName i_type) const
{
    qint64 count = 0;
    for (const Item& item : *this)
        count += item.GetItemCount(i_type);
    return count;
}

void ItemSet::Disconnect(TypeName i_type) const
{
    if (empty())
        return;
    Data::Operation operation(&d);
    const std::vector<Item> copy(begin(), end());
    for (const Item& item : copy) {
        // Handlers of an earlier step may have removed this member.
        if (!item.Body()->IsRemoved())
            item.Disconnect(i_type);
    }
}

void ItemSet::Remove() const
{
    if (empty())
        return;
    Data::Operation operation(&d);
    const std::vector<Item> copy(begin(), end());
    // Needs no removed test, since removing an item twice does nothing. Members must not be null.
    for (const Item& item : copy)
        item.Body()->Remove();
}

ItemList ItemSet::SortAlphabetic(bool i_ascending, bool i_caseSensitive) const
{
    // QString keys compare by character code, not by language rules, so with case kept "Z" comes
    // before "a".
    std::map<QString, std::vector<Item>> groups;
    for (const Item& item : *this)
        groups[TextKey(item, i_caseSensitive)].push_back(item);
    return EmitGroups(groups, i_ascending);
}

ItemList ItemSet::SortAlphabeticBy(TypeName i_type, bool i_ascending, bool i_caseSensitive) const
{
    std::map<QString, std::vector<Item>> groups;
    for (const Item& item : *this) {
        const Item key = item[i_type];
        // Members without a connected item of the type are left out, so the list can be shorter
        // than the set. With several such items, the first in identity order is the key.
        if (key.IsNotNull())
            groups[TextKey(key, i_caseSensitive)].push_back(item);
    }
    return EmitGroups(groups, i_ascending);
}

ItemList ItemSet::SortNumericBy(TypeName i_type, bool i_ascending) const
{
    std::map<qint64, std::vector<Item>> groups;
    for (const Item& item : *this) {
        const Item key = item[i_type];
        if (key.IsNotNull())
            groups[key.AsInt64()].push_back(item);
    }
    return EmitGroups(groups, i_ascending);
}

ItemList ItemSet::Sort(const std::function<bool(const Item&, const Item&)>& i_before) const
{
    ItemList list(begin(), end());
    // The list sort is stable, so members that i_before ranks equal keep identity order. i_before
    // must be a strict ordering, false for equal items.
    list.sort(i_before);
    return list;
}

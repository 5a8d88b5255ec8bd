#pragma once

#include "Event.h"
#include "ItemBody.h"
#include "ItemSet.h"
#include "Value.h"

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <string>
#include <string_view>
#include <vector>

class Data;

enum OneOrMany : int32_t { One = 0, Many = 1 };
enum Primacy : int32_t { Primary = 0, Secondary = 1, Tertiary = 2 };

// One end's view of a relation between two types.
struct RelationInfo {
    OneOrMany thisPerOther; // how many items of this type one related item may hold
    OneOrMany otherPerThis; // how many related items one item of this type may hold
    bool owns;
    bool ownedBy;
};

// A declared kind of item: valued (unique per value) or value-less.
class Type {
public:
    Type(Data* ip_data, std::string i_name, Primacy i_primacy, bool i_null, bool i_createOnGet);
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    // Frees the bodies of all items at once, with no events.
    ~Type();

    void RelateToType(Type* ip_other, OneOrMany i_first, OneOrMany i_second, bool i_owns);
    RelationInfo GetRelation(const Type* ip_other) const;
    const RelationInfo* FindRelation(const Type* ip_other) const;

    Item NewItem();
    Item NewItem(const Value& i_value);
    // NewItem for a value given as bytes, without making a Value of them.
    Item NewItemFromBytes(std::string_view i_bytes);
    Item GetGlobalNullItem();
    Item GetGlobalItem() { return GetGlobalNullItem(); }
    Item GetItem(const Value& i_value);
    Item operator[](const Value& i_value) { return GetItem(i_value); }
    Item HasItem(const Value& i_value) const;
    ItemSet GetItems() const;
    void GetItems(ItemSet& io_items) const;
    void RemoveAllItems();
    size_t ItemCount() const { return m_index.size(); }
    // Makes room for i_more further items, so that a bulk load does not
    // rehash the index as it grows.
    void Reserve(size_t i_more) { m_index.reserve(m_index.size() + i_more); }
    // Hands the bodies of all items over to the caller, who frees them, and
    // leaves the index empty; no events.
    void TakeBodies(std::vector<ItemBody*>& io_bodies);

    bool IsNull() const { return m_null; }
    bool IsCreateOnGet() const { return m_createOnGet; }
    Primacy GetPrimacy() const { return m_primacy; }
    const std::string& Name() const { return m_name; }
    Data* GetData() const { return mp_data; }
    const absl::btree_map<Type*, RelationInfo>& Relations() const { return m_relations; }
    // Visits every item of the index in no particular order.
    template <class F>
    void ForEachItem(F&& i_visit) const
    {
        for (ItemBody* body : m_index)
            i_visit(body);
    }

    Event<Item> m_itemAddedEvent;
    Event<Item> m_itemRemovedEvent;
    Event<ConnectionInfo> m_connectedEvent;
    Event<ConnectionInfo> m_disconnectedEvent;

private:
    friend class ItemBody;

    // The index holds bodies; a valued type hashes and compares them by value
    // bytes (with look-ups by a plain byte view), a value-less one by identity.
    struct BodyHash {
        using is_transparent = void;
        bool m_byValue = true;
        size_t operator()(const ItemBody* ip_body) const;
        size_t operator()(std::string_view i_bytes) const { return absl::Hash<std::string_view>()(i_bytes); }
    };
    struct BodyEq {
        using is_transparent = void;
        bool m_byValue = true;
        bool operator()(const ItemBody* a, const ItemBody* b) const;
        bool operator()(const ItemBody* a, std::string_view b) const;
        bool operator()(std::string_view a, const ItemBody* b) const { return (*this)(b, a); }
    };

    ItemBody* Find(std::string_view i_bytes) const;
    // The item of that value, made and indexed (not yet announced) when the
    // index holds none; one probe of the index either way.
    ItemBody* FindOrMake(std::string_view i_bytes, bool& o_made);
    Item Create(std::string_view i_bytes);
    Item Announce(ItemBody* ip_body);
    void Unindex(ItemBody* ip_body);
    void CheckValued() const;
    void CheckNull() const;

    Data* mp_data;
    std::string m_name;
    Primacy m_primacy;
    bool m_null;
    bool m_createOnGet;
    absl::btree_map<Type*, RelationInfo> m_relations;
    absl::flat_hash_set<ItemBody*, BodyHash, BodyEq> m_index;
};

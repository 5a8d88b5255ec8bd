#pragma once

#include "ConnectionSet.h"
#include "ItemSet.h"
#include "Value.h"

#include <absl/container/btree_map.h>
#include <cstdint>

class Type;

using ConnectionMap = absl::btree_map<Type*, ConnectionSet>;

// One item: its type, its value and its connections grouped by the other
// item's type. A map entry exists only while its set is non-empty.
class ItemBody {
public:
    ItemBody(Type* ip_type, Value i_value)
        : m_typeBits(reinterpret_cast<std::uintptr_t>(ip_type)), m_value(std::move(i_value))
    {
    }

    Type* GetType() const { return reinterpret_cast<Type*>(m_typeBits & ~kRemovedBit); }
    const Value& GetValue() const { return m_value; }
    const ConnectionMap& Connections() const { return m_connections; }
    void GetConnectedItems(ConnectionMap& o_map) const { o_map = m_connections; }
    // The connected items of a type, or null when there are none.
    const ConnectionSet* ConnectedOfType(const Type* ip_type) const;
    bool IsRemoved() const { return (m_typeBits & kRemovedBit) != 0; }

    Item Connect(ItemBody* ip_other);
    void ConnectThisEnd(ItemBody* ip_other, int i_cardinality);
    void Disconnect(ItemBody* ip_other);
    void DisconnectThisEnd(ItemBody* ip_other);
    void Disconnect(Type* ip_type);
    void Remove();
    Item NewItem(Type* ip_childType);
    Item HasItem(const Type* ip_type) const;
    bool IsConnectedTo(const ItemBody* ip_other) const;

private:
    friend class Type;
    friend class Data;
    void MarkRemoved() { m_typeBits |= kRemovedBit; }

    // The type's address, with its lowest bit (always clear in an address
    // of a Type) marking a removed item: one word less in every item.
    static constexpr std::uintptr_t kRemovedBit = 1;
    std::uintptr_t m_typeBits;
    Value m_value;
    ConnectionMap m_connections;
};

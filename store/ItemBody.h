#pragma once

#include "ConnectionMap.h"
#include "ConnectionSet.h"
#include "ItemSet.h"
#include "Value.h"

#include <cstdint>
#include <string_view>

class Type;

// One item: its type, its value and its connections grouped by the other
// item's type. A map entry exists only while its set is non-empty. The store
// holds millions of these (one per shared file, name, size...), so a body is
// one block: the type, the connections, and the value bytes behind them.
class ItemBody {
public:
    // A body is made and freed only through these: its value bytes live in
    // the same block, past the end of the object.
    static ItemBody* New(Type* ip_type, std::string_view i_bytes);
    static void Free(ItemBody* ip_body);
    ItemBody(const ItemBody&) = delete;
    ItemBody& operator=(const ItemBody&) = delete;

    Type* GetType() const { return reinterpret_cast<Type*>(m_typeBits & ~kFlagBits); }
    Value GetValue() const { return Value(ValueView()); }
    std::string_view ValueView() const;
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
    explicit ItemBody(Type* ip_type) : m_typeBits(reinterpret_cast<std::uintptr_t>(ip_type)) {}
    ~ItemBody() = default;
    void MarkRemoved() { m_typeBits |= kRemovedBit; }
    // The clean-up's mark of an item it reached; clear between clean-ups.
    bool IsReached() const { return (m_typeBits & kReachedBit) != 0; }
    void SetReached() { m_typeBits |= kReachedBit; }
    void ClearReached() { m_typeBits &= ~kReachedBit; }

    // The type's address, with its two lowest bits (always clear in an
    // address of a Type) marking a removed item and a reached one: no word
    // more in every item.
    static constexpr std::uintptr_t kRemovedBit = 1;
    static constexpr std::uintptr_t kReachedBit = 2;
    static constexpr std::uintptr_t kFlagBits = kRemovedBit | kReachedBit;
    std::uintptr_t m_typeBits;
    ConnectionMap m_connections;
    // The value follows: its length (one byte, or a mark byte and the whole
    // length when long), then the bytes.
};

#pragma once

#include "TypeName.h"
#include "Value.h"

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <string>

class Type;
class ItemBody;
class ItemSet;

// A nullable handle to one item of the graph. Handles are copied freely, own
// nothing and compare by the identity of the item they refer to.
class Item {
public:
    Item() = default;
    Item(ItemBody* ip_body) : mp_body(ip_body) {}
    // The item of the named type with that value; created on a create-on-get type.
    Item(TypeName i_type, const Value& i_value);
    // As above, then its first connected item of the second type (the settings read).
    Item(TypeName i_type, const Value& i_value, TypeName i_type2);

    bool operator==(const Item& i_other) const { return mp_body == i_other.mp_body; }
    bool operator!=(const Item& i_other) const { return mp_body != i_other.mp_body; }
    bool operator<(const Item& i_other) const { return mp_body < i_other.mp_body; }
    bool IsNull() const { return mp_body == nullptr; }
    bool IsNotNull() const { return mp_body != nullptr; }
    ItemBody* Body() const { return mp_body; }

    // First connected item of the type (identity order), or null. Null-safe.
    Item operator[](TypeName i_type) const;
    Item HasItem(TypeName i_type) const;
    Item GetItem(TypeName i_type) const;

    bool IsConnected(const Item& i_other) const;
    bool IsConnected(const Type* ip_type) const;
    bool IsConnected(TypeName i_type) const;
    bool IsDisconnectedFromAll() const;
    qint64 GetItemCount(TypeName i_type) const;
    ItemSet GetItems(TypeName i_type) const;
    void GetItems(TypeName i_type, ItemSet& o_items) const;

    Item NewItem(TypeName i_type) const;
    Item Connect(const Item& i_other) const;
    Item operator+=(const Item& i_other) const { return Connect(i_other); }
    void Connect(const ItemSet& i_others) const;
    void operator+=(const ItemSet& i_others) const;
    void Disconnect(const Item& i_other) const;
    Item operator-=(const Item& i_other) const;
    void Disconnect(TypeName i_type) const;
    void Remove() const;

    Type* GetType() const;
    Value GetValue() const;

    QString AsString() const;
    std::string AsStdString() const;
    int AsInt() const;
    unsigned int AsUInt() const;
    qint64 AsInt64() const;
    // The address that the value was built from; 64-bit wide on this platform.
    std::uintptr_t AsAddress() const;
    template <class T>
    T* AsPtr() const { return reinterpret_cast<T*>(AsAddress()); }

private:
    ItemBody* mp_body = nullptr;
};

Q_DECLARE_METATYPE(Item)

/*
 * Carries each call on a handle over to the body it points to, after the store has turned type
 * names into types. Text, number and count reads give an empty result or 0 on a null handle, but
 * GetItem, GetType, GetValue, NewItem, Connect and Disconnect go straight to the body and need a
 * non-null one. Numbers are not stored: each read parses the value's text again, by a quick digit
 * loop where it can and by Qt otherwise.
 */
#include "Data.h"
#include "ToQString.h"
#include "UpToNul.h"

#include <QString>
#include <limits>

namespace {

// Plain decimal digits with an optional leading minus: the common case, parsed
// without building a QString. Anything else goes through Qt's own rules.
bool ParsePlain(std::string_view i_text, bool& o_negative, unsigned long long& o_magnitude)
{
    o_negative = !i_text.empty() && i_text.front() == '-';
    if (o_negative)
        i_text.remove_prefix(1);
    // Eighteen digits stay below the 64-bit signed limit, so neither the sum below nor the
    // caller's negation can overflow. A lone "-" is empty by now and is refused too.
    if (i_text.empty() || i_text.size() > 18)
        return false;
    o_magnitude = 0;
    for (char c : i_text) {
        // The magnitude may be half built at this point, so callers use it only after a true
        // result.
        if (c < '0' || c > '9')
            return false;
        o_magnitude = o_magnitude * 10 + unsigned(c - '0');
    }
    return true;
}

template <class T>
T ParseSigned(std::string_view i_bytes)
{
    const std::string_view text = UpToNul(i_bytes);
    bool negative = false;
    unsigned long long magnitude = 0;
    if (ParsePlain(text, negative, magnitude)) {
        const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        // Out of range gives 0, as Qt's own parse does: "3000000000" passes the digit loop but
        // exceeds the int maximum of 2147483647, so AsInt returns 0.
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
            return 0;
        return static_cast<T>(value);
    }
    const QString qtext = QString::fromLatin1(text.data(), int(text.size()));
    if constexpr (sizeof(T) == 4)
        return qtext.toInt();
    else
        return qtext.toLongLong();
}

} // namespace

Item::Item(TypeName i_type, const Value& i_value) : mp_body(d.GetType(i_type)->GetItem(i_value).Body())
{
}

Item::Item(TypeName i_type, const Value& i_value, TypeName i_type2) : Item(i_type, i_value)
{
    // GetItem has no null test of its own, so a first lookup that found nothing must stop here and
    // leave the handle null.
    if (mp_body)
        mp_body = GetItem(i_type2).Body();
}

Item Item::operator[](TypeName i_type) const
{
    return mp_body ? mp_body->HasItem(d.GetType(i_type)) : Item();
}

Item Item::HasItem(TypeName i_type) const
{
    return (*this)[i_type];
}

// The same lookup as operator[], but the handle itself must not be null.
Item Item::GetItem(TypeName i_type) const
{
    return mp_body->HasItem(d.GetType(i_type));
}

bool Item::IsConnected(const Item& i_other) const
{
    return mp_body && i_other.mp_body && mp_body->IsConnectedTo(i_other.mp_body);
}

bool Item::IsConnected(const Type* ip_type) const
{
    return mp_body && mp_body->ConnectedOfType(ip_type) != nullptr;
}

bool Item::IsConnected(TypeName i_type) const
{
    return mp_body && mp_body->ConnectedOfType(d.GetType(i_type)) != nullptr;
}

bool Item::IsDisconnectedFromAll() const
{
    return mp_body->Connections().empty();
}

qint64 Item::GetItemCount(TypeName i_type) const
{
    if (!mp_body)
        return 0;
    Type* type = d.GetType(i_type);
    mp_body->GetType()->GetRelation(type);
    const ConnectionSet* items = mp_body->ConnectedOfType(type);
    return items ? qint64(items->size()) : 0;
}

ItemSet Item::GetItems(TypeName i_type) const
{
    ItemSet items;
    GetItems(i_type, items);
    return items;
}

void Item::GetItems(TypeName i_type, ItemSet& o_items) const
{
    if (!mp_body) {
        o_items.clear();
        return;
    }
    Type* type = d.GetType(i_type);
    mp_body->GetType()->GetRelation(type);
    const ConnectionSet* items = mp_body->ConnectedOfType(type);
    // Cleared only after both lookups, so an exception from either would leave the caller's set as
    // it was.
    o_items.clear();
    if (items)
        o_items.insert(items->begin(), items->end());
}

Item Item::NewItem(TypeName i_type) const
{
    return mp_body->NewItem(d.GetType(i_type));
}

Item Item::Connect(const Item& i_other) const
{
    return mp_body->Connect(i_other.mp_body);
}

void Item::Connect(const ItemSet& i_others) const
{
    Data::Operation operation(mp_body->GetType()->GetData());
    // Connecting runs handlers that could change the caller's set, so the loop walks a copy. The
    // removed test reads the other body, which therefore has to stay readable until the operation
    // ends.
    const std::vector<Item> copy(i_others.begin(), i_others.end());
    for (const Item& other : copy) {
        if (!other.mp_body->IsRemoved())
            mp_body->Connect(other.mp_body);
    }
}

void Item::operator+=(const ItemSet& i_others) const
{
    Connect(i_others);
}

void Item::Disconnect(const Item& i_other) const
{
    mp_body->Disconnect(i_other.mp_body);
}

// Returns the item that was disconnected, not the left-hand one.
Item Item::operator-=(const Item& i_other) const
{
    mp_body->Disconnect(i_other.mp_body);
    return i_other;
}

void Item::Disconnect(TypeName i_type) const
{
    mp_body->Disconnect(d.GetType(i_type));
}

void Item::Remove() const
{
    if (mp_body)
        mp_body->Remove();
}

Type* Item::GetType() const
{
    return mp_body->GetType();
}

Value Item::GetValue() const
{
    return mp_body->GetValue();
}

QString Item::AsString() const
{
    return mp_body ? ToQString(mp_body->ValueView()) : QString();
}

std::string Item::AsStdString() const
{
    return mp_body ? std::string(mp_body->ValueView()) : std::string();
}

int Item::AsInt() const
{
    return mp_body ? ParseSigned<int>(mp_body->ValueView()) : 0;
}

qint64 Item::AsInt64() const
{
    return mp_body ? ParseSigned<long long>(mp_body->ValueView()) : 0;
}

unsigned int Item::AsUInt() const
{
    if (!mp_body)
        return 0;
    const std::string_view text = UpToNul(mp_body->ValueView());
    bool negative = false;
    unsigned long long magnitude = 0;
    if (ParsePlain(text, negative, magnitude)) {
        // Negative text gives 0 instead of wrapping round to a large number, and so does
        // 4294967296, one above the maximum.
        if (negative)
            return 0;
        return magnitude > std::numeric_limits<unsigned int>::max() ? 0 : unsigned(magnitude);
    }
    return QString::fromLatin1(text.data(), int(text.size())).toUInt();
}

std::uintptr_t Item::AsAddress() const
{
    if (!mp_body)
        return 0;
    const std::string_view text = UpToNul(mp_body->ValueView());
    // Parsed as unsigned over the full 64 bits. Text that is no number gives 0, so AsPtr then
    // yields a null pointer.
    return std::uintptr_t(QString::fromLatin1(text.data(), int(text.size())).toULongLong());
}

/*
 * Stores an item and its value in one block and keeps connections two-sided: a connect or
 * disconnect changes both ends before that change is announced. Handlers run inside these calls
 * and may change the graph again, so loops walk copies or look their data up afresh after each
 * step. Removal marks the body first, tears down its connections next and hands the body to the
 * store last.
 */
#include "Data.h"

#include "BlockPool.h"

#include <cstring>
#include <new>

namespace {

// A value's length takes one byte below this mark, else the mark and the
// whole length. Most long values are names of a few dozen bytes.
constexpr unsigned char kLongMark = 0xff;

// A length of 254 takes one byte. 255 equals the mark, so it already needs the long form, which is
// 9 bytes with an 8-byte size_t.
size_t LengthBytes(size_t i_length)
{
    return i_length < kLongMark ? 1 : 1 + sizeof(size_t);
}

// New and Free both size the block with this, so the pool gets back the same byte count that it
// gave out.
size_t BodyBytes(size_t i_length)
{
    return sizeof(ItemBody) + LengthBytes(i_length) + i_length;
}

// A connection change is told to A's type, the store and B's type, then to
// the path handlers in both directions.
void Announce(ItemBody* ip_a, ItemBody* ip_b, Event<ConnectionInfo> Type::*i_typeEvent,
              Event<ConnectionInfo> Data::*i_storeEvent, void (Data::*i_paths)(const Item&, const Item&))
{
    Data* data = ip_a->GetType()->GetData();
    const Item a(ip_a), b(ip_b);
    ConnectionInfo forward{a, b};
    // Each type's handlers find their own item first in the pair, so B's type gets the swapped
    // one.
    ConnectionInfo backward{b, a};
    (ip_a->GetType()->*i_typeEvent).Notify(forward);
    (data->*i_storeEvent).Notify(forward);
    (ip_b->GetType()->*i_typeEvent).Notify(backward);
    (data->*i_paths)(a, b);
}

} // namespace

ItemBody* ItemBody::New(Type* ip_type, std::string_view i_bytes)
{
    // An alignment is a power of two, so more than 3 means at least 4, which keeps the two lowest
    // address bits clear for the flags.
    static_assert(alignof(Type) > kFlagBits, "a Type's address leaves room for the flag bits");
    const size_t length = i_bytes.size();
    void* memory = BlockPool::Allocate(BodyBytes(length));
    ItemBody* body = new (memory) ItemBody(ip_type);
    unsigned char* tail = reinterpret_cast<unsigned char*>(body + 1);
    if (length < kLongMark) {
        tail[0] = static_cast<unsigned char>(length);
    } else {
        tail[0] = kLongMark;
        // The spot after the mark byte need not be aligned for a size_t, so the length is copied
        // bytewise here and in ValueView.
        std::memcpy(tail + 1, &length, sizeof(size_t));
    }
    if (length)
        std::memcpy(tail + LengthBytes(length), i_bytes.data(), length);
    return body;
}

void ItemBody::Free(ItemBody* ip_body)
{
    // Must come before the destructor, as the length is read from the block itself.
    const size_t bytes = BodyBytes(ip_body->ValueView().size());
    ip_body->~ItemBody();
    BlockPool::Free(ip_body, bytes);
}

std::string_view ItemBody::ValueView() const
{
    const unsigned char* tail = reinterpret_cast<const unsigned char*>(this + 1);
    size_t length = tail[0];
    // A mark byte is replaced by the real length, which is at least 255, so LengthBytes below
    // picks the long form again and skips the right number of bytes.
    if (length == kLongMark)
        std::memcpy(&length, tail + 1, sizeof(size_t));
    return std::string_view(reinterpret_cast<const char*>(tail + LengthBytes(length)), length);
}

const ConnectionSet* ItemBody::ConnectedOfType(const Type* ip_type) const
{
    return m_connections.Find(ip_type);
}

Item ItemBody::HasItem(const Type* ip_type) const
{
    const ConnectionSet* items = ConnectedOfType(ip_type);
    return items ? items->First() : Item();
}

Item ItemBody::Connect(ItemBody* ip_other)
{
    const RelationInfo* relation = GetType()->FindRelation(ip_other->GetType());
    if (!relation)
        throw new NotRelatedException;
    // A removed item is no longer part of the graph; connecting it would leave
    // a partner pointing at freed memory.
    if (IsRemoved() || ip_other->IsRemoved())
        return Item(ip_other);
    const ConnectionSet* mine = ConnectedOfType(ip_other->GetType());
    // An existing connection is left alone: no second event, and no teardown under One.
    if (mine && mine->HasItem(Item(ip_other)))
        return Item(ip_other);

    Data* data = GetType()->GetData();
    Data::Operation operation(data);
    const OneOrMany first = relation->thisPerOther;
    const OneOrMany second = relation->otherPerThis;
    // Each end follows its own limit. With otherPerThis One and thisPerOther Many, this item gives
    // up its old partner while the other item keeps the partners it has.
    ConnectThisEnd(ip_other, second);
    ip_other->ConnectThisEnd(this, first);

    Announce(this, ip_other, &Type::m_connectedEvent, &Data::m_connectedEvent, &Data::NotifyConnectionEventHandlers);
    return Item(ip_other);
}

void ItemBody::ConnectThisEnd(ItemBody* ip_other, int i_cardinality)
{
    Type* otherType = ip_other->GetType();
    if (i_cardinality == One) {
        // Under One the old partner is fully torn down first, with its events.
        // A handler may connect a new partner meanwhile, so repeat until empty.
        for (const ConnectionSet* held = ConnectedOfType(otherType); held && !held->empty();
             held = ConnectedOfType(otherType)) {
            ItemBody* old = held->First().Body();
            // A handler may already have connected the wanted partner, and disconnecting it would
            // undo that.
            if (old == ip_other)
                break;
            // This changes both ends and may drop the whole map entry, so the set is looked up
            // again before the next round.
            Disconnect(old);
        }
    }
    m_connections.Insert(Item(ip_other));
}

void ItemBody::DisconnectThisEnd(ItemBody* ip_other)
{
    m_connections.Erase(Item(ip_other));
}

void ItemBody::Disconnect(ItemBody* ip_other)
{
    // Both ends go before the events, so handlers no longer find the connection. The pair is not
    // tested first: the events go out even if it was not connected.
    DisconnectThisEnd(ip_other);
    ip_other->DisconnectThisEnd(this);

    Data* data = GetType()->GetData();
    Data::Operation operation(data);
    Announce(this, ip_other, &Type::m_disconnectedEvent, &Data::m_disconnectedEvent,
             &Data::NotifyDisconnectionEventHandlers);
}

void ItemBody::Disconnect(Type* ip_type)
{
    const ConnectionSet* held = ConnectedOfType(ip_type);
    if (!held)
        return;
    Data::Operation operation(GetType()->GetData());
    // Each Disconnect erases from the held set, which would break a loop running over it directly.
    const std::vector<Item> copy(held->begin(), held->end());
    for (const Item& other : copy) {
        if (!other.Body()->IsRemoved())
            Disconnect(other.Body());
    }
}

void ItemBody::Remove()
{
    if (IsRemoved())
        return;
    Data* data = GetType()->GetData();
    Data::Operation operation(data);
    GetType()->Unindex(this);
    // Set before the first event: from here on a second Remove returns at once and Connect adds no
    // partner to this item.
    MarkRemoved();

    Item self(this);
    // The connections are still in place during the removal events, so handlers can read what the
    // item was connected to.
    GetType()->m_itemRemovedEvent.Notify(self);
    data->m_itemRemovedEvent.Notify(self);

    // One full disconnection per connection, from a copy of the connections.
    const ConnectionMap copy = m_connections;
    for (const auto& entry : copy) {
        for (const Item& other : entry.second) {
            if (!other.Body()->IsRemoved())
                Disconnect(other.Body());
        }
    }
    // Handlers may have connected new partners meanwhile; nothing may keep
    // pointing at this item once it is freed.
    while (!m_connections.empty()) {
        // This round also takes the partners skipped above as removed. Each pair is checked again
        // because handlers of an earlier Disconnect may have ended it already.
        const ConnectionMap rest = m_connections;
        for (const auto& entry : rest) {
            for (const Item& other : entry.second) {
                if (IsConnectedTo(other.Body()))
                    Disconnect(other.Body());
            }
        }
    }
    data->ReleaseBody(this);
}

bool ItemBody::IsConnectedTo(const ItemBody* ip_other) const
{
    const ConnectionSet* held = ConnectedOfType(ip_other->GetType());
    return held && held->HasItem(Item(const_cast<ItemBody*>(ip_other)));
}

// Gives this item a child of a null type. Where it may hold many, each call makes a new child;
// where it may hold one, a child already held is returned. Otherwise the other side decides: if a
// child may have many parents, the type's one global null item is shared, so two parents get the
// same child; if not, a new one is made.
Item ItemBody::NewItem(Type* ip_childType)
{
    const RelationInfo* relation = GetType()->FindRelation(ip_childType);
    if (!relation)
        throw new NotRelatedException;
    if (!ip_childType->IsNull())
        throw new NullTypeException;
    const OneOrMany mine = relation->otherPerThis;
    const OneOrMany theirs = relation->thisPerOther;
    if (mine == Many) {
        Item child = ip_childType->NewItem();
        return Item(this).Connect(child);
    }
    if (Item held = HasItem(ip_childType); held.IsNotNull())
        return held;
    Item child = theirs == Many ? ip_childType->GetGlobalNullItem() : ip_childType->NewItem();
    return Item(this).Connect(child);
}

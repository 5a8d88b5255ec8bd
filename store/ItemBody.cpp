#include "Data.h"

namespace {

// A connection change is told to A's type, the store and B's type, then to
// the path handlers in both directions.
void Announce(ItemBody* ip_a, ItemBody* ip_b, Event<ConnectionInfo> Type::*i_typeEvent,
              Event<ConnectionInfo> Data::*i_storeEvent, void (Data::*i_paths)(const Item&, const Item&))
{
    Data* data = ip_a->GetType()->GetData();
    const Item a(ip_a), b(ip_b);
    ConnectionInfo forward{a, b};
    ConnectionInfo backward{b, a};
    (ip_a->GetType()->*i_typeEvent).Notify(forward);
    (data->*i_storeEvent).Notify(forward);
    (ip_b->GetType()->*i_typeEvent).Notify(backward);
    (data->*i_paths)(a, b);
}

} // namespace

const ConnectionSet* ItemBody::ConnectedOfType(const Type* ip_type) const
{
    auto found = m_connections.find(ip_type);
    return found == m_connections.end() ? nullptr : &found->second;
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
    if (mine && mine->HasItem(Item(ip_other)))
        return Item(ip_other);

    Data* data = GetType()->GetData();
    Data::Operation operation(data);
    const OneOrMany first = relation->thisPerOther;
    const OneOrMany second = relation->otherPerThis;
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
            if (old == ip_other)
                break;
            Disconnect(old);
        }
    }
    m_connections[otherType].insert(Item(ip_other));
}

void ItemBody::DisconnectThisEnd(ItemBody* ip_other)
{
    auto found = m_connections.find(ip_other->GetType());
    if (found == m_connections.end())
        return;
    found->second.erase(Item(ip_other));
    if (found->second.empty())
        m_connections.erase(found);
}

void ItemBody::Disconnect(ItemBody* ip_other)
{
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
    MarkRemoved();

    Item self(this);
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

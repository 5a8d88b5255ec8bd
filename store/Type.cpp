/*
 * Keeps the items of one type in a hash index and enforces the valued or value-less kind chosen at
 * construction. A valued type finds or makes one body per byte string; a value-less one adds a new
 * body on each NewItem. New bodies are indexed first and then announced, to the type's listeners
 * before the store's.
 */
#include "Data.h"

size_t Type::BodyHash::operator()(const ItemBody* ip_body) const
{
    if (!m_byValue)
        return absl::Hash<const ItemBody*>()(ip_body);
    // Must agree with the hash of a plain byte view, or Find would miss bodies that are in the
    // index.
    return absl::Hash<std::string_view>()(ip_body->ValueView());
}

bool Type::BodyEq::operator()(const ItemBody* a, const ItemBody* b) const
{
    // Value-less bodies are all made from the same empty bytes; compared by value, the index would
    // keep only one.
    if (!m_byValue)
        return a == b;
    return a->ValueView() == b->ValueView();
}

bool Type::BodyEq::operator()(const ItemBody* a, std::string_view b) const
{
    return a->ValueView() == b;
}

Type::Type(Data* ip_data, std::string i_name, Primacy i_primacy, bool i_null, bool i_createOnGet)
    : mp_data(ip_data), m_name(std::move(i_name)), m_primacy(i_primacy), m_null(i_null),
      m_createOnGet(i_createOnGet), m_index(0, BodyHash{!i_null}, BodyEq{!i_null})
{
}

Type::~Type()
{
    for (ItemBody* body : m_index)
        ItemBody::Free(body);
}

void Type::TakeBodies(std::vector<ItemBody*>& io_bodies)
{
    io_bodies.insert(io_bodies.end(), m_index.begin(), m_index.end());
    m_index.clear();
}

void Type::RelateToType(Type* ip_other, OneOrMany i_first, OneOrMany i_second, bool i_owns)
{
    if (m_relations.count(ip_other))
        throw new AlreadyRelatedException;
    m_relations[ip_other] = RelationInfo{i_first, i_second, i_owns, false};
    // The other type sees the ends swapped: One, Many and owning here become Many, One and owned
    // there.
    ip_other->m_relations[this] = RelationInfo{i_second, i_first, false, i_owns};
}

const RelationInfo* Type::FindRelation(const Type* ip_other) const
{
    auto found = m_relations.find(const_cast<Type*>(ip_other));
    return found == m_relations.end() ? nullptr : &found->second;
}

RelationInfo Type::GetRelation(const Type* ip_other) const
{
    const RelationInfo* relation = FindRelation(ip_other);
    if (!relation)
        throw new NotRelatedException;
    return *relation;
}

void Type::CheckValued() const
{
    if (m_null)
        throw new NullTypeException;
}

void Type::CheckNull() const
{
    if (!m_null)
        throw new NullTypeException;
}

ItemBody* Type::Find(std::string_view i_bytes) const
{
    auto found = m_index.find(i_bytes);
    return found == m_index.end() ? nullptr : *found;
}

ItemBody* Type::FindOrMake(std::string_view i_bytes, bool& o_made)
{
    o_made = false;
    // The lambda runs only on a miss and fills the slot the probe has found.
    const auto at = m_index.lazy_emplace(i_bytes, [&](const auto& i_construct) {
        i_construct(ItemBody::New(this, i_bytes));
        o_made = true;
    });
    return *at;
}

Item Type::Create(std::string_view i_bytes)
{
    ItemBody* body = ItemBody::New(this, i_bytes);
    m_index.insert(body);
    return Announce(body);
}

Item Type::Announce(ItemBody* ip_body)
{
    // The body is already indexed, so a listener that looks the value up finds this item instead
    // of making another.
    Item item(ip_body);
    Data::Operation operation(mp_data);
    m_itemAddedEvent.Notify(item);
    mp_data->m_itemAddedEvent.Notify(item);
    return item;
}

void Type::Unindex(ItemBody* ip_body)
{
    // A valued body is found by its bytes, which must still be those it was indexed with.
    if (m_null)
        m_index.erase(ip_body);
    else
        m_index.erase(ip_body->ValueView());
}

Item Type::NewItem()
{
    CheckNull();
    return Create(std::string_view());
}

Item Type::NewItem(const Value& i_value)
{
    return NewItemFromBytes(i_value.View());
}

Item Type::NewItemFromBytes(std::string_view i_bytes)
{
    CheckValued();
    bool made = false;
    ItemBody* body = FindOrMake(i_bytes, made);
    // A value that exists gives the existing item, with no event.
    return made ? Announce(body) : Item(body);
}

Item Type::GetGlobalNullItem()
{
    CheckNull();
    if (!m_index.empty())
        return Item(*m_index.begin());
    return Create(std::string_view());
}

Item Type::GetItem(const Value& i_value)
{
    CheckValued();
    // A missing value gives an Item of a null body here.
    if (!m_createOnGet)
        return Item(Find(i_value.View()));
    bool made = false;
    ItemBody* body = FindOrMake(i_value.View(), made);
    return made ? Announce(body) : Item(body);
}

Item Type::HasItem(const Value& i_value) const
{
    CheckValued();
    return Item(Find(i_value.View()));
}

ItemSet Type::GetItems() const
{
    ItemSet items;
    GetItems(items);
    return items;
}

void Type::GetItems(ItemSet& io_items) const
{
    std::vector<Item> sorted(m_index.begin(), m_index.end());
    // The index has no order; sorting gives the set its items in ascending order, fitting the end
    // hint.
    std::sort(sorted.begin(), sorted.end());
    for (const Item& item : sorted)
        io_items.insert(io_items.end(), item);
}

void Type::RemoveAllItems()
{
    Data::Operation operation(mp_data);
    // Removing a body can change m_index, so the loop walks a copy.
    std::vector<ItemBody*> copy(m_index.begin(), m_index.end());
    for (ItemBody* body : copy)
        body->Remove();
}

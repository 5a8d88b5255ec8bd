#include "Data.h"

size_t Type::BodyHash::operator()(const ItemBody* ip_body) const
{
    if (!m_byValue)
        return absl::Hash<const ItemBody*>()(ip_body);
    return absl::Hash<std::string_view>()(ip_body->ValueView());
}

bool Type::BodyEq::operator()(const ItemBody* a, const ItemBody* b) const
{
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

void Type::RelateToType(Type* ip_other, OneOrMany i_first, OneOrMany i_second, bool i_owns)
{
    if (m_relations.count(ip_other))
        throw new AlreadyRelatedException;
    m_relations[ip_other] = RelationInfo{i_first, i_second, i_owns, false};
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

Item Type::Create(Value i_value)
{
    ItemBody* body = ItemBody::New(this, i_value.View());
    m_index.insert(body);
    Item item(body);
    Data::Operation operation(mp_data);
    m_itemAddedEvent.Notify(item);
    mp_data->m_itemAddedEvent.Notify(item);
    return item;
}

void Type::Unindex(ItemBody* ip_body)
{
    if (m_null)
        m_index.erase(ip_body);
    else
        m_index.erase(ip_body->ValueView());
}

Item Type::NewItem()
{
    CheckNull();
    return Create(Value());
}

Item Type::NewItem(const Value& i_value)
{
    CheckValued();
    if (ItemBody* existing = Find(i_value.View()))
        return Item(existing);
    return Create(i_value);
}

Item Type::GetGlobalNullItem()
{
    CheckNull();
    if (!m_index.empty())
        return Item(*m_index.begin());
    return Create(Value());
}

Item Type::GetItem(const Value& i_value)
{
    CheckValued();
    if (ItemBody* existing = Find(i_value.View()))
        return Item(existing);
    if (!m_createOnGet)
        return Item();
    return Create(i_value);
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
    std::sort(sorted.begin(), sorted.end());
    for (const Item& item : sorted)
        io_items.insert(io_items.end(), item);
}

void Type::RemoveAllItems()
{
    Data::Operation operation(mp_data);
    std::vector<ItemBody*> copy(m_index.begin(), m_index.end());
    for (ItemBody* body : copy)
        body->Remove();
}

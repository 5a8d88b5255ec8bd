/*
 * Builds trees of path nodes from the root down: a node made with a parent enters itself in that
 * parent's child set, and deleting a node deletes the whole subtree below it. Nodes made from an
 * item are pinned, so Matches compares their value.
 */
#include "Data.h"

PathNode::PathNode(Data* ip_data, TypeName i_type) : mp_data(ip_data), mp_type(ip_data->GetType(i_type))
{
}

PathNode::PathNode(const Item& i_item)
    : mp_data(i_item.GetType()->GetData()), mp_type(i_item.GetType()), m_pinned(true),
      m_value(i_item.Body()->ValueView())
{
}

PathNode::PathNode(PathNode* ip_parent, TypeName i_type, PathNodeRelation i_relation)
    : mp_data(ip_parent->mp_data), mp_parent(ip_parent), m_relation(i_relation),
      mp_type(ip_parent->mp_data->GetType(i_type))
{
    // The parent's destructor deletes this node, so create it with new and leave its deletion to
    // the parent.
    ip_parent->m_children.insert(Child(this, i_relation));
}

PathNode::PathNode(PathNode* ip_parent, const Item& i_item, PathNodeRelation i_relation)
    : mp_data(ip_parent->mp_data), mp_parent(ip_parent), m_relation(i_relation), mp_type(i_item.GetType()),
      m_pinned(true), m_value(i_item.Body()->ValueView())
{
    ip_parent->m_children.insert(Child(this, i_relation));
}

PathNode::~PathNode()
{
    for (const Child& child : m_children)
        delete child.first;
}

bool PathNode::Matches(const Item& i_item) const
{
    return !m_pinned || i_item.Body()->ValueView() == m_value;
}

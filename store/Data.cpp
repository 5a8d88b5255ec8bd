/*
 * Owns the type registry, answers queries over sets of items and tells path event handlers when a
 * change to the graph completes their path. Registering a handler breaks its tree of path nodes
 * into edges, filed by the pair of types they join. A connection or disconnection looks up that
 * pair in both directions, then checks the rest of the tree, upward to find the root and downward
 * for the other branches. Two depth counters put off freeing: item bodies wait for the outermost
 * operation, removed registrations for the outermost dispatch.
 */
#include "Data.h"

#include <algorithm>

Data d;

namespace {

// The silent relations appear in neither of these two tests: they are conditions checked during a
// dispatch and do not start one.
bool FiresOnConnect(PathNodeRelation i_relation)
{
    return i_relation == PathConnected || i_relation == PathOnConnect;
}

bool FiresOnDisconnect(PathNodeRelation i_relation)
{
    return i_relation == PathNotConnected || i_relation == PathOnDisconnect;
}

} // namespace

Data::Data() = default;

Data::~Data()
{
    Clear();
}

void Data::Clear()
{
    // Registrations first, without calling them; then the items' bodies with
    // no events, and the types in name order.
    const std::vector<PathNodeHandlerInfo*> registrations(m_registrations.begin(), m_registrations.end());
    for (PathNodeHandlerInfo* info : registrations)
        RemovePathEventHandler(info);
    FreeAllBodies();
    for (auto& entry : m_types)
        delete entry.second;
    m_types.clear();
    m_pathConnectionHandlers.clear();
    m_pathDisconnectionHandlers.clear();
    for (PathNodeHandlerInfo* info : m_pendingRegistrations) {
        delete info->mp_handler;
        delete info->mp_root;
        delete info;
    }
    m_pendingRegistrations.clear();
    FreeRemovedBodies();
}

// The bodies go from the highest address down: the block pool hands a freed
// block out again before the ones freed earlier, so the next graph gets its
// memory in rising address order, as from fresh pages. Items made one after
// another then lie in identity order, and a large connection set takes each
// new item at its end rather than in its middle.
void Data::FreeAllBodies()
{
    std::vector<ItemBody*> bodies;
    for (auto& entry : m_types)
        entry.second->TakeBodies(bodies);
    std::sort(bodies.begin(), bodies.end(), [](const ItemBody* a, const ItemBody* b) { return b < a; });
    for (ItemBody* body : bodies)
        ItemBody::Free(body);
}

void Data::Reset()
{
    FreeRemovedBodies();
    Clear();
    m_operationDepth = 0;
    m_dispatchDepth = 0;
}

// With an operation open the body is only queued; the Operation that brings the depth back to zero
// frees it.
void Data::ReleaseBody(ItemBody* ip_body)
{
    if (m_operationDepth > 0)
        m_removedBodies.push_back(ip_body);
    else
        ItemBody::Free(ip_body);
}

void Data::FreeRemovedBodies()
{
    std::vector<ItemBody*> doomed;
    doomed.swap(m_removedBodies);
    for (ItemBody* body : doomed)
        ItemBody::Free(body);
}

// Listeners are told once the type is in the map, so they can already look it up. The exception is
// thrown as a pointer, and a catch clause must name the pointer type.
Type* Data::NewType(TypeName i_name, Primacy i_primacy, bool i_null, bool i_createOnGet)
{
    if (m_types.find(i_name.View()) != m_types.end())
        throw new TypeAlreadyExistsException;
    Type* type = new Type(this, std::string(i_name.View()), i_primacy, i_null, i_createOnGet);
    m_types.emplace(type->Name(), type);
    m_typeAddedEvent.Notify(type);
    return type;
}

Type* Data::GetType(TypeName i_name) const
{
    Type* type = HasType(i_name);
    if (!type)
        throw new TypeNotFoundException;
    return type;
}

Type* Data::HasType(TypeName i_name) const
{
    auto found = m_types.find(i_name.View());
    return found == m_types.end() ? nullptr : found->second;
}

void Data::GetTypes(TypeMap& o_types) const
{
    o_types = m_types;
}

ItemSet Data::GetItems(const ItemSet& i_items, TypeName i_type) const
{
    return i_items.GetItems(i_type);
}

// Returns the items of the type that are connected to every member of the set. Starting from the
// shortest list keeps the work small: with lists of 500, 3 and 40 items, the 3 are copied, then
// tested against the 40 and the survivors against the 500. An unknown type throws even when the
// input is empty.
ItemSet Data::GetItemSubset(const ItemSet& i_items, TypeName i_type) const
{
    Type* type = GetType(i_type);
    ItemSet result;
    if (i_items.empty())
        return result;
    // Members by their number of items of the type, fewest first (stable).
    std::vector<std::pair<size_t, const ConnectionSet*>> members;
    members.reserve(i_items.size());
    for (const Item& member : i_items) {
        const ConnectionSet* held = member.Body()->ConnectedOfType(type);
        if (!held)
            return result;
        members.emplace_back(held->size(), held);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    result.insert(members.front().second->begin(), members.front().second->end());
    for (size_t n = 1; n < members.size() && !result.empty(); ++n) {
        const ConnectionSet& held = *members[n].second;
        for (auto it = result.begin(); it != result.end();) {
            if (held.HasItem(*it))
                ++it;
            else
                it = result.erase(it);
        }
    }
    return result;
}

ItemSet Data::GetItems(const Item& i_a, const Item& i_b, TypeName i_type) const
{
    ItemSet pair;
    pair.insert(i_a);
    pair.insert(i_b);
    return GetItemSubset(pair, i_type);
}

Item Data::GetItem(const ItemSet& i_items, TypeName i_type) const
{
    return GetItemSubset(i_items, i_type);
}

Item Data::GetItem(const Item& i_a, const Item& i_b, TypeName i_type) const
{
    return GetItems(i_a, i_b, i_type);
}

ItemSet g(TypeName i_type)
{
    return d.GetType(i_type)->GetItems();
}

// An unknown type still throws here; only a missing value gives the empty set.
ItemSet i(TypeName i_type, const Value& i_value)
{
    ItemSet result;
    Item item = d.GetType(i_type)->HasItem(i_value);
    if (item.IsNotNull())
        result.insert(item);
    return result;
}

// ---- Path event handlers -------------------------------------------------

void Data::GetPathNodePairs(PathNode* ip_node, PathNodePairs& io_pairs)
{
    // A root of type A with child B and grandchild C gives the keys (A, B) and (B, C). A key holds
    // one edge: if two edges join the same types in the same order, the one visited last stays.
    for (const PathNode::Child& child : ip_node->m_children) {
        io_pairs[TypePair(ip_node->mp_type, child.first->mp_type)] =
            PathNodePairInfo{ip_node, child.first, child.second};
        GetPathNodePairs(child.first, io_pairs);
    }
}

// Takes ownership of the handler and the node tree; both are deleted with the record. The stored
// pairs point into that tree and must not change afterwards, because removal uses them to find the
// map entries.
void Data::AddPathEventHandler(PathNode* ip_root, EventHandlerBase<Item>* ip_handler)
{
    auto* info = new PathNodeHandlerInfo{{}, ip_handler, ip_root};
    GetPathNodePairs(ip_root, info->m_pairs);
    m_registrations.insert(info);
    for (const auto& entry : info->m_pairs) {
        if (FiresOnConnect(entry.second.m_relation))
            m_pathConnectionHandlers[entry.first].insert(info);
        else if (FiresOnDisconnect(entry.second.m_relation))
            m_pathDisconnectionHandlers[entry.first].insert(info);
    }
}

void Data::EraseFromMap(PathHandlerMap& io_map, const TypePair& i_pair, PathNodeHandlerInfo* ip_info)
{
    auto found = io_map.find(i_pair);
    if (found == io_map.end())
        return;
    found->second.erase(ip_info);
    if (found->second.empty())
        io_map.erase(found);
}

// The flag makes a second call return at once while the record waits to be deleted, and tells a
// running dispatch to pass over it.
void Data::RemovePathEventHandler(PathNodeHandlerInfo* ip_info)
{
    if (ip_info->m_unregistered)
        return;
    ip_info->m_unregistered = true;
    for (const auto& entry : ip_info->m_pairs) {
        if (FiresOnConnect(entry.second.m_relation))
            EraseFromMap(m_pathConnectionHandlers, entry.first, ip_info);
        else if (FiresOnDisconnect(entry.second.m_relation))
            EraseFromMap(m_pathDisconnectionHandlers, entry.first, ip_info);
    }
    m_registrations.erase(ip_info);
    // A dispatch further up the stack may still hold the record in its snapshot.
    if (m_dispatchDepth > 0) {
        m_pendingRegistrations.push_back(ip_info);
        return;
    }
    delete ip_info->mp_handler;
    delete ip_info->mp_root;
    delete ip_info;
}

// The maps are keyed by parent type, then child type, and either item may be the parent, so both
// orders are tried.
void Data::NotifyConnectionEventHandlers(const Item& i_first, const Item& i_second)
{
    OnPathNodeEventConnection(i_first, i_second);
    OnPathNodeEventConnection(i_second, i_first);
}

void Data::NotifyDisconnectionEventHandlers(const Item& i_first, const Item& i_second)
{
    OnPathNodeEventDisconnection(i_first, i_second);
    OnPathNodeEventDisconnection(i_second, i_first);
}

void Data::OnPathNodeEventConnection(const Item& i_a, const Item& i_b)
{
    Dispatch(m_pathConnectionHandlers, i_a, i_b);
}

void Data::OnPathNodeEventDisconnection(const Item& i_a, const Item& i_b)
{
    Dispatch(m_pathDisconnectionHandlers, i_a, i_b);
}

void Data::Dispatch(PathHandlerMap& io_map, const Item& i_a, const Item& i_b)
{
    const TypePair pair(i_a.GetType(), i_b.GetType());
    auto found = io_map.find(pair);
    if (found == io_map.end())
        return;
    // Handlers may add or remove registrations, which can change this set or move the map's
    // entries, so the loop uses a copy and found is not touched again.
    const absl::InlinedVector<PathNodeHandlerInfo*, 16> snapshot(found->second.begin(), found->second.end());

    // Runs even when a handler throws. Its m_operation is destroyed after the destructor body, so
    // queued item bodies stay allocated until the pending handlers are gone.
    struct DispatchGuard {
        explicit DispatchGuard(Data* ip_data) : mp_data(ip_data), m_operation(ip_data) { ++mp_data->m_dispatchDepth; }
        ~DispatchGuard()
        {
            // The decrement must stay first in the test so that it happens on each exit; a nested
            // dispatch going from 2 to 1 leaves the pending records to the outer one.
            if (--mp_data->m_dispatchDepth > 0 || mp_data->m_pendingRegistrations.empty())
                return;
            std::vector<PathNodeHandlerInfo*> doomed;
            doomed.swap(mp_data->m_pendingRegistrations);
            for (PathNodeHandlerInfo* info : doomed) {
                delete info->mp_handler;
                delete info->mp_root;
                delete info;
            }
        }
        Data* mp_data;
        Operation m_operation;
    } guard(this);

    for (PathNodeHandlerInfo* info : snapshot) {
        if (info->m_unregistered)
            continue;
        // A handler marked as removed is unregistered at the first dispatch that meets it; the
        // open dispatch keeps the record allocated until the loop is over.
        if (info->mp_handler->m_removed) {
            RemovePathEventHandler(info);
            continue;
        }
        const PathNodePairInfo& edge = info->m_pairs.at(pair);
        Item root;
        // The child is excluded because its edge is the one that just changed; its branch is
        // checked from i_b next. The upward walk stops at the first root that fits, so a record's
        // handler is called at most once here.
        if (!VerifyPathNodeParentNodeConnections(i_a, edge.mp_parent, edge.mp_child, root))
            continue;
        if (!VerifyPathNodeSubNodeConnections(i_b, edge.mp_child, nullptr))
            continue;
        // An upward walk through a "not connected" edge can succeed without
        // reaching the root; there is nobody to tell then.
        if (root.IsNull())
            continue;
        info->mp_handler->Handle(root);
    }
}

// Climbs from an item to a root: the item must match its node, the node's other branches must
// hold, and then the connected items of the parent's type are tried in turn. io_root is set when a
// node without a parent is reached.
bool Data::VerifyPathNodeParentNodeConnections(const Item& i_item, const PathNode* ip_node,
                                               const PathNode* ip_excluded, Item& io_root) const
{
    if (!ip_node->Matches(i_item))
        return false;
    if (!VerifyPathNodeSubNodeConnections(i_item, ip_node, ip_excluded))
        return false;
    const PathNode* parent = ip_node->mp_parent;
    if (!parent) {
        io_root = i_item;
        return true;
    }
    const ConnectionSet* held = i_item.Body()->ConnectedOfType(parent->mp_type);
    switch (ip_node->m_relation) {
    case PathConnected:
    case PathConnectedSilent:
        if (!held)
            return false;
        for (const Item& up : *held) {
            if (VerifyPathNodeParentNodeConnections(up, parent, ip_node, io_root))
                return true;
        }
        return false;
    case PathNotConnected:
    case PathNotConnectedSilent:
        if (!held)
            return true;
        for (const Item& up : *held) {
            if (!VerifyPathNodeParentNodeConnections(up, parent, ip_node, io_root))
                return true;
        }
        return false;
    // An event relation above the edge that fired cannot be met by an existing connection, so the
    // path fails.
    default:
        return false;
    }
}

// Checks that every branch below the node holds, depth first; a leaf needs just the match. A null
// ip_excluded skips nothing.
bool Data::VerifyPathNodeSubNodeConnections(const Item& i_item, const PathNode* ip_node,
                                            const PathNode* ip_excluded) const
{
    if (!ip_node->Matches(i_item))
        return false;
    for (const PathNode::Child& child : ip_node->m_children) {
        if (child.first == ip_excluded)
            continue;
        const ConnectionSet* held = i_item.Body()->ConnectedOfType(child.first->mp_type);
        switch (child.second) {
        // These relations are met by the event itself, on the edge the caller excluded, so finding
        // one here means the path did not fire through it.
        case PathOnConnect:
        case PathOnDisconnect:
            return false;
        case PathConnected:
        case PathConnectedSilent: {
            if (!held)
                return false;
            bool found = false;
            for (const Item& down : *held) {
                if (VerifyPathNodeSubNodeConnections(down, child.first, nullptr)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
            break;
        }
        case PathNotConnected:
        case PathNotConnectedSilent: {
            if (!held)
                break;
            // With two items, one passing and one failing, this edge holds; if both pass it does
            // not.
            bool anyFails = false;
            for (const Item& down : *held) {
                if (!VerifyPathNodeSubNodeConnections(down, child.first, nullptr)) {
                    anyFails = true;
                    break;
                }
            }
            if (!anyFails)
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

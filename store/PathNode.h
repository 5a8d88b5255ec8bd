#pragma once

#include "Item.h"
#include "TypeName.h"

#include <absl/container/btree_set.h>
#include <string>
#include <utility>

class Data;
class Type;

// How a path node relates to its parent's item, and which edges wake the handler.
enum PathNodeRelation : int32_t {
    PathConnected = 0,
    PathConnectedSilent = 1,
    PathOnConnect = 2,
    PathNotConnected = 3,
    PathNotConnectedSilent = 4,
    PathOnDisconnect = 5
};

// One node of a path tree, owning its children.
class PathNode {
public:
    PathNode(Data* ip_data, TypeName i_type);
    explicit PathNode(const Item& i_item);
    PathNode(PathNode* ip_parent, TypeName i_type, PathNodeRelation i_relation);
    PathNode(PathNode* ip_parent, const Item& i_item, PathNodeRelation i_relation);
    PathNode(const PathNode&) = delete;
    PathNode& operator=(const PathNode&) = delete;
    ~PathNode();

    // Whether the item fits this node's type and, when pinned, its value.
    bool Matches(const Item& i_item) const;

    using Child = std::pair<PathNode*, PathNodeRelation>;

    Data* mp_data = nullptr;
    PathNode* mp_parent = nullptr;
    PathNodeRelation m_relation = PathConnected;
    Type* mp_type = nullptr;
    bool m_pinned = false;
    std::string m_value;
    absl::btree_set<Child> m_children;
};

#pragma once

#include "Event.h"
#include "Item.h"
#include "ItemBody.h"
#include "ItemSet.h"
#include "PathNode.h"
#include "StoreExceptions.h"
#include "Type.h"
#include "TypeName.h"
#include "Value.h"

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The item graph: the declared types, the store-wide events and the path
// event handlers. One instance, the global d, lives for the whole run.
class Data {
public:
    using TypePair = std::pair<Type*, Type*>;

    struct PathNodePairInfo {
        PathNode* mp_parent;
        PathNode* mp_child;
        PathNodeRelation m_relation;
    };
    using PathNodePairs = absl::btree_map<TypePair, PathNodePairInfo>;

    struct PathNodeHandlerInfo {
        PathNodePairs m_pairs;
        EventHandlerBase<Item>* mp_handler;
        PathNode* mp_root;
        bool m_unregistered = false;
    };
    using PathHandlerSet = absl::btree_set<PathNodeHandlerInfo*>;
    using PathHandlerMap = absl::flat_hash_map<TypePair, PathHandlerSet>;
    using TypeMap = std::map<std::string, Type*, std::less<>>;

    Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data();

    // Schema.
    Type* NewType(TypeName i_name, Primacy i_primacy, bool i_null, bool i_createOnGet);
    Type* GetType(TypeName i_name) const;
    Type* HasType(TypeName i_name) const;
    void GetTypes(TypeMap& o_types) const;

    // Queries over sets.
    ItemSet GetItems(const ItemSet& i_items, TypeName i_type) const;
    ItemSet GetItemSubset(const ItemSet& i_items, TypeName i_type) const;
    ItemSet GetItems(const Item& i_a, const Item& i_b, TypeName i_type) const;
    Item GetItem(const ItemSet& i_items, TypeName i_type) const;
    Item GetItem(const Item& i_a, const Item& i_b, TypeName i_type) const;

    // Path event handlers.
    void AddPathEventHandler(PathNode* ip_root, EventHandlerBase<Item>* ip_handler);
    static void GetPathNodePairs(PathNode* ip_node, PathNodePairs& io_pairs);
    void RemovePathEventHandler(PathNodeHandlerInfo* ip_info);
    void NotifyConnectionEventHandlers(const Item& i_first, const Item& i_second);
    void NotifyDisconnectionEventHandlers(const Item& i_first, const Item& i_second);
    void OnPathNodeEventConnection(const Item& i_a, const Item& i_b);
    void OnPathNodeEventDisconnection(const Item& i_a, const Item& i_b);
    bool VerifyPathNodeParentNodeConnections(const Item& i_item, const PathNode* ip_node,
                                             const PathNode* ip_excluded, Item& io_root) const;
    bool VerifyPathNodeSubNodeConnections(const Item& i_item, const PathNode* ip_node,
                                          const PathNode* ip_excluded) const;
    size_t PathRegistrationCount() const { return m_registrations.size(); }

    // Removes the non-Primary items that no Primary item reaches; returns how many.
    int RemoveDisconnectedItems();

    // Tears the whole graph down as the destructor does and starts empty again
    // (used by tests, which share the one global store).
    void Reset();

    Event<Type*> m_typeAddedEvent;
    Event<Type*> m_typeRemovedEvent;
    Event<Item> m_itemAddedEvent;
    Event<Item> m_itemRemovedEvent;
    Event<ConnectionInfo> m_connectedEvent;
    Event<ConnectionInfo> m_disconnectedEvent;

    // Multi-step operations and notifications hold an operation open; items
    // removed meanwhile are freed only when the last one closes, so a copy of
    // a set never leads to freed memory.
    class Operation {
    public:
        explicit Operation(Data* ip_data) : mp_data(ip_data) { ++mp_data->m_operationDepth; }
        ~Operation()
        {
            if (--mp_data->m_operationDepth == 0 && !mp_data->m_removedBodies.empty())
                mp_data->FreeRemovedBodies();
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        Data* mp_data;
    };
    void ReleaseBody(ItemBody* ip_body);

private:
    void Clear();
    void FreeAllBodies();
    void FreeRemovedBodies();
    // The clean-up's marking from the roots on the work list (DataCleanup.cpp).
    static size_t MarkReachable(std::vector<ItemBody*>& io_work);
    void Dispatch(PathHandlerMap& io_map, const Item& i_a, const Item& i_b);
    void EraseFromMap(PathHandlerMap& io_map, const TypePair& i_pair, PathNodeHandlerInfo* ip_info);

    TypeMap m_types;
    PathHandlerMap m_pathConnectionHandlers;
    PathHandlerMap m_pathDisconnectionHandlers;
    absl::btree_set<PathNodeHandlerInfo*> m_registrations;
    std::vector<PathNodeHandlerInfo*> m_pendingRegistrations;
    std::vector<ItemBody*> m_removedBodies;
    int m_operationDepth = 0;
    int m_dispatchDepth = 0;
};

extern Data d;

// All items of the named type.
ItemSet g(TypeName i_type);
// The item of the named type with that value, as a set of 0 or 1; never creates.
ItemSet i(TypeName i_type, const Value& i_value);

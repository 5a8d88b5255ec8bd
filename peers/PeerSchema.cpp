/*
 * Lays down the store's item types and relations for peer connections, and ties this messenger's
 * handlers to changes in them. The two tables are plain data: DeclareTypes feeds them to the
 * store, types first, and RegisterHandlers then looks up those types and builds paths over them,
 * so it has to run second. Sockets, pending requests and unsent messages are thus kept as items
 * linked to a user, and the handlers react when such items come, go or become connected.
 */
#include "PeerMessenger.h"
#include "store/SchemaTable.h"

namespace {

// "One" in a relation: one item of the left type holds at most one item of
// the right type; one-to-one limits both sides.
constexpr OneOrMany kMany = Many;
constexpr OneOrMany kOne = One;

// The names are the keys by which other code finds these items, such as "peer_socket" and
// "last_activity_time" in TouchActivity; a renamed row must change there and in kRelations too.
// The "user" type is used in the relations but has no row here, so it must be declared elsewhere.
const TypeRow kDeclarations[] = {
    {"uninitialized_socket", Primary, false, false},
    {"peer_socket", Primary, false, false},
    {"connection_open_time", Tertiary, false, true},
    {"last_activity_time", Primary, false, true},
    {"is_obfuscated", Tertiary, true, true},
    {"peer_connection_request", Primary, true, false},
    {"peer_connection_request_id", Tertiary, false, true},
    {"peer_connection_type", Tertiary, false, true},
    {"peer_connection_request_socket", Primary, false, false},
    {"user_address", Tertiary, false, true},
    {"user_port", Tertiary, false, true},
    {"user_obfuscated_port", Tertiary, false, true},
    {"socket_creation_time", Tertiary, false, true},
    {"unsent_message", Primary, false, true},
    {"send_order", Tertiary, false, true},
    {"send_time", Tertiary, false, true},
    {"connect_to_peer_request", Primary, true, true},
    {"connect_to_peer_request_status", Tertiary, false, true},
    {"connect_to_peer_request_socket", Primary, false, true},
    {"indirect_connect_to_peer_request", Primary, false, true},
    // The address a message connection came from, as the server writes
    // addresses, so that it can be compared with the user's reported one.
    {"peer_socket_address", Tertiary, false, true},
};

// The third column limits the left side and the fourth the right. With kMany, kOne, two
// peer_socket items may share one user, but neither can have two. With kOne, kOne, a
// connect_to_peer_request has at most one socket and one indirect request, and neither of these
// can serve a second request. A send_order likewise belongs to a single unsent_message, so every
// queued message needs a number of its own.
const RelationRow kRelations[] = {
    {"peer_socket", "user", kMany, kOne},
    {"peer_socket", "connection_open_time", kMany, kOne},
    {"peer_socket", "last_activity_time", kMany, kOne},
    {"peer_socket", "is_obfuscated", kMany, kOne},
    {"peer_socket", "peer_socket_address", kMany, kOne},
    {"uninitialized_socket", "is_obfuscated", kMany, kOne},
    {"uninitialized_socket", "socket_creation_time", kMany, kOne},
    {"peer_connection_request", "peer_connection_request_id", kMany, kOne},
    {"peer_connection_request", "peer_connection_request_socket", kOne, kOne},
    {"peer_connection_request", "user", kMany, kOne},
    {"peer_connection_request", "peer_connection_type", kMany, kOne},
    {"peer_connection_request", "is_obfuscated", kMany, kOne},
    {"peer_connection_request_socket", "socket_creation_time", kMany, kOne},
    {"user", "user_address", kMany, kOne},
    {"user", "user_port", kMany, kOne},
    {"user", "user_obfuscated_port", kMany, kOne},
    {"unsent_message", "user", kMany, kOne},
    {"unsent_message", "send_order", kOne, kOne},
    {"unsent_message", "send_time", kMany, kOne},
    {"connect_to_peer_request", "connect_to_peer_request_status", kMany, kOne},
    {"connect_to_peer_request", "connect_to_peer_request_socket", kOne, kOne},
    {"connect_to_peer_request", "user", kMany, kOne},
    {"connect_to_peer_request", "peer_connection_type", kMany, kOne},
    {"connect_to_peer_request", "indirect_connect_to_peer_request", kOne, kOne},
    {"connect_to_peer_request_socket", "socket_creation_time", kMany, kOne},
    {"connect_to_peer_request_socket", "user", kMany, kOne},
    {"connect_to_peer_request_socket", "peer_connection_type", kMany, kOne},
    {"connect_to_peer_request_socket", "is_obfuscated", kMany, kOne},
    {"indirect_connect_to_peer_request", "send_time", kMany, kOne},
    {"indirect_connect_to_peer_request", "user", kMany, kOne},
    {"indirect_connect_to_peer_request", "peer_connection_type", kMany, kOne},
};

// Hangs the address and both ports under a user node, and returns that node so that the call can
// be nested. Both paths in RegisterHandlers use it, so a node added here changes what both
// handlers depend on.
PathNode* AddressNodes(PathNode* ip_user)
{
    new PathNode(ip_user, "user_address", PathConnected);
    new PathNode(ip_user, "user_port", PathConnected);
    new PathNode(ip_user, "user_obfuscated_port", PathConnected);
    return ip_user;
}

} // namespace

void PeerMessenger::DeclareTypes()
{
    // Types come before relations, because the relation rows refer to them by name.
    SchemaTable::Declare(kDeclarations);
    SchemaTable::Relate(kRelations);
    // Numbering starts over together with the schema; later numbers must stay distinct, as
    // send_order is one-to-one with its message.
    m_sendOrderCounter = 0;
}

void PeerMessenger::RegisterHandlers()
{
    // The type must be declared by now, since the pointer is used at once. These two events follow
    // single peer_socket items, whatever they are linked to, unlike the path handlers below.
    Type* peerSockets = d.GetType("peer_socket");
    peerSockets->m_itemAddedEvent.AddHandler(
        new EventHandler<PeerMessenger, Item>(this, &PeerMessenger::OnPeerSocketItemAdded));
    peerSockets->m_itemRemovedEvent.AddHandler(
        new EventHandler<PeerMessenger, Item>(this, &PeerMessenger::OnPeerSocketItemRemoved));

    // The path covers the request's id and type and its user's address and ports, so the handler
    // depends on all of these and not on the request item alone.
    PathNode* request = new PathNode(&d, "peer_connection_request");
    new PathNode(request, "peer_connection_request_id", PathConnected);
    new PathNode(request, "peer_connection_type", PathConnected);
    AddressNodes(new PathNode(request, "user", PathConnected));
    d.AddPathEventHandler(request, new EventHandler<PeerMessenger, Item>(this, &PeerMessenger::OnPeerConnectionRequest));

    // A second path starts at the user itself, so address changes are followed even for a user
    // without a peer_connection_request.
    PathNode* user = AddressNodes(new PathNode(&d, "user"));
    d.AddPathEventHandler(user, new EventHandler<PeerMessenger, Item>(this, &PeerMessenger::OnUserAddress));
}

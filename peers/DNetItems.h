#pragma once

#include "PeerItems.h"
#include "store/Data.h"

#include <QString>

class QTcpSocket;

// Item helpers of the distributed search tree.
namespace DNetItems {

// Names of the tree variables: "dnet_global" items that hold their value as
// a connected "dnet_value" item.
constexpr const char* kParentUser = "dnet_parent_user";
constexpr const char* kParentSocket = "dnet_parent_socket";
constexpr const char* kLevel = "dnet_level";
constexpr const char* kGroupLeader = "dnet_group_leader";
constexpr const char* kChildDepth = "dnet_child_depth";

// The variable's value item, or null while it has none.
Item VariableValue(const char* ip_name);
bool HasVariable(const char* ip_name);
QString Variable(const char* ip_name);
void SetVariable(const char* ip_name, const Value& i_value);
void ClearVariable(const char* ip_name);

// The "user" item of that name, the socket's item and the item's socket,
// as the rest of the peer network finds them.
using PeerItems::SocketItem;
using PeerItems::SocketOf;
using PeerItems::User;
// Whether the item's value names that socket.
bool Names(const Item& i_item, const QTcpSocket* ip_socket);

// One line of the "Distributed Network" log area.
void LogDNet(int i_level, const QString& i_text);

// Drops a socket that no tree link keeps: no signal of it reaches anyone any
// more, it is closed at once and deleted through the event loop.
void DiscardSocket(QTcpSocket* ip_socket);

} // namespace DNetItems

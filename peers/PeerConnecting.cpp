/*
 * Opens peer connections in two ways at once: a direct dial, and a request through the server link
 * for an indirect connection. The state lives in items: a connect_to_peer_request is linked to its
 * user, its connection type, the dialing socket's item and the indirect request. A failed way
 * removes its own item and then has the request inspected, which reports ConnectionToUserFailed
 * only when neither way is left. OnPeerConnectionRequest serves the opposite case, where a peer
 * has asked to be dialed.
 */
#include "PeerMessenger.h"

#include "PeerItems.h"
#include "PeerSocket.h"

#include <QHostAddress>

using namespace PeerItems;

namespace {

// Dials once control is back in the event loop: a connection that fails at
// once then reports after its items exist, never in the middle of making them.
// A socket deleted before that never dials.
void DialLater(QTcpSocket* ip_socket, quint32 i_address, int i_port)
{
    QMetaObject::invokeMethod(
        ip_socket,
        [ip_socket, i_address, i_port] {
            ip_socket->connectToHost(QHostAddress(i_address), quint16(i_port), QIODevice::ReadWrite);
        },
        Qt::QueuedConnection);
}

} // namespace

void PeerMessenger::ConnectToUser(const QString& i_user, const QString& i_type)
{
    const Item user = User(i_user);
    LogPeer(1, QString("Attempting peer connection of type %1 to user %2").arg(i_type, i_user), user);
    const Item type = Kind(i_type);
    // The check is by user and type together: a pending "P" request does not hold back an "F"
    // request to the same user.
    if (d.GetItem(user, type, "connect_to_peer_request").IsNotNull()) {
        LogPeer(2, "Connection attempt to same user of same type already in progress, not re-attempting.", user);
        return;
    }
    const Item request = d.GetType("connect_to_peer_request")->NewItem();
    request.Connect(user);
    request.Connect(type);

    LogPeer(2, "Also sending indirect connection request.", user);
    const unsigned int token = mp_serverLink->SendIndirectConnectionRequest(i_user, i_type);
    // The token is the key of this item: ReadIndirectResponse and OnIndirectPeerConnectionFailure
    // find the attempt again by its value.
    const Item indirect = Attribute("indirect_connect_to_peer_request", Value(token));
    request.Connect(indirect);
    indirect.Connect(Attribute("send_time", Value(NowText())));
    indirect.Connect(user);
    indirect.Connect(type);

    if (user["user_address"].IsNull()) {
        LogPeer(2, "User address not found, requesting address", user);
        mp_serverLink->GetUserAddress(i_user);
        // OnUserAddress looks for exactly this status, so the direct dial resumes when the address
        // arrives. Until then only the indirect way is under way.
        request.Connect(Attribute("connect_to_peer_request_status", Value("getting_address")));
        return;
    }
    const Item socket = StartDirectConnection(user, type);
    request.Connect(Attribute("connect_to_peer_request_status", Value("connecting")));
    request.Connect(socket);
}

// Makes the socket and its item and schedules the dial. The user's address must be known by now.
// The caller has to link the returned item to its request before control returns to the event
// loop, because the error and connected handlers reach the request through that link.
Item PeerMessenger::StartDirectConnection(const Item& i_user, const Item& i_type)
{
    PeerSocket* socket = new PeerSocket(this);
    bool obfuscated = false;
    const int port = GetUserPort(i_user, obfuscated);
    connect(socket, &QTcpSocket::connected, this, &PeerMessenger::OnConnectToPeerSocketConnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &PeerMessenger::OnConnectToPeerSocketError);
    const Item item = MakeSocketItem("connect_to_peer_request_socket", socket);
    item.Connect(Attribute("socket_creation_time", Value(NowText())));
    item.Connect(i_user);
    item.Connect(i_type);
    // GetUserPort reports through its second argument which kind of port it chose. The flag keeps
    // that choice until the connection is up and the handshake has to be written to match.
    if (obfuscated)
        item.Connect(Flag("is_obfuscated"));
    DialLater(socket, i_user["user_address"].AsUInt(), port);
    return item;
}

void PeerMessenger::OnUserAddress(Item i_user)
{
    if (i_user["connect_to_peer_request"].IsNull())
        return;
    // A user can have several requests waiting, one for each type, and each gets a socket of its
    // own. Requests that are already connecting are left alone.
    const ItemSet waiting =
        i_user.GetItems("connect_to_peer_request").Connected("connect_to_peer_request_status", Value("getting_address"));
    LogPeer(1, QString("User %1 address arrived").arg(i_user.AsString()), i_user);
    for (const Item& request : waiting) {
        const Item type = request["peer_connection_type"];
        LogPeer(2, QString("Attempting direct connection of type %1").arg(type.AsString()), i_user);
        const Item socket = StartDirectConnection(i_user, type);
        request.Connect(Attribute("connect_to_peer_request_status", Value("connecting")));
        request.Connect(socket);
    }
}

// Ends a request whose connection has been made, so unlike InspectPeerConnectionRequest it emits
// no failure signal.
void PeerMessenger::DisposeOfPeerConnectionRequest(const Item& i_request)
{
    const Item user = i_request["user"];
    LogPeer(1,
            QString("Disposing of peer connection request of type %1 to user %2")
                .arg(i_request["peer_connection_type"].AsString(), user.AsString()),
            user);
    i_request.Remove();
}

// Runs after one way has failed and its item is gone. If the direct dial fails while the indirect
// request still waits, the request stays; when that fails too, both lookups are null and the
// failure is reported once.
void PeerMessenger::InspectPeerConnectionRequest(const Item& i_request)
{
    const Item user = i_request["user"];
    const QString type = i_request["peer_connection_type"].AsString();
    LogPeer(1,
            QString("Inspecting peer connection request of type %1 to user %2 for possible removal.")
                .arg(type, user.AsString()),
            user);
    if (i_request["connect_to_peer_request_socket"].IsNotNull()) {
        LogPeer(2, "Socket found. Not removing request.", user);
        return;
    }
    if (i_request["indirect_connect_to_peer_request"].IsNotNull()) {
        LogPeer(2, "Indirect request found. Not removing request.", user);
        return;
    }
    LogPeer(2, "Neither socket nor indirect request found. Removing.", user);
    const QString name = user.AsString();
    emit ConnectionToUserFailed(name, type);
    i_request.Remove();
}

void PeerMessenger::OnConnectToPeerSocketError(QAbstractSocket::SocketError)
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    const Item item = SocketItem("connect_to_peer_request_socket", socket);
    // Signals are cut first so that abort() cannot call back into a slot. Deletion is deferred
    // because this code runs inside a signal of the same socket.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (item.IsNull())
        return;
    LogPeer(1,
            QString("Direct connection of type %1 to user %2 failed")
                .arg(item["peer_connection_type"].AsString(), item["user"].AsString()),
            item["user"]);
    // Fetched while the item still exists, since the item is the path to the request.
    const Item request = item["connect_to_peer_request"];
    Data::Operation operation(&d);
    // The item has to go before the inspection, which would otherwise still find a socket and keep
    // the request.
    item.Remove();
    if (request.IsNotNull())
        InspectPeerConnectionRequest(request);
}

void PeerMessenger::OnIndirectPeerConnectionFailure(uint i_token)
{
    const Item indirect = d.GetType("indirect_connect_to_peer_request")->HasItem(Value(i_token));
    // A token is no longer found once its indirect connection has succeeded, so a late failure
    // report changes nothing.
    if (indirect.IsNull())
        return;
    LogPeer(1,
            QString("Indirect connection of type %1 to user %2 failed")
                .arg(indirect["peer_connection_type"].AsString(), indirect["user"].AsString()),
            indirect["user"]);
    const Item request = indirect["connect_to_peer_request"];
    Data::Operation operation(&d);
    indirect.Remove();
    if (request.IsNotNull())
        InspectPeerConnectionRequest(request);
}

void PeerMessenger::OnPeerConnectionRequest(Item i_request)
{
    // A request that already has a socket is being dialed, so a repeated notice does not start a
    // second dial.
    if (i_request["peer_connection_request_socket"].IsNotNull())
        return;
    const Item user = i_request["user"];
    PeerSocket* socket = new PeerSocket(this);
    bool obfuscated = false;
    const int port = GetUserPort(user, obfuscated);
    // The flag goes on the request here, not on the socket's item, and
    // OnIndirectResponseSocketConnected reads it from there.
    if (obfuscated)
        i_request.Connect(Flag("is_obfuscated"));
    connect(socket, &QTcpSocket::connected, this, &PeerMessenger::OnIndirectResponseSocketConnected);
    // A failed dial ends in DisposeOfSocket, which tells the server that this peer could not be
    // reached.
    connect(socket, &QAbstractSocket::errorOccurred, this, &PeerMessenger::OnSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &PeerMessenger::OnSocketClosed);
    const Item item = MakeSocketItem("peer_connection_request_socket", socket);
    i_request.Connect(item);
    item.Connect(Attribute("socket_creation_time", Value(NowText())));
    LogPeer(1, QString("Indirect %1peer connection requested from user %2").arg(Prefix(obfuscated), user.AsString()),
            user);
    DialLater(socket, user["user_address"].AsUInt(), port);
}

/*
 * Takes a peer socket from accepted or connected to its final use, and disposes of it. An accepted
 * socket is held by an uninitialized_socket item until ReadHandshake learns its user and type,
 * while a dialed one writes its own handshake once connected. The type then decides: "P" becomes a
 * peer_socket and gets the user's unsent messages, while "F" and "D" sockets are passed on by
 * signal or, for some file connections, wait here for a token. The item that holds a socket tells
 * its stage, and m_socketBufferInfo keeps the reading state by socket pointer.
 */
#include "PeerMessenger.h"

#include "PeerCodes.h"
#include "PeerItems.h"
#include "store/Settings.h"

#include <QHostAddress>
#include <algorithm>

using namespace PeerItems;

void PeerMessenger::OnNewConnection(QTcpSocket* ip_socket)
{
    Accept(ip_socket, false);
}

void PeerMessenger::OnNewObfuscatedConnection(QTcpSocket* ip_socket)
{
    Accept(ip_socket, true);
}

void PeerMessenger::Accept(QTcpSocket* ip_socket, bool i_obfuscated)
{
    ip_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    HookReader(ip_socket);
    const Item item = MakeSocketItem("uninitialized_socket", ip_socket);
    item.Connect(Attribute("socket_creation_time", Value(NowText())));
    if (i_obfuscated)
        item.Connect(Flag("is_obfuscated"));
    // New sockets join at the back, so the front has waited longest. The new one is already
    // counted when the cap is applied.
    m_awaitingHandshake.emplace_back(ip_socket);
    LimitAwaitingHandshake(m_awaitingHandshakeCap, 0);
}

// A flood of connections that never send a handshake costs its own: past
// the cap, or when i_free descriptors are wanted back, the connections that
// have waited longest go.
void PeerMessenger::LimitAwaitingHandshake(std::size_t i_cap, std::size_t i_free)
{
    // Sockets that are past their handshake or deleted stay in the queue until this test lets the
    // pruning run, so the size may be higher than the number still waiting.
    if (m_awaitingHandshake.size() <= i_cap && i_free == 0)
        return;
    std::deque<QPointer<QTcpSocket>> waiting;
    for (const QPointer<QTcpSocket>& socket : m_awaitingHandshake) {
        // The pointer is null once the socket has been deleted, and the item lookup drops sockets
        // that no longer wait for a handshake.
        if (socket && SocketItem("uninitialized_socket", socket).IsNotNull())
            waiting.push_back(socket);
    }
    m_awaitingHandshake.swap(waiting);
    const std::size_t count = m_awaitingHandshake.size();
    // The inner min keeps the unsigned subtraction from wrapping. With 10 waiting, a cap of 8 and
    // 3 to free, keep is min(8, 7) = 7 and three are closed; with 2 waiting and 3 to free, keep is
    // 0.
    const std::size_t keep = std::min(i_cap, count - std::min(count, i_free));
    while (m_awaitingHandshake.size() > keep) {
        // The pruning left no null pointers, and disposal only schedules deletion, so the front is
        // a live socket throughout the loop.
        QTcpSocket* oldest = m_awaitingHandshake.front();
        m_awaitingHandshake.pop_front();
        LogPeer(1, "New peer connection waited longest for its handshake, closing it to make room.");
        DisposeOfSocket(oldest);
    }
}

// Closes the oldest waiting connections even when their number is under the cap; if fewer than
// kFreedWhenExhausted wait, all of them go.
void PeerMessenger::OnDescriptorsExhausted()
{
    LimitAwaitingHandshake(m_awaitingHandshakeCap, kFreedWhenExhausted);
}

// Unique connections matter because a socket dialed by OnPeerConnectionRequest already has its
// error and disconnected signals connected when it gets here. Without them those slots would run
// twice for one signal.
void PeerMessenger::HookReader(QTcpSocket* ip_socket)
{
    connect(ip_socket, &QTcpSocket::readyRead, this, &PeerMessenger::OnSocketReadyToRead, Qt::UniqueConnection);
    connect(ip_socket, &QAbstractSocket::errorOccurred, this, &PeerMessenger::OnSocketError, Qt::UniqueConnection);
    connect(ip_socket, &QTcpSocket::disconnected, this, &PeerMessenger::OnSocketClosed, Qt::UniqueConnection);
}

// Registers a socket as the user's message connection. The socket must be connected, since its
// peer address is read here; an address with no IPv4 form is stored as 0.
Item PeerMessenger::MakePeerSocketItem(QTcpSocket* ip_socket, const Item& i_user, bool i_obfuscated)
{
    const Item item = MakeSocketItem("peer_socket", ip_socket);
    item.Connect(i_user);
    item.Connect(Attribute("connection_open_time", Value(NowText())));
    item.Connect(Attribute("peer_socket_address", Value(ip_socket->peerAddress().toIPv4Address())));
    if (i_obfuscated)
        item.Connect(Flag("is_obfuscated"));
    return item;
}

void PeerMessenger::SendHandshake(QTcpSocket* ip_socket, MemStream& i_body, bool i_obfuscated)
{
    SendMessage(ip_socket, i_body, i_obfuscated);
}

void PeerMessenger::OnConnectToPeerSocketConnected()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const Item item = SocketItem("connect_to_peer_request_socket", socket);
    // Without an item there is no user or type to go on, so the socket is dropped.
    if (item.IsNull()) {
        socket->disconnect();
        socket->close();
        socket->deleteLater();
        return;
    }
    // User, name and type are taken out now because the item is removed before they are last used.
    const bool obfuscated = item.IsConnected("is_obfuscated");
    const Item user = item["user"];
    const QString name = user.AsString();
    const QString type = item["peer_connection_type"].AsString();
    LogPeer(1, QString("Direct %1connection of type %2 to user %3 successful").arg(Prefix(obfuscated), type, name), user);
    MemStream init;
    // The fields follow in the order in which ReadConnectionInit takes them: name, type, token.
    init.Write(quint8(PM_CONNECTION_INIT));
    init.Write(Settings::Get("username"));
    init.Write(type);
    init.Write(quint32(0));
    // The handshake has to be the first thing on the wire, so it goes before any unsent message
    // and before the socket is handed off.
    SendHandshake(socket, init, obfuscated);
    // The slot for dialing errors would treat a later error as a failed attempt. For "P",
    // HookReader connects OnSocketError in its place.
    disconnect(socket, &QAbstractSocket::errorOccurred, nullptr, nullptr);
    const Item request = item["connect_to_peer_request"];
    {
        Data::Operation operation(&d);
        item.Remove();
        if (request.IsNotNull())
            DisposeOfPeerConnectionRequest(request);
    }
    disconnect(socket, &QTcpSocket::connected, this, nullptr);
    if (type == "P") {
        HookReader(socket);
        MakePeerSocketItem(socket, user, obfuscated);
        // The peer_socket item is made first, as in each "P" branch, so the socket is already
        // registered to the user when the unsent messages go.
        SendUnsentMessages(name);
    } else if (type == "F") {
        HandOff(socket);
        emit FileConnectionAccepted(name, socket);
    } else if (type == "D") {
        HandOff(socket);
        emit DNetConnectionAccepted(name, socket);
    }
}

void PeerMessenger::OnIndirectResponseSocketConnected()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const Item item = SocketItem("peer_connection_request_socket", socket);
    const Item request = item["peer_connection_request"];
    // The item itself can be null here too, hence the test before it is removed.
    if (request.IsNull()) {
        socket->disconnect();
        socket->close();
        socket->deleteLater();
        if (item.IsNotNull())
            item.Remove();
        return;
    }
    const bool obfuscated = request.IsConnected("is_obfuscated");
    const Item user = request["user"];
    const QString name = user.AsString();
    const QString type = request["peer_connection_type"].AsString();
    MemStream response;
    response.Write(quint8(PM_INDIRECT_RESPONSE));
    // Returns the number that came with the peer's request, by which the peer can tell which
    // attempt this connection answers.
    response.Write(quint32(request["peer_connection_request_id"].AsUInt()));
    SendHandshake(socket, response, obfuscated);
    disconnect(socket, &QTcpSocket::connected, this, nullptr);
    {
        Data::Operation operation(&d);
        item.Remove();
        LogPeer(1, QString("Response %1connection to indirect request from %2, type %3 opened")
                       .arg(Prefix(obfuscated), name, type), user);
        // With item and request gone, a later error on this socket no longer makes
        // DisposeOfSocketInner report to the server that the peer could not be reached.
        request.Remove();
    }
    if (type == "P") {
        HookReader(socket);
        MakePeerSocketItem(socket, user, obfuscated);
        SendUnsentMessages(name);
    } else if (type == "F") {
        // Unlike the directly dialed file connection, this one stays with the messenger and is
        // read here, so it is hooked and not handed off.
        HookReader(socket);
        StartFileTokenWait(socket, name);
    } else if (type == "D") {
        // The tree manager takes it; closing and errors still reach the
        // messenger, which disposes of it then.
        socket->setParent(nullptr);
        // The messenger has not connected readyRead for this socket, so it leaves the incoming
        // bytes to whoever takes the signal.
        emit DNetConnectionRequested(name, socket);
    } else {
        DisposeOfSocket(socket);
    }
}

// Marks the socket as a file connection in its buffer record, which is created if needed. No
// peer_socket item is made for it, so the user name and the start of the wait are kept in the
// record.
void PeerMessenger::StartFileTokenWait(QTcpSocket* ip_socket, const QString& i_user)
{
    SocketBufferInfo& info = BufferInfo(ip_socket);
    info.m_fileConnection = true;
    info.m_user = i_user;
    info.m_fileWaitSinceMs = NowMs();
}

void PeerMessenger::HandOff(QTcpSocket* ip_socket)
{
    auto found = m_socketBufferInfo.find(ip_socket);
    // The record is marked but not erased, and a socket without one does not get one.
    if (found != m_socketBufferInfo.end())
        found->second.m_handedOff = true;
    // Cuts all of the socket's signals, so the messenger neither reads it nor disposes of it on
    // closing any more. This has to come before the signal that passes the socket on, or the
    // receiver's own connections would be cut as well.
    ip_socket->disconnect();
    // Accepted sockets belong to their listening server until now; a socket
    // with a parent could not move to a transfer thread.
    ip_socket->setParent(nullptr);
}

PeerMessenger::SocketBufferInfo& PeerMessenger::BufferInfo(QTcpSocket* ip_socket)
{
    auto found = m_socketBufferInfo.find(ip_socket);
    if (found != m_socketBufferInfo.end())
        return found->second;
    // On first use the flag is copied from the item that holds the socket, the uninitialized one
    // before the peer one. Later calls return the same record and do not look at the items again.
    SocketBufferInfo& info = m_socketBufferInfo[ip_socket];
    const Item accepted = SocketItem("uninitialized_socket", ip_socket);
    const Item holder = accepted.IsNotNull() ? accepted : SocketItem("peer_socket", ip_socket);
    info.m_obfuscated = holder.IsConnected("is_obfuscated");
    return info;
}

// Reads the first message of an accepted socket. The leading byte picks the form:
// PM_INDIRECT_RESPONSE answers a request sent from here, and any other value is read as a
// connection init. On false the socket has only been logged as failed; closing it is left to the
// caller.
bool PeerMessenger::ReadHandshake(QTcpSocket* ip_socket, MemStream& io_message, bool i_obfuscated)
{
    const QString prefix = Prefix(i_obfuscated);
    quint8 direction = 0;
    if (!io_message.Read(direction)) {
        LogPeer(1, QString("Failed to read direction from new %1peer connection. message parameters: read "
                           "index=%2, write index=%3")
                       .arg(prefix)
                       .arg(io_message.GetReadIndex())
                       .arg(io_message.GetWriteIndex()));
    } else if (direction == PM_INDIRECT_RESPONSE) {
        if (ReadIndirectResponse(ip_socket, io_message, prefix, i_obfuscated))
            return true;
    } else if (ReadConnectionInit(ip_socket, io_message, prefix, i_obfuscated)) {
        return true;
    }
    LogPeer(1, QString("Failure initializing %1peer connection, disposing of socket").arg(prefix));
    return false;
}

bool PeerMessenger::ReadIndirectResponse(QTcpSocket* ip_socket, MemStream& io_message, const QString& i_prefix,
                                         bool i_obfuscated)
{
    quint32 token = 0;
    if (!io_message.Read(token)) {
        LogPeer(1, QString("Failed to read req from %1indirect peer connection").arg(i_prefix));
        return false;
    }
    const Item indirect = d.GetType("indirect_connect_to_peer_request")->HasItem(Value(token));
    // An unknown token gives no user or type, so the connection cannot be placed and is refused.
    if (indirect.IsNull()) {
        LogPeer(1, QString("Req sent on %1indirect peer connection not found").arg(i_prefix));
        return false;
    }
    const Item user = indirect["user"];
    const QString name = user.AsString();
    const QString type = indirect["peer_connection_type"].AsString();
    const Item request = indirect["connect_to_peer_request"];
    {
        Data::Operation operation(&d);
        // Removing the indirect item makes the token good for one connection: a second socket that
        // brings the same token fails the lookup above. User, type and request are read first
        // because they are reached through this item.
        indirect.Remove();
        if (request.IsNotNull())
            DisposeOfPeerConnectionRequest(request);
    }
    LogPeer(1,
            QString("Found req, accepted %1indirect connection to user %2, connection type %3")
                .arg(i_prefix, name, type),
            user);
    if (type == "P") {
        MakePeerSocketItem(ip_socket, user, i_obfuscated);
        SendUnsentMessages(name);
    } else if (type == "F") {
        HandOff(ip_socket);
        emit FileConnectionAccepted(name, ip_socket);
    } else if (type == "D") {
        HandOff(ip_socket);
        emit DNetConnectionAccepted(name, ip_socket);
    } else {
        return false;
    }
    return true;
}

bool PeerMessenger::ReadConnectionInit(QTcpSocket* ip_socket, MemStream& io_message, const QString& i_prefix,
                                       bool i_obfuscated)
{
    QString name;
    QString type;
    quint32 token = 0;
    // All three fields must be present before any item is touched, so a message cut short leaves
    // no trace. The token's value is not used, but a message without it is refused.
    if (!io_message.Read(name) || !io_message.Read(type) || !io_message.Read(token))
        return false;
    const Item user = User(name);
    bool known = true;
    if (type == "P") {
        LogPeer(1, QString("Accepted %1messaging connection to user %2").arg(i_prefix, name), user);
        MakePeerSocketItem(ip_socket, user, i_obfuscated);
    } else if (type == "F") {
        LogPeer(1, QString("Accepted %1file connection to user %2").arg(i_prefix, name), user);
        StartFileTokenWait(ip_socket, name);
    } else if (type == "D") {
        LogPeer(1, QString("Accepted %1DNet connection to user %2").arg(i_prefix, name), user);
    } else {
        known = false;
    }
    LogPeer(1, QString("Peer %1connection of type %2 opened from user %3").arg(i_prefix, type, name), user);
    if (type == "P") {
        SendUnsentMessages(name);
    } else if (type == "D") {
        // Handing off comes last, after the logging, because the socket belongs to the receiver
        // from the signal on.
        HandOff(ip_socket);
        emit DNetConnectionRequested(name, ip_socket);
    }
    // Any type other than "P", "F" or "D" gives false, so the handshake counts as failed.
    return known;
}

void PeerMessenger::OnSocketClosed()
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        DisposeOfSocket(socket);
}

void PeerMessenger::OnSocketError(QAbstractSocket::SocketError)
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        DisposeOfSocket(socket);
}

void PeerMessenger::DisposeOfSocket(QTcpSocket* ip_socket)
{
    // A socket can still signal while things are being torn down; past this point the messenger's
    // items and maps would be used.
    if (g_peerMessengerDeleted)
        return;
    Data::Operation operation(&d);
    // The order matters: the inner step needs the socket's item to find the request to report, and
    // ClearSocketData then removes whatever is left in any stage.
    DisposeOfSocketInner(ip_socket);
    ClearSocketData(ip_socket);
}

void PeerMessenger::DisposeOfSocketInner(QTcpSocket* ip_socket)
{
    // Cut off first, because close() and abort() can emit disconnected, which would lead back here
    // through OnSocketClosed.
    disconnect(ip_socket, nullptr, this, nullptr);
    // A socket still connecting reports nothing after close(); abort ends it.
    if (ip_socket->state() == QAbstractSocket::ConnectedState)
        ip_socket->close();
    else
        ip_socket->abort();
    ip_socket->deleteLater();
    LogPeer(1, "Disposing of socket");
    if (const Item item = SocketItem("peer_connection_request_socket", ip_socket); item.IsNotNull()) {
        LogPeer(2, "Identified as peer connection request socket");
        const Item request = item["peer_connection_request"];
        if (request.IsNull()) {
            LogPeer(2, "Request not found");
            // The item stays for the moment; ClearSocketData removes it right afterwards.
            return;
        }
        LogPeer(2, "Request found, removing");
        // At this stage a peer is still waiting for the dial, so the server is told. The number
        // and name are read from the request, so this must precede its removal.
        mp_serverLink->SendCantConnectToPeer(request["peer_connection_request_id"].AsUInt(),
                                             request["user"].AsString());
        request.Remove();
        item.Remove();
    } else if (const Item accepted = SocketItem("uninitialized_socket", ip_socket); accepted.IsNotNull()) {
        LogPeer(2, "Identified as uninitialized socket");
        accepted.Remove();
        m_socketBufferInfo.erase(ip_socket);
    } else if (const Item connection = SocketItem("peer_socket", ip_socket); connection.IsNotNull()) {
        LogPeer(2, "Identified as peer socket");
        connection.Remove();
        m_socketBufferInfo.erase(ip_socket);
    } else {
        // Also reached by sockets that have no item of these three kinds, such as a file
        // connection known only by its buffer record.
        LogPeer(2, "Socket not identified");
    }
}

// Clears all that is kept under this socket, whichever stage it had reached. Types without an item
// for it are passed over, and erasing a missing record does nothing, so it can follow an inner
// step that has already removed some of it.
void PeerMessenger::ClearSocketData(QTcpSocket* ip_socket)
{
    Data::Operation operation(&d);
    for (const char* type :
         {"peer_connection_request_socket", "uninitialized_socket", "peer_socket", "connect_to_peer_request_socket"}) {
        if (const Item item = SocketItem(type, ip_socket); item.IsNotNull())
            item.Remove();
    }
    // Records are keyed by pointer: one left behind could be taken for that of a new socket
    // allocated at the same address.
    m_socketBufferInfo.erase(ip_socket);
    m_shareListReplies.Forget(ip_socket);
}

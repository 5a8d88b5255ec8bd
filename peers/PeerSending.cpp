#include "PeerMessenger.h"

#include "PeerItems.h"

#include <QDateTime>
#include <QtEndian>

using namespace PeerItems;

namespace {

// The message connection opened last; among those opened in the same
// second, the first in the set's order.
Item NewestConnection(const ItemSet& i_connections)
{
    Item chosen;
    QDateTime chosenTime;
    for (const Item& connection : i_connections) {
        const QDateTime opened = QDateTime::fromMSecsSinceEpoch(StampMs(connection["connection_open_time"]));
        if (chosen.IsNull()) {
            LogPeer(3, QString("First connection opened %1").arg(connection["connection_open_time"].AsString()));
        } else if (opened > chosenTime) {
            LogPeer(3, QString("Found connection opened %1, exchanging").arg(connection["connection_open_time"].AsString()));
        } else {
            continue;
        }
        chosen = connection;
        chosenTime = opened;
    }
    return chosen;
}

quint32 MessageCode(const MemStream& i_body)
{
    if (i_body.GetBufferLength() < 4)
        return 0;
    return qFromLittleEndian<quint32>(i_body.GetBuffer());
}

} // namespace

void PeerMessenger::SendMessage(const QString& i_user, MemStream& i_body, const PeerRoute& i_route)
{
    SendToUser(i_user, i_body, i_route);
}

QTcpSocket* PeerMessenger::SendToUser(const QString& i_user, MemStream& i_body, const PeerRoute& i_route)
{
    if (i_route.IsReply())
        return SendReply(i_route, i_user, i_body);
    const Item user = User(i_user);
    const ItemSet connections = user.GetItems("peer_socket");
    LogPeer(1, QString("Send %1 message to user %2").arg(MessageCodeToString(int(MessageCode(i_body))), i_user), user);
    Item connection;
    if (connections.size() == 1) {
        LogPeer(2, "Found one existing messaging connection to user", user);
        connection = *connections.begin();
    } else if (connections.size() > 1) {
        LogPeer(2, QString("Found %1 existing messaging connections to user, picking latest").arg(connections.size()),
                user);
        connection = NewestConnection(connections);
    }
    if (connection.IsNotNull()) {
        QTcpSocket* socket = SocketOf(connection);
        if (!SendMessage(socket, i_body, connection.IsConnected("is_obfuscated")) || CloseIfNotReading(socket))
            return nullptr;
        return socket;
    }
    LogPeer(2, "Did not find messaging connection to user, queueing unsent message", user);
    MemStream* held = new MemStream(i_body);
    const Item message = Attribute("unsent_message", Value(held));
    message.Connect(user);
    message.Connect(Attribute("send_order", Value(m_sendOrderCounter++)));
    message.Connect(Attribute("send_time", Value(NowText())));
    ConnectToUser(i_user, "P");
    return nullptr;
}

// Another connection that claims the same name is never used: it may be a
// stranger's, and the reply was made for the access of the one that asked.
QTcpSocket* PeerMessenger::SendReply(const PeerRoute& i_route, const QString& i_user, MemStream& i_body)
{
    const QString code = MessageCodeToString(int(MessageCode(i_body)));
    QTcpSocket* socket = i_route.Asking();
    const Item connection = socket ? SocketItem("peer_socket", socket) : Item();
    if (connection.IsNull()) {
        LogPeer(1, QString("The connection user %1 asked on is gone, dropping the %2 reply").arg(i_user, code));
        return nullptr;
    }
    LogPeer(1, QString("Send %1 message to user %2").arg(code, i_user), connection["user"]);
    LogPeer(2, "Replying on the connection that asked", connection["user"]);
    if (!SendMessage(socket, i_body, connection.IsConnected("is_obfuscated")) || CloseIfNotReading(socket))
        return nullptr;
    return socket;
}

void PeerMessenger::SendUnsentMessages(const QString& i_user)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const Item connection = user["peer_socket"];
    if (connection.IsNull())
        return;
    QTcpSocket* socket = SocketOf(connection);
    const bool obfuscated = connection.IsConnected("is_obfuscated");
    const ItemList queued = user.GetItems("unsent_message").Connected("send_order").SortNumericBy("send_order", true);
    if (queued.empty())
        return;
    LogPeer(1, QString("Sending %1 pending peer messages to user %2").arg(queued.size()).arg(i_user), user);
    Data::Operation operation(&d);
    for (const Item& message : queued) {
        MemStream* held = message.AsPtr<MemStream>();
        if (!SendMessage(socket, *held, obfuscated))
            return;
        DropUnsentMessage(message);
        if (CloseIfNotReading(socket))
            return;
    }
}

// The held copy belongs to the item and goes with it.
void PeerMessenger::DropUnsentMessage(const Item& i_message)
{
    delete i_message.AsPtr<MemStream>();
    i_message.Remove();
}

// Replies to a peer that asks and never reads would pile up without bound:
// past kMaxUnsentBytes waiting to be sent, the connection is closed.
bool PeerMessenger::CloseIfNotReading(QTcpSocket* ip_socket)
{
    const qint64 unsent = ip_socket->bytesToWrite();
    if (unsent <= kMaxUnsentBytes)
        return false;
    LogPeer(1, QString("Peer leaves %1 bytes unread, closing the connection").arg(unsent));
    DisposeOfSocket(ip_socket);
    // A close would wait for the unsent bytes to go out; they never will.
    ip_socket->abort();
    return true;
}

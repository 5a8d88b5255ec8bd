#include "DNetManager.h"

#include "DNetItems.h"
#include "server/Server.h"

#include <QTcpSocket>
#include <algorithm>

using namespace DNetItems;

// A user wants this client as its parent. A second link of the same user
// replaces the first; beyond kMaxChildren children the new link is refused.
void DNetManager::OnDNetConnectionRequested(QString i_user, QTcpSocket* ip_socket)
{
    LogDNet(1, QString("Child connection accepted from %1").arg(i_user));
    const Item user = User(i_user);
    ReplaceChildOf(user);
    const size_t children = d.GetType("dnet_child")->ItemCount();
    if (children >= size_t(kMaxChildren)) {
        LogDNet(1, QString("Already have %1 children, refusing child connection").arg(children));
        DiscardSocket(ip_socket);
        return;
    }
    d.GetType("dnet_child")->GetItem(Value(ip_socket)).Connect(user);
    WireChild(ip_socket);
    GreetChild(ip_socket);
    ReadPendingLater(ip_socket, &DNetManager::HandleChildMessage, &DNetManager::CloseChild);
}

void DNetManager::ReplaceChildOf(const Item& i_user)
{
    const Item old = i_user["dnet_child"];
    if (old.IsNull())
        return;
    LogDNet(2, "Child connection already found, closing old connection.");
    QTcpSocket* socket = SocketOf(old);
    old.Remove();
    DiscardSocket(socket);
}

void DNetManager::WireChild(QTcpSocket* ip_socket)
{
    connect(ip_socket, &QTcpSocket::readyRead, this, &DNetManager::OnChildSocketReadyToRead);
    connect(ip_socket, &QAbstractSocket::errorOccurred, this, &DNetManager::OnChildSocketError);
    connect(ip_socket, &QTcpSocket::disconnected, this, &DNetManager::OnChildSocketClosed);
}

// Tells a new child where it stands: the own level, then the group leader,
// each only when known.
void DNetManager::GreetChild(QTcpSocket* ip_socket)
{
    if (HasVariable(kLevel))
        WriteToChild(ip_socket, Frame(LevelMessage(Variable(kLevel).toLongLong()), 0));
    if (HasVariable(kGroupLeader) && SocketItem("dnet_child", ip_socket).IsNotNull())
        WriteToChild(ip_socket, Frame(LeaderMessage(Variable(kGroupLeader)), 0));
}

void DNetManager::OnChildSocketReadyToRead()
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        ReadFrames(socket, &DNetManager::HandleChildMessage, &DNetManager::CloseChild);
}

void DNetManager::HandleChildMessage(QTcpSocket* ip_socket, MemStream& io_message)
{
    quint8 code = 0;
    if (!io_message.Read(code)) {
        LogDNet(1, "Error reading message code, closing child connection");
        CloseChild(ip_socket);
        return;
    }
    const Item child = SocketItem("dnet_child", ip_socket);
    if (child.IsNull()) {
        DiscardSocket(ip_socket);
        return;
    }
    LogDNet(1, QString("Received message from child, code %1").arg(code));
    if (code != DNET_CHILD_DEPTH)
        return;
    qint32 depth = 0;
    if (!io_message.Read(depth)) {
        CloseChild(ip_socket);
        return;
    }
    LogDNet(1, QString("Received child depth %1 from %2").arg(depth).arg(child["user"].AsString()));
    child.Connect(d.GetType("dnet_child_depth")->GetItem(Value(depth)));
    DetermineChildDepth();
}

// One more than the deepest depth a child reported; 0 without reports.
void DNetManager::DetermineChildDepth()
{
    const qint64 old = Variable(kChildDepth).toLongLong();
    qint64 depth = 0;
    for (const Item& child : g("dnet_child")) {
        const Item reported = child["dnet_child_depth"];
        if (reported.IsNotNull())
            depth = std::max(depth, reported.AsInt64() + 1);
    }
    if (depth == old)
        return;
    LogDNet(1, QString("New child depth is %1").arg(depth));
    if (depth == 0)
        ClearVariable(kChildDepth);
    else
        SetVariable(kChildDepth, Value(depth));
    m_server.SendChildDepth(depth != 0);
}

void DNetManager::OnChildSocketError(QAbstractSocket::SocketError)
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        ChildClosed(socket);
}

void DNetManager::OnChildSocketClosed()
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        ChildClosed(socket);
}

// Closes a child link now, dropping what it was still to be sent, and runs
// its closing steps.
void DNetManager::CloseChild(QTcpSocket* ip_socket)
{
    ip_socket->disconnect();
    ip_socket->abort();
    ChildClosed(ip_socket);
}

// The own depth and the can-parent answer are left as they are.
void DNetManager::ChildClosed(QTcpSocket* ip_socket)
{
    LogDNet(1, "Child socket closed");
    ip_socket->disconnect();
    ip_socket->deleteLater();
    if (const Item child = SocketItem("dnet_child", ip_socket); child.IsNotNull())
        child.Remove();
    else
        LogDNet(2, "Child socket item not found, aborting");
}

// Share-list replies paced per connection: one copy on its way at a time.
#include "ShareListReplies.h"

#include "PeerItems.h"

#include <vector>

using namespace PeerItems;

ShareListReplies::ShareListReplies(Fetch i_fetch, Send i_send) : m_fetch(std::move(i_fetch)), m_send(std::move(i_send))
{
}

void ShareListReplies::Request(QTcpSocket* ip_asking, const QString& i_user)
{
    // A request held until its connection closed has nobody left to answer.
    if (!ip_asking)
        return;
    const auto [entry, fresh] = m_connections.try_emplace(ip_asking);
    ++entry->second.m_owed;
    if (!fresh)
        return;
    const quint64 serial = m_nextSerial++;
    entry->second.m_serial = serial;
    entry->second.m_user = i_user;
    const QPointer<ShareListReplies> self(this);
    m_fetch(i_user, [self, ip_asking, serial](const MemStream& i_reply) {
        if (self)
            self->OnReply(ip_asking, serial, i_reply);
    });
}

ShareListReplies::Connection* ShareListReplies::Find(QTcpSocket* ip_asking, quint64 i_serial)
{
    const auto entry = m_connections.find(ip_asking);
    return entry == m_connections.end() || entry->second.m_serial != i_serial ? nullptr : &entry->second;
}

// A reply for a connection that closed meanwhile was logged as dropped then.
void ShareListReplies::OnReply(QTcpSocket* ip_asking, quint64 i_serial, const MemStream& i_reply)
{
    Connection* connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    connection->m_reply = i_reply;
    SendNext(ip_asking, i_serial);
}

// Sends the next copy, or ends the connection's turn when none is owed.
void ShareListReplies::SendNext(QTcpSocket* ip_asking, quint64 i_serial)
{
    Connection* connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    disconnect(connection->m_drained);
    connection->mp_sending = nullptr;
    if (connection->m_owed == 0) {
        m_connections.erase(ip_asking);
        return;
    }
    --connection->m_owed;
    MemStream body = connection->m_reply;
    const QString user = connection->m_user;
    QTcpSocket* sending = m_send(user, body);
    // Sending may close a connection that does not read, this one included.
    connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    if (!sending) {
        if (connection->m_owed > 0)
            LogPeer(1, QString("No connection to user %1 to send %2 more share lists on, dropping them")
                           .arg(user)
                           .arg(connection->m_owed));
        m_connections.erase(ip_asking);
        return;
    }
    WaitForDrain(ip_asking, i_serial, sending);
}

void ShareListReplies::WaitForDrain(QTcpSocket* ip_asking, quint64 i_serial, QTcpSocket* ip_sending)
{
    Connection* connection = Find(ip_asking, i_serial);
    connection->mp_sending = ip_sending;
    if (ip_sending->bytesToWrite() == 0) {
        QueueSendNext(ip_asking, i_serial);
        return;
    }
    connection->m_drained = connect(ip_sending, &QIODevice::bytesWritten, this, [this, ip_asking, i_serial, ip_sending] {
        if (ip_sending->bytesToWrite() == 0)
            SendNext(ip_asking, i_serial);
    });
}

void ShareListReplies::QueueSendNext(QTcpSocket* ip_asking, quint64 i_serial)
{
    QMetaObject::invokeMethod(this, [this, ip_asking, i_serial] { SendNext(ip_asking, i_serial); }, Qt::QueuedConnection);
}

void ShareListReplies::Forget(QTcpSocket* ip_socket)
{
    if (const auto entry = m_connections.find(ip_socket); entry != m_connections.end()) {
        if (entry->second.m_owed > 0)
            LogPeer(1, QString("Connection to user %1 closed before %2 share lists were sent to it")
                           .arg(entry->second.m_user)
                           .arg(entry->second.m_owed));
        disconnect(entry->second.m_drained);
        m_connections.erase(entry);
    }
    // Copies that went out on this socket for another connection of the
    // same user count as gone; the next goes on whatever connection is left.
    std::vector<std::pair<QTcpSocket*, quint64>> resumed;
    for (auto& entry : m_connections)
        if (entry.second.mp_sending == ip_socket)
            resumed.emplace_back(entry.first, entry.second.m_serial);
    for (const auto& connection : resumed)
        QueueSendNext(connection.first, connection.second);
}

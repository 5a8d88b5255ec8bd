// Share-list replies paced per connection, one copy on its way at a time,
// each on the connection that asked and for the access its request has.
#include "ShareListReplies.h"

#include "PeerItems.h"

using namespace PeerItems;

namespace {

template <class Runs>
int Owed(const Runs& i_runs)
{
    int owed = 0;
    for (const auto& run : i_runs)
        owed += run.m_count;
    return owed;
}

} // namespace

ShareListReplies::ShareListReplies(Access i_access, Fetch i_fetch, Send i_send)
    : m_access(std::move(i_access)), m_fetch(std::move(i_fetch)), m_send(std::move(i_send))
{
}

// The access is taken now, when the request is read; requests granted the
// same folders as the one before them share its run.
void ShareListReplies::Request(QTcpSocket* ip_asking, const QString& i_user)
{
    // A request held until its connection closed has nobody left to answer.
    if (!ip_asking)
        return;
    ShareListAccess access = m_access(i_user);
    const auto [entry, fresh] = m_connections.try_emplace(ip_asking);
    Connection& connection = entry->second;
    if (!connection.m_owed.empty() && connection.m_owed.back().m_access.SameFolders(access)) {
        ++connection.m_owed.back().m_count;
    } else if (connection.m_owed.size() >= kMaxAccessRuns) {
        LogPeer(1, QString("Access of user %1 changed too often while share lists were owed, dropping a request")
                       .arg(i_user));
    } else {
        connection.m_owed.push_back({std::move(access), 1});
    }
    if (!fresh)
        return;
    const quint64 serial = m_nextSerial++;
    connection.m_serial = serial;
    connection.m_user = i_user;
    connection.mp_asking = ip_asking;
    SendNext(ip_asking, serial);
}

ShareListReplies::Connection* ShareListReplies::Find(QTcpSocket* ip_asking, quint64 i_serial)
{
    const auto entry = m_connections.find(ip_asking);
    return entry == m_connections.end() || entry->second.m_serial != i_serial ? nullptr : &entry->second;
}

// The next owed request's access, narrowed by what the user may see now.
ShareListAccess ShareListReplies::CurrentAccess(const Connection& i_connection) const
{
    return ShareListAccess::Common(i_connection.m_owed.front().m_access, m_access(i_connection.m_user));
}

// Ends the connection's turn when nothing is owed; otherwise sends the bytes
// at hand when they were made for the access the next request has now, or
// asks for bytes made for it.
void ShareListReplies::SendNext(QTcpSocket* ip_asking, quint64 i_serial)
{
    Connection* connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    disconnect(connection->m_drained);
    if (connection->m_owed.empty()) {
        m_connections.erase(ip_asking);
        return;
    }
    const ShareListAccess access = CurrentAccess(*connection);
    if (connection->m_madeFor && *connection->m_madeFor == access) {
        SendCopy(ip_asking, i_serial);
        return;
    }
    // Bytes made for another access are no use to any request of this one.
    connection->m_madeFor.reset();
    connection->m_reply = MemStream();
    const QPointer<ShareListReplies> self(this);
    m_fetch(connection->m_user, access, [self, ip_asking, i_serial, access](const MemStream& i_reply) {
        if (self)
            self->OnReply(ip_asking, i_serial, access, i_reply);
    });
}

// A reply for a connection that closed meanwhile was logged as dropped then.
// Bytes made while only the shares' state moved on are sent at once, so that
// a connection is answered however often the shares change; when a folder
// was withdrawn from the request meanwhile (a ban, a narrowed share), they
// are made again for the access as it stands.
void ShareListReplies::OnReply(QTcpSocket* ip_asking, quint64 i_serial, const ShareListAccess& i_access,
                               const MemStream& i_reply)
{
    Connection* connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    connection->m_reply = i_reply;
    connection->m_madeFor = i_access;
    if (!CurrentAccess(*connection).SameFolders(i_access)) {
        SendNext(ip_asking, i_serial);
        return;
    }
    SendCopy(ip_asking, i_serial);
}

void ShareListReplies::SendCopy(QTcpSocket* ip_asking, quint64 i_serial)
{
    Connection* connection = Find(ip_asking, i_serial);
    if (--connection->m_owed.front().m_count == 0)
        connection->m_owed.pop_front();
    MemStream body = connection->m_reply;
    const QString user = connection->m_user;
    const bool sent = m_send(connection->mp_asking.data(), user, body);
    // Sending may close a connection that does not read.
    connection = Find(ip_asking, i_serial);
    if (!connection)
        return;
    if (!sent) {
        if (const int owed = Owed(connection->m_owed); owed > 0)
            LogPeer(1, QString("The connection user %1 asked on is gone, dropping %2 more share lists")
                           .arg(user)
                           .arg(owed));
        m_connections.erase(ip_asking);
        return;
    }
    WaitForDrain(ip_asking, i_serial);
}

void ShareListReplies::WaitForDrain(QTcpSocket* ip_asking, quint64 i_serial)
{
    Connection* connection = Find(ip_asking, i_serial);
    QTcpSocket* socket = connection->mp_asking.data();
    if (socket->bytesToWrite() == 0) {
        QueueSendNext(ip_asking, i_serial);
        return;
    }
    connection->m_drained = connect(socket, &QIODevice::bytesWritten, this, [this, ip_asking, i_serial, socket] {
        if (socket->bytesToWrite() == 0)
            SendNext(ip_asking, i_serial);
    });
}

void ShareListReplies::QueueSendNext(QTcpSocket* ip_asking, quint64 i_serial)
{
    QMetaObject::invokeMethod(this, [this, ip_asking, i_serial] { SendNext(ip_asking, i_serial); }, Qt::QueuedConnection);
}

void ShareListReplies::Forget(QTcpSocket* ip_socket)
{
    const auto entry = m_connections.find(ip_socket);
    if (entry == m_connections.end())
        return;
    if (const int owed = Owed(entry->second.m_owed); owed > 0)
        LogPeer(1, QString("Connection to user %1 closed before %2 share lists were sent to it")
                       .arg(entry->second.m_user)
                       .arg(owed));
    disconnect(entry->second.m_drained);
    m_connections.erase(entry);
}

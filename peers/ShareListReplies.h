#pragma once

#include "ShareListAccess.h"
#include "store/MemStream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <map>
#include <optional>

// Answers the share-list requests of each message connection one at a time,
// on that connection only: the list is asked for, sent, and sent again for
// every request that came meanwhile, each copy only once the one before has
// left the socket. A peer that asks a hundred times and reads slowly holds
// one copy of the list in the send buffer instead of a hundred, and each
// request still gets its reply, in turn. A request's access is taken when it
// is read; before each copy it is narrowed by the access the user has now,
// and the copy is made afresh when that access or the shares changed since
// the bytes at hand were made. GUI thread only.
class ShareListReplies : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(const MemStream&)>;
    // What a share-list request of the user may see now.
    using Access = std::function<ShareListAccess(const QString&)>;
    // Hands the user's share-list message for that access to the reply, now
    // or later.
    using Fetch = std::function<void(const QString&, const ShareListAccess&, Reply)>;
    // Sends a reply on the asking connection (null once it is gone); false
    // when it could not be sent there or the send closed the connection.
    using Send = std::function<bool(QTcpSocket*, const QString&, MemStream&)>;

    // Access changes that one connection's unanswered requests may span.
    static constexpr std::size_t kMaxAccessRuns = 16;

    ShareListReplies(Access i_access, Fetch i_fetch, Send i_send);

    // One request that arrived on the connection from the user.
    void Request(QTcpSocket* ip_asking, const QString& i_user);
    // The socket is going: the replies it still had to get are dropped (and
    // logged).
    void Forget(QTcpSocket* ip_socket);

    // Connections with requests being answered, for tests.
    std::size_t BusyConnections() const { return m_connections.size(); }

private:
    // Consecutive requests read with the same folders granted.
    struct Run {
        ShareListAccess m_access;
        int m_count = 0;
    };
    struct Connection {
        quint64 m_serial = 0;
        QString m_user;
        QPointer<QTcpSocket> mp_asking;
        // Requests not yet answered, the one being answered included.
        std::deque<Run> m_owed;
        // The bytes at hand and the access they were made for.
        MemStream m_reply;
        std::optional<ShareListAccess> m_madeFor;
        QMetaObject::Connection m_drained;
    };

    Connection* Find(QTcpSocket* ip_asking, quint64 i_serial);
    ShareListAccess CurrentAccess(const Connection& i_connection) const;
    void SendNext(QTcpSocket* ip_asking, quint64 i_serial);
    void OnReply(QTcpSocket* ip_asking, quint64 i_serial, const ShareListAccess& i_access, const MemStream& i_reply);
    void SendCopy(QTcpSocket* ip_asking, quint64 i_serial);
    void QueueSendNext(QTcpSocket* ip_asking, quint64 i_serial);
    void WaitForDrain(QTcpSocket* ip_asking, quint64 i_serial);

    Access m_access;
    Fetch m_fetch;
    Send m_send;
    quint64 m_nextSerial = 0;
    // By the asking socket, which is never dereferenced through this key.
    std::map<QTcpSocket*, Connection> m_connections;
};

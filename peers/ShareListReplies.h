#pragma once

#include "store/MemStream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <map>

// Answers the share-list requests of each message connection one at a time:
// the list is asked for once, sent, and sent again for every request that
// came meanwhile, each copy only once the one before has left the socket.
// A peer that asks a hundred times and reads slowly holds one copy of the
// list in the send buffer instead of a hundred, and each request still gets
// its reply, in turn. GUI thread only.
class ShareListReplies : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(const MemStream&)>;
    // Hands the user's share-list message to the reply, now or later.
    using Fetch = std::function<void(const QString&, Reply)>;
    // Sends a message to the user; the socket written to, or null when the
    // message was queued or its connection closed.
    using Send = std::function<QTcpSocket*(const QString&, MemStream&)>;

    ShareListReplies(Fetch i_fetch, Send i_send);

    // One request that arrived on the connection from the user.
    void Request(QTcpSocket* ip_asking, const QString& i_user);
    // The socket is going: the replies it still had to get are dropped (and
    // logged); other connections waiting for it to drain go on.
    void Forget(QTcpSocket* ip_socket);

    // Connections with requests being answered, for tests.
    std::size_t BusyConnections() const { return m_connections.size(); }

private:
    struct Connection {
        quint64 m_serial = 0;
        QString m_user;
        // Requests not yet answered, the one being answered included.
        int m_owed = 0;
        MemStream m_reply;
        // The socket the last copy went out on, while it drains.
        QPointer<QTcpSocket> mp_sending;
        QMetaObject::Connection m_drained;
    };

    Connection* Find(QTcpSocket* ip_asking, quint64 i_serial);
    void OnReply(QTcpSocket* ip_asking, quint64 i_serial, const MemStream& i_reply);
    void SendNext(QTcpSocket* ip_asking, quint64 i_serial);
    void QueueSendNext(QTcpSocket* ip_asking, quint64 i_serial);
    void WaitForDrain(QTcpSocket* ip_asking, quint64 i_serial, QTcpSocket* ip_sending);

    Fetch m_fetch;
    Send m_send;
    quint64 m_nextSerial = 0;
    // By the asking socket, which is never dereferenced here.
    std::map<QTcpSocket*, Connection> m_connections;
};

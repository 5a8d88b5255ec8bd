#pragma once

#include <QMetaType>
#include <QPointer>
#include <QTcpSocket>

// Where a message for a user goes. A message this client starts goes by the
// user's name: over the newest message connection, or queued until one
// opens. A reply goes back on the connection that carried its request and on
// no other, whatever other connections claim the same name; once that
// connection is gone, the reply is dropped.
class PeerRoute {
public:
    // By the user's name.
    PeerRoute() = default;
    // Back on the connection a request came on; a null one (a request whose
    // connection closed while it waited) drops the reply.
    static PeerRoute ReplyOn(QTcpSocket* ip_asking)
    {
        PeerRoute route;
        route.m_reply = true;
        route.mp_asking = ip_asking;
        return route;
    }

    bool IsReply() const { return m_reply; }
    // The asking connection; null once it is deleted.
    QTcpSocket* Asking() const { return mp_asking.data(); }

private:
    bool m_reply = false;
    QPointer<QTcpSocket> mp_asking;
};

Q_DECLARE_METATYPE(PeerRoute)

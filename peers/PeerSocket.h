#pragma once

#include <QTcpSocket>

// The socket of every outgoing peer connection. Whoever deletes it, also a
// component it was handed to, the messenger forgets it.
class PeerSocket : public QTcpSocket {
    Q_OBJECT

public:
    using QTcpSocket::QTcpSocket;
    ~PeerSocket() override;
};

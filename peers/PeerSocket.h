#pragma once

#include <QTcpSocket>

// The socket of every outgoing peer connection. The messenger is its parent
// until it hands the socket to another component, so that attempts still
// under way go with the messenger. Whoever deletes it, also a component it
// was handed to, the messenger forgets it.
class PeerSocket : public QTcpSocket {
    Q_OBJECT

public:
    using QTcpSocket::QTcpSocket;
    ~PeerSocket() override;
};

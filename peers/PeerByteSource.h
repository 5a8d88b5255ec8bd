#pragma once

#include <QtGlobal>

class QTcpSocket;

// The bytes that a peer connection has delivered and not yet consumed.
class PeerByteSource {
public:
    virtual ~PeerByteSource() = default;
    virtual qint64 Available() const = 0;
    // Reads at most i_max bytes; returns how many (0 or less: none).
    virtual qint64 Read(char* op_bytes, qint64 i_max) = 0;
};

// The receive buffer of a socket.
class SocketByteSource : public PeerByteSource {
public:
    explicit SocketByteSource(QTcpSocket* ip_socket) : mp_socket(ip_socket) {}
    qint64 Available() const override;
    qint64 Read(char* op_bytes, qint64 i_max) override;

private:
    QTcpSocket* mp_socket;
};

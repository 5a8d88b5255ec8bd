#pragma once

#include "PeerWire.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// A scripted other client on 127.0.0.1: it connects to a port or accepts one
// connection, sends any bytes (handshakes, frames plain or scrambled,
// malformed or split), and cuts the frames it receives.
class FakePeer : public QObject {
    Q_OBJECT

public:
    explicit FakePeer(bool i_scrambled = false, QObject* ip_parent = nullptr);

    void SetScrambled(bool i_scrambled) { m_scrambled = i_scrambled; }
    // The key of every scrambled frame sent from now on.
    void SetKey(quint32 i_key) { m_key = i_key; }

    bool ConnectTo(quint16 i_port, int i_timeoutMs = 5000);
    // Listens on an ephemeral loopback port; the first connection made to it
    // becomes this peer's connection.
    quint16 Listen();
    bool WaitAccepted(int i_timeoutMs = 5000);
    void Close();

    void SendRaw(const QByteArray& i_bytes);
    // Frames the body (scrambled when set) and sends it in one write.
    void SendFrame(const QByteArray& i_body);
    QByteArray FrameBytes(const QByteArray& i_body) const;

    // The next received frame's body; false when none came in time or the
    // connection closed first.
    bool WaitForFrame(QByteArray& o_body, int i_timeoutMs = 5000);
    // Waits until at least i_count raw bytes are held and takes them.
    bool WaitForRaw(QByteArray& o_bytes, int i_count, int i_timeoutMs = 5000);
    bool WaitForDisconnect(int i_timeoutMs = 5000);
    bool IsConnected() const;
    // While paused, nothing more is taken from the connection: the bytes
    // pile up in the system's buffers and the sender's writes stall, as
    // with a peer that reads slowly.
    void PauseReading(bool i_paused);
    QTcpSocket* Socket() const { return mp_socket; }

private:
    void Adopt(QTcpSocket* ip_socket);
    void Pump(int i_timeoutMs, const std::function<bool()>& i_done);
    bool TakeFrame(QByteArray& o_body);

    bool m_scrambled;
    quint32 m_key = 0x12345678;
    QTcpServer m_server;
    QTcpSocket* mp_socket = nullptr;
    std::unique_ptr<QTcpSocket> mp_ownSocket;
    QByteArray m_received;
    bool m_disconnected = false;
    bool m_paused = false;
};

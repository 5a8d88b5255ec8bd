#pragma once

#include "support/FakePeer.h"
#include "support/FakeServer.h"
#include "support/PeerWire.h"
#include "support/Wire.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>
#include <memory>

// Share lists as another client sends them (peer message 5), and a fake
// peer that stands for the browsed user.
namespace ShareListWire {

struct File {
    QByteArray m_name;
    qint64 m_size = 0;
    // (code, value) pairs: 0 bitrate, 1 seconds, 2 variable bitrate.
    QList<QPair<quint32, quint32>> m_attributes;
};
using Folder = QPair<QByteArray, QList<File>>;

inline QByteArray Map(const QList<Folder>& i_folders)
{
    PeerWire wire;
    wire.U32(quint32(i_folders.size()));
    for (const Folder& folder : i_folders) {
        wire.Bytes(folder.first).U32(quint32(folder.second.size()));
        for (const File& file : folder.second) {
            wire.U8(1).Bytes(file.m_name).I64(file.m_size).Bytes("mp3").U32(quint32(file.m_attributes.size()));
            for (const auto& attribute : file.m_attributes)
                wire.U32(attribute.first).U32(attribute.second);
        }
    }
    return wire;
}

// The public map, an empty attribute table and the private map, packed.
inline QByteArray Message(const QList<Folder>& i_public, const QList<Folder>& i_private = {})
{
    return PeerWire().U32(5).Zlib(Map(i_public) + PeerWire().U32(0).Data() + Map(i_private));
}

inline quint32 CodeOf(const QByteArray& i_body)
{
    return i_body.size() >= 4 ? qFromLittleEndian<quint32>(i_body.constData()) : 0;
}

// A browsed user on 127.0.0.1 whose address the fake server hands out. It
// is logged in to the fake server too, so that requests to connect back
// reach it (and are left unanswered) instead of failing at once.
class Peer {
public:
    Peer(FakeServer& io_server, const QString& i_user) : m_user(i_user)
    {
        io_server.SetAddress(i_user, {0x7F000001, m_peer.Listen(), 0});
        const int logins = io_server.FramesWithCode(1).size();
        m_serverSession.connectToHost(QHostAddress::LocalHost, io_server.Port());
        m_serverSession.waitForConnected(5000);
        m_serverSession.write(Wire::ServerFrame(1, Wire().Str(i_user).Str("secret").U32(160)));
        io_server.WaitForFrames(1, logins + 1);
    }

    // Skips the connection's greeting and returns the next message's code.
    quint32 NextRequest()
    {
        if (!m_peer.IsConnected() && !m_peer.WaitAccepted())
            return 0;
        QByteArray body;
        while (m_peer.WaitForFrame(body)) {
            if (!m_greeted && !body.isEmpty() && body.at(0) == 1) {
                m_greeted = true;
                continue;
            }
            return CodeOf(body);
        }
        return 0;
    }

    void Send(const QByteArray& i_message) { m_peer.SendFrame(i_message); }

    QString m_user;
    FakePeer m_peer;
    QTcpSocket m_serverSession;

private:
    bool m_greeted = false;
};

// An address nobody listens on.
inline quint16 DeadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace ShareListWire

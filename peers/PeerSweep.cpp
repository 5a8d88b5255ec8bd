#include "PeerMessenger.h"

#include "PeerItems.h"

#include <QDateTime>
#include <absl/container/flat_hash_map.h>
#include <vector>

using namespace PeerItems;

namespace {

constexpr qint64 kUnsentMessageLimitMs = 300000;
constexpr qint64 kAttemptLimitMs = 60000;
constexpr qint64 kIdleConnectionLimitMs = 120000;
constexpr qint64 kHandshakeLimitMs = 60000;

// Text stamps are shared by every item made in the same second, so each
// distinct stamp is parsed once per sweep.
class StampAges {
public:
    explicit StampAges(qint64 i_now) : m_now(i_now) {}
    bool Expired(const Item& i_stamp, qint64 i_limit)
    {
        auto found = m_ms.find(i_stamp.Body());
        if (found == m_ms.end())
            found = m_ms.emplace(i_stamp.Body(), StampMs(i_stamp)).first;
        return m_now - found->second >= i_limit;
    }

private:
    qint64 m_now;
    absl::flat_hash_map<ItemBody*, qint64> m_ms;
};

} // namespace

void PeerMessenger::EveryHalfMinute()
{
    const qint64 now = NowMs();
    ExpireUnsentMessages(now);
    ExpireIndirectRequests(now);
    ExpireDirectAttempts(now);
    ExpireConnectBacks(now);
    ExpirePeerSockets(now);
    ExpireUninitializedSockets(now);
    ExpireFileTokenWaits(now);
}

void PeerMessenger::ExpireUnsentMessages(qint64 i_now)
{
    StampAges ages(i_now);
    Data::Operation operation(&d);
    for (const Item& message : g("unsent_message")) {
        if (message.Body()->IsRemoved())
            continue;
        if (!ages.Expired(message["send_time"], kUnsentMessageLimitMs))
            continue;
        delete message.AsPtr<MemStream>();
        message.Remove();
    }
}

void PeerMessenger::ExpireIndirectRequests(qint64 i_now)
{
    StampAges ages(i_now);
    Data::Operation operation(&d);
    for (const Item& indirect : g("indirect_connect_to_peer_request")) {
        if (indirect.Body()->IsRemoved())
            continue;
        if (!ages.Expired(indirect["send_time"], kAttemptLimitMs))
            continue;
        LogPeer(1,
                QString("Indirect connection request of type %1 to %2 expired, removing.")
                    .arg(indirect["peer_connection_type"].AsString(), indirect["user"].AsString()),
                indirect["user"]);
        const Item request = indirect["connect_to_peer_request"];
        indirect.Remove();
        if (request.IsNotNull())
            InspectPeerConnectionRequest(request);
    }
}

void PeerMessenger::ExpireDirectAttempts(qint64 i_now)
{
    StampAges ages(i_now);
    Data::Operation operation(&d);
    for (const Item& attempt : g("connect_to_peer_request_socket")) {
        if (attempt.Body()->IsRemoved())
            continue;
        if (!ages.Expired(attempt["socket_creation_time"], kAttemptLimitMs))
            continue;
        const Item request = attempt["connect_to_peer_request"];
        LogPeer(1,
                QString("Direct connection attempt of type %1 to %2 timed out, closing.")
                    .arg(attempt["peer_connection_type"].AsString(), attempt["user"].AsString()),
                attempt["user"]);
        QTcpSocket* socket = SocketOf(attempt);
        attempt.Remove();
        // Closing a socket that is still connecting reports nothing back.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        if (request.IsNotNull())
            InspectPeerConnectionRequest(request);
    }
}

void PeerMessenger::ExpireConnectBacks(qint64 i_now)
{
    StampAges ages(i_now);
    Data::Operation operation(&d);
    for (const Item& attempt : g("peer_connection_request_socket")) {
        if (attempt.Body()->IsRemoved())
            continue;
        if (!ages.Expired(attempt["socket_creation_time"], kAttemptLimitMs))
            continue;
        const Item request = attempt["peer_connection_request"];
        LogPeer(1,
                QString("Indirect connection attempt of type %1 to %2 timed out, closing.")
                    .arg(request["peer_connection_type"].AsString(), request["user"].AsString()),
                request["user"]);
        // Disposed of here, as a close would be: the server hears of the failure.
        DisposeOfSocket(SocketOf(attempt));
    }
}

void PeerMessenger::ExpirePeerSockets(qint64 i_now)
{
    Data::Operation operation(&d);
    for (const Item& connection : g("peer_socket")) {
        if (connection.Body()->IsRemoved())
            continue;
        const Item clock = connection["last_activity_time"];
        if (clock.IsNotNull() && i_now - clock.AsPtr<QDateTime>()->toMSecsSinceEpoch() < kIdleConnectionLimitMs)
            continue;
        LogPeer(1, QString("Peer connection to user %1 expired, closing.").arg(connection["user"].AsString()),
                connection["user"]);
        DisposeOfSocket(SocketOf(connection));
    }
}

void PeerMessenger::ExpireUninitializedSockets(qint64 i_now)
{
    StampAges ages(i_now);
    Data::Operation operation(&d);
    for (const Item& accepted : g("uninitialized_socket")) {
        if (accepted.Body()->IsRemoved())
            continue;
        if (!ages.Expired(accepted["socket_creation_time"], kHandshakeLimitMs))
            continue;
        LogPeer(1, "New peer connection sent no handshake in time, closing.");
        DisposeOfSocket(SocketOf(accepted));
    }
}

void PeerMessenger::ExpireFileTokenWaits(qint64 i_now)
{
    std::vector<QTcpSocket*> expired;
    for (const auto& entry : m_socketBufferInfo) {
        if (entry.second.m_fileConnection && i_now - entry.second.m_fileWaitSinceMs >= kHandshakeLimitMs)
            expired.push_back(entry.first);
    }
    for (QTcpSocket* socket : expired) {
        LogPeer(1, QString("File connection from user %1 sent no transfer token in time, closing.")
                       .arg(m_socketBufferInfo[socket].m_user));
        DisposeOfSocket(socket);
    }
}

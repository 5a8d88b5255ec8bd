/*
 * Ends peer work that has waited too long: queued messages, connection attempts, idle connections,
 * and sockets whose handshake or transfer token never came. One clock reading is taken per sweep
 * and handed to the passes, which first collect what has expired and only then act on it. Acting
 * on one entry may remove another, so the passes that close sockets or drop requests held in the
 * store check each entry again first. File connections are tracked in m_socketBufferInfo instead
 * of the store.
 */
#include "PeerMessenger.h"

#include "PeerItems.h"

#include <QDateTime>
#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <vector>

using namespace PeerItems;

namespace {

// Five times the limit of a single attempt, so a queued message can outlast attempts that time
// out.
constexpr qint64 kUnsentMessageLimitMs = 300000;
constexpr qint64 kAttemptLimitMs = 60000;
constexpr qint64 kIdleConnectionLimitMs = 120000;
constexpr qint64 kHandshakeLimitMs = 60000;

// Text stamps are shared by every item made in the same second, so each
// distinct stamp is parsed once per sweep.
class StampAges {
public:
    StampAges(qint64 i_now, TypeName i_stampType) : m_now(i_now), mp_stampType(d.GetType(i_stampType)) {}
    bool Expired(const Item& i_item, qint64 i_limit)
    {
        const Item stamp = i_item.Body()->HasItem(mp_stampType);
        auto found = m_ms.find(stamp.Body());
        if (found == m_ms.end())
            found = m_ms.emplace(stamp.Body(), StampMs(stamp)).first;
        // The limit itself counts as expired: at 60000, a stamp 59999 ms old is kept and one 60000
        // ms old is not.
        return m_now - found->second >= i_limit;
    }

private:
    qint64 m_now;
    Type* mp_stampType;
    // Keyed by the stamp's address, so the cache must not outlive the stamps. It lasts for one
    // collecting pass, in which nothing is removed.
    absl::flat_hash_map<ItemBody*, qint64> m_ms;
};

// The items of a type that have expired, in identity order. Only those are
// copied: the sweep looks at every item but rarely acts on one.
template <class Predicate>
std::vector<Item> Expired(TypeName i_type, Predicate i_expired)
{
    std::vector<Item> found;
    // Nothing is removed during this walk; callers act on the returned copies, so the type's items
    // do not change under the iteration.
    d.GetType(i_type)->ForEachItem([&](ItemBody* ip_body) {
        if (i_expired(Item(ip_body)))
            found.push_back(Item(ip_body));
    });
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<Item> ExpiredByStamp(TypeName i_type, TypeName i_stampType, qint64 i_now, qint64 i_limit)
{
    StampAges ages(i_now, i_stampType);
    return Expired(i_type, [&](const Item& i_item) { return ages.Expired(i_item, i_limit); });
}

} // namespace

// A limit is noticed only at the next call: with thirty seconds between calls, an attempt limited
// to 60 seconds may last nearly 90.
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
    ExpireAddressWaits(now);
}

void PeerMessenger::ExpireUnsentMessages(qint64 i_now)
{
    Data::Operation operation(&d);
    // Each message holds a MemStream that SendToUser allocated, so it has to go through
    // DropUnsentMessage, which deletes that copy before removing the item.
    for (const Item& message : ExpiredByStamp("unsent_message", "send_time", i_now, kUnsentMessageLimitMs))
        DropUnsentMessage(message);
}

void PeerMessenger::ExpireIndirectRequests(qint64 i_now)
{
    Data::Operation operation(&d);
    for (const Item& indirect :
         ExpiredByStamp("indirect_connect_to_peer_request", "send_time", i_now, kAttemptLimitMs)) {
        // The list was made before the loop, and handling an earlier entry may have removed this
        // one.
        if (indirect.Body()->IsRemoved())
            continue;
        LogPeer(1,
                QString("Indirect connection request of type %1 to %2 expired, removing.")
                    .arg(indirect["peer_connection_type"].AsString(), indirect["user"].AsString()),
                indirect["user"]);
        // Fetched while the indirect request is still in the store. The request is inspected only
        // after the removal, so the expired try no longer counts as pending.
        const Item request = indirect["connect_to_peer_request"];
        indirect.Remove();
        if (request.IsNotNull())
            InspectPeerConnectionRequest(request);
    }
}

void PeerMessenger::ExpireDirectAttempts(qint64 i_now)
{
    Data::Operation operation(&d);
    for (const Item& attempt :
         ExpiredByStamp("connect_to_peer_request_socket", "socket_creation_time", i_now, kAttemptLimitMs)) {
        if (attempt.Body()->IsRemoved())
            continue;
        const Item request = attempt["connect_to_peer_request"];
        LogPeer(1,
                QString("Direct connection attempt of type %1 to %2 timed out, closing.")
                    .arg(attempt["peer_connection_type"].AsString(), attempt["user"].AsString()),
                attempt["user"]);
        // The socket and the request are both read from the attempt before it is removed.
        QTcpSocket* socket = SocketOf(attempt);
        attempt.Remove();
        // Closing a socket that is still connecting reports nothing back.
        socket->disconnect();
        // With its signals disconnected, the abort cannot call back into the messenger. Deletion
        // is left to the event loop, so the object stays valid for the rest of this pass.
        socket->abort();
        socket->deleteLater();
        if (request.IsNotNull())
            InspectPeerConnectionRequest(request);
    }
}

void PeerMessenger::ExpireConnectBacks(qint64 i_now)
{
    Data::Operation operation(&d);
    for (const Item& attempt :
         ExpiredByStamp("peer_connection_request_socket", "socket_creation_time", i_now, kAttemptLimitMs)) {
        if (attempt.Body()->IsRemoved())
            continue;
        // User and type are read from the request here, not from the attempt as in
        // ExpireDirectAttempts.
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
    Type* clocks = d.GetType("last_activity_time");
    const std::vector<Item> idle = Expired("peer_socket", [&](const Item& i_connection) {
        const Item clock = i_connection.Body()->HasItem(clocks);
        // A connection without an activity clock counts as idle. The clock holds a QDateTime
        // rather than a text stamp, so StampAges is not used.
        return clock.IsNull() || i_now - clock.AsPtr<QDateTime>()->toMSecsSinceEpoch() >= kIdleConnectionLimitMs;
    });
    Data::Operation operation(&d);
    for (const Item& connection : idle) {
        if (connection.Body()->IsRemoved())
            continue;
        LogPeer(1, QString("Peer connection to user %1 expired, closing.").arg(connection["user"].AsString()),
                connection["user"]);
        DisposeOfSocket(SocketOf(connection));
    }
}

void PeerMessenger::ExpireUninitializedSockets(qint64 i_now)
{
    Data::Operation operation(&d);
    // Age counts from the socket's creation, not from its last activity as in ExpirePeerSockets.
    for (const Item& accepted :
         ExpiredByStamp("uninitialized_socket", "socket_creation_time", i_now, kHandshakeLimitMs)) {
        if (accepted.Body()->IsRemoved())
            continue;
        LogPeer(1, "New peer connection sent no handshake in time, closing.");
        DisposeOfSocket(SocketOf(accepted));
    }
}

void PeerMessenger::ExpireFileTokenWaits(qint64 i_now)
{
    // Sockets are gathered first because disposing of one may change m_socketBufferInfo, which
    // would upset the loop over it.
    std::vector<QTcpSocket*> expired;
    for (const auto& entry : m_socketBufferInfo) {
        if (entry.second.m_fileConnection && i_now - entry.second.m_fileWaitSinceMs >= kHandshakeLimitMs)
            expired.push_back(entry.first);
    }
    for (QTcpSocket* socket : expired) {
        // Logged before the disposal, while the entry still tells the user.
        LogPeer(1, QString("File connection from user %1 sent no transfer token in time, closing.")
                       .arg(m_socketBufferInfo[socket].m_user));
        DisposeOfSocket(socket);
    }
}

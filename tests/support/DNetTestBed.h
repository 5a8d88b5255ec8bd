#pragma once

#include "FakePeer.h"
#include "FakeServer.h"
#include "PeerTestBed.h"
#include "RecordingPeerServerLink.h"
#include "peers/DNetManager.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <memory>

// A logged-in Server talking to a FakeServer on 127.0.0.1, a peer messenger
// whose server requests are recorded, and the tree manager over both. Tree
// links are loopback connections whose far end is a scripted FakePeer.
class DNetTestBed {
public:
    explicit DNetTestBed(const QString& i_ownUser = "me");
    ~DNetTestBed();
    DNetTestBed(const DNetTestBed&) = delete;
    DNetTestBed& operator=(const DNetTestBed&) = delete;

    // Opens a link and hands our end to the manager as a possible parent
    // (DNetConnectionAccepted) or as a child (DNetConnectionRequested); the
    // returned peer is the far end.
    std::unique_ptr<FakePeer> AddCandidate(const QString& i_user);
    std::unique_ptr<FakePeer> AddChild(const QString& i_user);
    // A candidate that announces the levels and the leader, then sends a
    // search, and so becomes the parent; waits until the server heard of it.
    std::unique_ptr<FakePeer> AdoptParent(const QString& i_user, const QList<qint32>& i_levels,
                                          const QString& i_leader);
    // A connected loopback pair: the far end, and our end in o_ours (unowned).
    std::unique_ptr<FakePeer> OpenLink(QTcpSocket*& o_ours);

    // The tree reports the server received since the last ClearReports, in
    // order: "71 <byte>", "100 <byte>", "126 <level>", "127 <leader>", "129 <byte>".
    QStringList Reports() const;
    void ClearReports() { m_fake.ClearFrames(); }
    // Waits until at least i_count reports arrived.
    bool WaitForReports(int i_count, int i_timeoutMs = 5000);
    // Sends a marker request and waits until the server has it: whatever the
    // client sent before it has then arrived, on a loaded machine too.
    bool Settle(int i_timeoutMs = 5000);
    // Waits until at least i_count search requests were emitted.
    bool WaitForSearches(int i_count, int i_timeoutMs = 5000);
    // Every frame body a far end holds now, after the manager's writes were flushed.
    static QList<QByteArray> FramesOf(FakePeer& io_peer, int i_waitMs = 100);
    // Hands one server message (code and fields) to the server's dispatcher,
    // as if it had just arrived; FakeServer::Send takes the socket road.
    void Push(quint32 i_code, const QByteArray& i_fields);

    DNetManager& Manager() { return *mp_manager; }
    Server& ServerConnection() { return *mp_server; }
    PeerMessenger& Messenger() { return *mp_messenger; }
    RecordingPeerServerLink& Link() { return *mp_link; }
    int ItemCount(const char* ip_type) const;

    // Bodies of tree messages, built by hand.
    static QByteArray Search(const QString& i_user, quint32 i_token, const QString& i_text);
    static QByteArray Level(qint32 i_level);
    static QByteArray Leader(const QString& i_leader);
    static QByteArray ChildDepth(qint32 i_depth);

    PeerLogRecorder m_log;
    FakeServer m_fake;
    // "user token text" of every DNetSearchRequest.
    QStringList m_searches;

private:
    QTcpServer m_listener;
    std::unique_ptr<Server> mp_server;
    RecordingPeerServerLink* mp_link = nullptr;
    std::unique_ptr<PeerMessenger> mp_messenger;
    std::unique_ptr<DNetManager> mp_manager;
};

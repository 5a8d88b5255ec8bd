/*
 * Runs a logged-in client against a fake server on loopback and lets tests drive the tree manager
 * over real sockets. The constructor brings up the store, the server connection, the messenger and
 * the manager in the order they depend on each other; the helpers then open links, send the far
 * end's frames and read back what the server received. Searches collect in m_searches as they are
 * emitted, while reports are decoded on demand from the frames m_fake holds. The waits for both go
 * through QTest::qWaitFor, which keeps the event loop running meanwhile.
 */
#include "DNetTestBed.h"

#include "ServerTestAccess.h"
#include "Wire.h"
#include "peers/DNetItems.h"
#include "server/ServerCodes.h"
#include "server/ServerEndpoint.h"
#include "store/Settings.h"

#include <QTest>

DNetTestBed::DNetTestBed(const QString& i_ownUser)
{
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    Settings::Set("username", i_ownUser);
    Settings::Set("password", "secret");
    Settings::Set("show_diagnostics", "yes");
    if (!m_fake.Listen() || !m_listener.listen(QHostAddress::LocalHost, 0))
        qFatal("no loopback port");
    // The port is known only once Listen has succeeded, and the variable has to be in place before
    // the Server is created and connects.
    qputenv(ServerEndpoint::kHostVariable, m_fake.HostAndPort().toUtf8());
    mp_server = std::make_unique<Server>();
    auto link = std::make_unique<RecordingPeerServerLink>();
    // Taken before the move empties link. The messenger owns the recorder from then on, so mp_link
    // is good only while mp_messenger lives.
    mp_link = link.get();
    mp_messenger = std::make_unique<PeerMessenger>(std::move(link));
    mp_manager = std::make_unique<DNetManager>(*mp_server, mp_messenger.get());
    QObject::connect(mp_manager.get(), &DNetManager::DNetSearchRequest, [this](QString u, quint32 t, QString s) {
        m_searches << QString("%1 %2 %3").arg(u).arg(t).arg(s);
    });
    mp_server->Connect();
    if (!QTest::qWaitFor([this] { return mp_server->IsConnected(); }, 5000))
        qFatal("no login");
    // The login makes the client send reports of its own. Waiting for them before the clear keeps
    // them from turning up later among those a test counts.
    if (!Settle())
        qFatal("the login's own reports never arrived");
    ClearReports();
}

DNetTestBed::~DNetTestBed()
{
    // The manager was built on the server and the messenger, so it goes before both. The store is
    // reset last, when none of the three is left.
    mp_manager.reset();
    mp_messenger.reset();
    mp_server.reset();
    qunsetenv(ServerEndpoint::kHostVariable);
    PeerTestBed::Pump(0);
    d.Reset();
}

std::unique_ptr<FakePeer> DNetTestBed::OpenLink(QTcpSocket*& o_ours)
{
    auto peer = std::make_unique<FakePeer>();
    // The connection may already be pending when ConnectTo returns; waitForNewConnection alone
    // would then wait for another one.
    if (!peer->ConnectTo(m_listener.serverPort()) ||
        !(m_listener.hasPendingConnections() || m_listener.waitForNewConnection(5000)))
        qFatal("no loopback link");
    o_ours = m_listener.nextPendingConnection();
    // The listener is the parent of the sockets it hands out. Without that parent the socket
    // outlives it, and whoever called has to pass it on or delete it.
    o_ours->setParent(nullptr);
    return peer;
}

std::unique_ptr<FakePeer> DNetTestBed::AddCandidate(const QString& i_user)
{
    QTcpSocket* ours = nullptr;
    auto peer = OpenLink(ours);
    mp_manager->OnDNetConnectionAccepted(i_user, ours);
    return peer;
}

std::unique_ptr<FakePeer> DNetTestBed::AddChild(const QString& i_user)
{
    QTcpSocket* ours = nullptr;
    auto peer = OpenLink(ours);
    mp_manager->OnDNetConnectionRequested(i_user, ours);
    return peer;
}

std::unique_ptr<FakePeer> DNetTestBed::AdoptParent(const QString& i_user, const QList<qint32>& i_levels,
                                                   const QString& i_leader)
{
    auto parent = AddCandidate(i_user);
    for (qint32 level : i_levels)
        parent->SendFrame(Level(level));
    parent->SendFrame(Leader(i_leader));
    // Both counts are taken before the search goes out, so an earlier adoption in the same test
    // cannot end the waits: with two "71 0" reports already there, only a third will do.
    const int searches = m_searches.size();
    const int hasParent = Reports().count("71 0");
    parent->SendFrame(Search("adopter", 1, "first"));
    // The has-parent report is the last step of the adoption.
    if (!WaitForSearches(searches + 1) ||
        !QTest::qWaitFor([&] { return Reports().count("71 0") > hasParent; }, 5000))
        qFatal("no adoption");
    return parent;
}

bool DNetTestBed::WaitForSearches(int i_count, int i_timeoutMs)
{
    return QTest::qWaitFor([&] { return m_searches.size() >= i_count; }, i_timeoutMs);
}

QList<QByteArray> DNetTestBed::FramesOf(FakePeer& io_peer, int i_waitMs)
{
    QList<QByteArray> frames;
    QByteArray body;
    // Stops at the first wait that brings no frame; one arriving after a longer gap is left for
    // the next call.
    while (io_peer.WaitForFrame(body, i_waitMs))
        frames << body;
    return frames;
}

QStringList DNetTestBed::Reports() const
{
    QStringList reports;
    for (const FakeServer::Frame& frame : m_fake.Frames()) {
        WireReader fields(frame.m_fields);
        switch (frame.m_code) {
        case 71:
        case 100:
        case 129: reports << QString("%1 %2").arg(frame.m_code).arg(fields.U8()); break;
        case 126: reports << QString("126 %1").arg(fields.I32()); break;
        case 127: reports << "127 " + fields.Str(); break;
        default: break;
        }
    }
    return reports;
}

bool DNetTestBed::WaitForReports(int i_count, int i_timeoutMs)
{
    return QTest::qWaitFor([&] { return Reports().size() >= i_count; }, i_timeoutMs);
}

bool DNetTestBed::Settle(int i_timeoutMs)
{
    // Markers from earlier calls are still among the frames, so the wait is for one more than
    // there are now.
    const int markers = m_fake.FramesWithCode(ServerCode::SM_ROOM_LIST).size();
    mp_server->GetRoomList();
    return QTest::qWaitFor([&] { return m_fake.FramesWithCode(ServerCode::SM_ROOM_LIST).size() > markers; }, i_timeoutMs);
}

void DNetTestBed::Push(quint32 i_code, const QByteArray& i_fields)
{
    ServerTestAccess::Dispatch(*mp_server, Wire().U32(i_code).Raw(i_fields));
}

int DNetTestBed::ItemCount(const char* ip_type) const
{
    return int(d.GetType(ip_type)->ItemCount());
}

QByteArray DNetTestBed::Search(const QString& i_user, quint32 i_token, const QString& i_text)
{
    // The leading byte tells the tree messages apart: 3 for a search, 4 for a level, 5 for a
    // leader and 7 for a child depth.
    return Wire().U8(3).U32(49).Str(i_user).U32(i_token).Str(i_text);
}

QByteArray DNetTestBed::Level(qint32 i_level)
{
    return Wire().U8(4).I32(i_level);
}

QByteArray DNetTestBed::Leader(const QString& i_leader)
{
    return Wire().U8(5).Str(i_leader);
}

QByteArray DNetTestBed::ChildDepth(qint32 i_depth)
{
    return Wire().U8(7).I32(i_depth);
}

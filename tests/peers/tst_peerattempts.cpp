// Connection attempts, the half-minute sweep and the queue of unsent messages.
#include "peers/PeerCodes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePeer.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"
#include "store/TextDate.h"

#include <QtTest>

namespace {

constexpr quint32 kLoopback = 0x7F000001;

// Looks into the global store, so a test sees the messenger's bookkeeping directly. The result is
// size_t and QCOMPARE wants equal types, hence size_t(1) at the calls.
size_t Count(const char* i_type)
{
    return d.GetType(i_type)->ItemCount();
}

// Adds up pumped steps of 10 ms rather than reading a clock, so a FakeClock that stands still
// cannot keep it waiting. A condition that already holds costs no pumping, and the last call
// catches a change made by the final step.
bool WaitFor(const std::function<bool()>& i_done, int i_timeoutMs = 5000)
{
    for (int waited = 0; waited < i_timeoutMs && !i_done(); waited += 10)
        PeerTestBed::Pump(10);
    return i_done();
}

} // namespace

// Drives the messenger through a PeerTestBed and checks what it leaves behind: store entries,
// lines on the link, signals and log. Tests that depend on time move a FakeClock and call
// EveryHalfMinute themselves; the clock is declared before the bed and so outlives it. A fresh bed
// numbers its attempts from 100, which is why the tests can write that number out.
class TestPeerAttempts : public QObject {
    Q_OBJECT

private slots:
    void oneAttemptPerUserAndKind();
    void addressArrivingStartsTheDirectWay();
    void indirectFailureBeforeTheAddress();
    void sweepBoundaries_data();
    void sweepBoundaries();
    void sweepClosesUnfinishedConnections_data();
    void sweepClosesUnfinishedConnections();
    void newestConnectionCarriesMessages();
    void expiredMessageIsNeverSent();
    void failedAttemptKeepsItsMessagesForALaterConnection();
};

void TestPeerAttempts::oneAttemptPerUserAndKind()
{
    PeerTestBed bed;
    // With the address known beforehand the socket is made at once, and the link shows no "3 bob"
    // line.
    bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 0);
    bed.Messenger().ConnectToUser("bob", "P");
    bed.Messenger().ConnectToUser("bob", "P");
    QCOMPARE(Count("connect_to_peer_request"), size_t(1));
    QCOMPARE(Count("connect_to_peer_request_socket"), size_t(1));
    QCOMPARE(bed.Link().m_lines, QStringList{"18 100 bob P"});
    QCOMPARE(bed.m_log.Count("Connection attempt to same user of same type already in progress, not re-attempting."), 1);
    const Item request = d.GetType("connect_to_peer_request")->GetItems();
    QCOMPARE(request["connect_to_peer_request_status"].AsString(), QString("connecting"));
    // Another kind is a separate attempt with its own number, 101, although the user is the same.
    bed.Messenger().ConnectToUser("bob", "F");
    QCOMPARE(Count("connect_to_peer_request"), size_t(2));
    QCOMPARE(bed.Link().m_lines, (QStringList{"18 100 bob P", "18 101 bob F"}));
}

void TestPeerAttempts::addressArrivingStartsTheDirectWay()
{
    PeerTestBed bed;
    // Without an address there is no socket yet, but the line with number 100 goes out without
    // waiting for one.
    bed.Messenger().ConnectToUser("bob", "D");
    QCOMPARE(bed.Link().m_lines, (QStringList{"18 100 bob D", "3 bob"}));
    const Item request = d.GetType("connect_to_peer_request")->GetItems();
    QCOMPARE(request["connect_to_peer_request_status"].AsString(), QString("getting_address"));
    QCOMPARE(Count("connect_to_peer_request_socket"), size_t(0));
    // This reply gives 2001 where the other tests give 0, and the new socket must carry the mark
    // checked below. The request was fetched earlier but shows the new status, as it refers to the
    // stored entry.
    bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 2001);
    QCOMPARE(request["connect_to_peer_request_status"].AsString(), QString("connecting"));
    const Item socket = request["connect_to_peer_request_socket"];
    QVERIFY(socket.IsConnected("is_obfuscated"));
    // A second address reply gives no second socket.
    bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 2002);
    QCOMPARE(Count("connect_to_peer_request_socket"), size_t(1));
}

void TestPeerAttempts::indirectFailureBeforeTheAddress()
{
    PeerTestBed bed;
    bed.Messenger().ConnectToUser("bob", "P");
    // No direct way has begun, so losing the indirect one ends the attempt at once, with one
    // signal and the request removed.
    bed.Messenger().OnIndirectPeerConnectionFailure(100);
    QCOMPARE(bed.m_signals, QStringList{"ConnectionToUserFailed bob P"});
    QCOMPARE(Count("connect_to_peer_request"), size_t(0));
    // A late address must not revive the ended attempt.
    bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 0);
    QCOMPARE(Count("connect_to_peer_request_socket"), size_t(0));
}

void TestPeerAttempts::sweepBoundaries_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("expired");
    // Limits are in milliseconds. An age one below the limit must survive and the limit itself
    // must not: the indirect way is kept at 59999 and dropped at 60000.
    const struct {
        const char* m_what;
        qint64 m_limit;
    } ways[] = {{"unsent message", 300000}, {"indirect way", 60000}, {"direct way", 60000},
                {"connect-back", 60000}, {"idle connection", 120000}, {"handshake", 60000},
                {"file token", 60000}};
    for (const auto& way : ways) {
        QTest::newRow(qPrintable(QString("%1 %2").arg(way.m_what).arg(way.m_limit - 1)))
            << way.m_what << way.m_limit - 1 << false;
        QTest::newRow(qPrintable(QString("%1 %2").arg(way.m_what).arg(way.m_limit))) << way.m_what << way.m_limit << true;
    }
    // The stamp lies a second ahead of the clock; the negative age must not be taken for a huge
    // one.
    QTest::newRow("unsent message from the future") << "unsent message" << qint64(-1000) << false;
}

// Each stamp is written at a whole second, the sweep runs the given age later.
void TestPeerAttempts::sweepBoundaries()
{
    QFETCH(QString, what);
    QFETCH(qint64, age);
    QFETCH(bool, expired);
    FakeClock clock;
    PeerTestBed bed;
    QTcpSocket* socket = nullptr;
    // Set by each branch to tell whether its entry is still there, and called both before and
    // after the sweep.
    std::function<bool()> alive;
    if (what == "unsent message") {
        bed.Messenger().GetUserInfo("bob");
        alive = [] { return Count("unsent_message") == 1; };
    } else if (what == "indirect way") {
        bed.Messenger().ConnectToUser("bob", "P");
        alive = [] { return Count("indirect_connect_to_peer_request") == 1; };
    } else if (what == "direct way") {
        // Nothing runs the event loop here, so the socket is still connecting.
        bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 0);
        // The attempt's indirect way is as old as its socket, and still one failure signal is
        // expected, not two.
        bed.Messenger().ConnectToUser("bob", "P");
        alive = [] { return Count("connect_to_peer_request_socket") == 1; };
    } else if (what == "connect-back") {
        // Builds by hand the entry for a peer that asks to be connected back to. It has to exist
        // before SetUserAddress, which then leads to the socket; its 7 returns in the line sent on
        // expiry, "1001 7 bob".
        const Item request = d.GetType("peer_connection_request")->NewItem();
        request.Connect(d.GetType("peer_connection_request_id")->GetItem(Value(7)));
        request.Connect(d.GetType("peer_connection_type")->GetItem(Value("P")));
        request.Connect(d.GetType("user")->GetItem(Value("bob")));
        bed.Messenger().SetUserAddress("bob", kLoopback, 2000, 0);
        alive = [] { return Count("peer_connection_request_socket") == 1; };
    } else if (what == "idle connection") {
        socket = new QTcpSocket;
        bed.AddPeerSocket(socket, "bob");
        alive = [] { return Count("peer_socket") == 1; };
    } else if (what == "handshake") {
        socket = new QTcpSocket;
        bed.AddUninitializedSocket(socket).Connect(
            d.GetType("socket_creation_time")->GetItem(Value(ToTextDate(clock.CurrentDateTime()))));
        alive = [] { return Count("uninitialized_socket") == 1; };
    } else {
        socket = new QTcpSocket;
        bed.AddUninitializedSocket(socket);
        // Feeds a complete F handshake straight to ReadFrames. What then waits for the token is
        // the messenger's own state for the socket, so SocketStateCount is checked and not the
        // store.
        BytesSource source(PeerWire::Frame(PeerWire::Init("bob", "F")));
        bed.Messenger().ReadFrames(socket, source);
        alive = [&bed] { return bed.Messenger().SocketStateCount() == 1; };
    }
    // Without this check an entry that was never made would pass as expired.
    QVERIFY(alive());
    clock.AdvanceMSecs(age);
    bed.Messenger().EveryHalfMinute();
    QCOMPARE(!alive(), expired);
    if (what == "indirect way" || what == "direct way")
        QCOMPARE(bed.m_signals, expired ? QStringList{"ConnectionToUserFailed bob P"} : QStringList());
    if (what == "connect-back")
        QCOMPARE(bed.Link().m_lines, expired ? QStringList{"1001 7 bob"} : QStringList());
    // A socket that survived the sweep is still held by the messenger and is let go here; after an
    // expiry the pointer is not used again.
    if (!expired && socket)
        bed.Messenger().DisposeOfSocket(socket);
}

void TestPeerAttempts::sweepClosesUnfinishedConnections_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("no handshake") << QByteArray();
    // Seven bytes fall short of the whole frame; a handshake begun but not finished must not buy
    // more time.
    QTest::newRow("half a handshake") << PeerWire::Frame(PeerWire::Init("bob", "P")).left(7);
    QTest::newRow("file connection without token") << PeerWire::Frame(PeerWire::Init("bob", "F"));
}

// A peer that connects and stalls costs its connection after a minute.
void TestPeerAttempts::sweepClosesUnfinishedConnections()
{
    QFETCH(QByteArray, sent);
    FakeClock clock;
    PeerTestBed bed;
    bed.Listen();
    FakePeer peer;
    QVERIFY(peer.ConnectTo(bed.Messenger().ListeningPort()));
    if (!sent.isEmpty())
        peer.SendRaw(sent);
    // Gives the connection and its bytes time to arrive before the first sweep, which must leave
    // the peer connected at age zero.
    PeerTestBed::Pump(50);
    bed.Messenger().EveryHalfMinute();
    QVERIFY(peer.IsConnected());
    clock.AdvanceSecs(60);
    bed.Messenger().EveryHalfMinute();
    QVERIFY(peer.WaitForDisconnect());
    QCOMPARE(Count("uninitialized_socket"), size_t(0));
    QCOMPARE(bed.Messenger().SocketStateCount(), size_t(0));
}

void TestPeerAttempts::newestConnectionCarriesMessages()
{
    FakeClock clock;
    PeerTestBed bed;
    bed.Listen();
    FakePeer older;
    FakePeer newer;
    QVERIFY(older.ConnectTo(bed.Messenger().ListeningPort()));
    older.SendFrame(PeerWire::Init("bob", "P"));
    QVERIFY(WaitFor([] { return Count("peer_socket") == 1; }));
    // Moved only after the older connection is registered, so that the two differ in age and
    // "latest" has one answer.
    clock.AdvanceSecs(1);
    QVERIFY(newer.ConnectTo(bed.Messenger().ListeningPort()));
    newer.SendFrame(PeerWire::Init("bob", "P"));
    QVERIFY(WaitFor([] { return Count("peer_socket") == 2; }));
    bed.Messenger().GetUserInfo("bob");
    QByteArray frame;
    QVERIFY(newer.WaitForFrame(frame));
    QCOMPARE(frame, PeerWire().U32(PM_USER_INFO_REQUEST).Data());
    QVERIFY(!older.WaitForFrame(frame, 100));
    QCOMPARE(bed.m_log.Count("Found 2 existing messaging connections to user, picking latest"), 1);
}

void TestPeerAttempts::expiredMessageIsNeverSent()
{
    FakeClock clock;
    PeerTestBed bed;
    bed.Listen();
    bed.Messenger().GetUserInfo("bob");
    bed.Messenger().GetUserInfo("bob");
    const ItemSet queued = d.GetType("unsent_message")->GetItems();
    QCOMPARE(queued.size(), size_t(2));
    QStringList orders;
    // The set need not be in sending order, so the numbers are collected and sorted before the
    // comparison.
    for (const Item& message : queued)
        orders << message["send_order"].AsString();
    orders.sort();
    QCOMPARE(orders, (QStringList{"0", "1"}));
    // Both messages share one attempt, so the link has a single pair of lines.
    QCOMPARE(bed.Link().m_lines, (QStringList{"18 100 bob P", "3 bob"}));
    clock.AdvanceSecs(300);
    bed.Messenger().EveryHalfMinute();
    QCOMPARE(Count("unsent_message"), size_t(0));
    FakePeer peer;
    QVERIFY(peer.ConnectTo(bed.Messenger().ListeningPort()));
    peer.SendFrame(PeerWire::Init("bob", "P"));
    QByteArray frame;
    QVERIFY(!peer.WaitForFrame(frame, 200));
    // Shows that the silence is not due to a closed connection.
    QVERIFY(peer.IsConnected());
}

// An attempt that fails both ways leaves its messages queued: the user may
// still connect in before they expire, and then receives them.
void TestPeerAttempts::failedAttemptKeepsItsMessagesForALaterConnection()
{
    FakeClock clock;
    PeerTestBed bed;
    bed.Listen();
    bed.Messenger().GetUserInfo("bob");
    bed.Messenger().OnIndirectPeerConnectionFailure(100);
    QCOMPARE(bed.m_signals, QStringList{"ConnectionToUserFailed bob P"});
    QCOMPARE(Count("connect_to_peer_request"), size_t(0));
    QCOMPARE(Count("unsent_message"), size_t(1));
    // One second short of the 300 at which expiredMessageIsNeverSent loses its messages, so this
    // sweep has to keep the message.
    clock.AdvanceSecs(299);
    bed.Messenger().EveryHalfMinute();
    FakePeer peer;
    QVERIFY(peer.ConnectTo(bed.Messenger().ListeningPort()));
    peer.SendFrame(PeerWire::Init("bob", "P"));
    QByteArray frame;
    QVERIFY(peer.WaitForFrame(frame));
    QCOMPARE(frame, PeerWire().U32(PM_USER_INFO_REQUEST).Data());
    // Once sent, the message leaves the queue, so a further connection would not get it again.
    QCOMPARE(Count("unsent_message"), size_t(0));
}

QTEST_GUILESS_MAIN(TestPeerAttempts)
#include "tst_peerattempts.moc"

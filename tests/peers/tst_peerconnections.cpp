// Connections over real loopback sockets: the handshakes on both listening
// ports, file tokens, direct attempts and connect-backs, and disposal.
#include "peers/PeerCodes.h"
#include "tests/support/FakePeer.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"

#include <QtTest>

namespace {

constexpr quint32 kLoopback = 0x7F000001;

// Tells whether at least one item of the type exists, not which one or how many, so it suits tests
// that have a single connection of the kind they ask about.
bool HasItem(const char* i_type)
{
    return !d.GetType(i_type)->GetItems().empty();
}

// Waits until the condition holds, letting the event loop run.
bool WaitFor(const std::function<bool()>& i_done, int i_timeoutMs = 5000)
{
    // The condition is tried before the first pump, so one that already holds costs no waiting.
    // The limit counts requested pump time rather than a clock: 5000 means at most 500 pumps of 10
    // ms, which may take longer in real time.
    for (int waited = 0; waited < i_timeoutMs && !i_done(); waited += 10)
        PeerTestBed::Pump(10);
    // Asked once more after the loop, so a change made by the last pump still counts. A condition
    // can therefore run again after it has already been true, and one with side effects must bear
    // that.
    return i_done();
}

// A request relayed by the server, as its dispatcher makes one.
void RelayRequest(PeerMessenger& io_messenger, quint32 i_token, const QString& i_user, const QString& i_kind,
                  quint16 i_port, quint16 i_obfuscatedPort)
{
    // Token, kind and user are all linked before the address is set, so whatever the address sets
    // off finds a complete request. Callers check the results right after this returns, without
    // running the event loop.
    const Item request = d.GetType("peer_connection_request")->NewItem();
    request.Connect(d.GetType("peer_connection_request_id")->GetItem(Value(i_token)));
    request.Connect(d.GetType("peer_connection_type")->GetItem(Value(i_kind)));
    request.Connect(d.GetType("user")->GetItem(Value(i_user)));
    io_messenger.SetUserAddress(i_user, kLoopback, i_port, i_obfuscatedPort);
}

// Answers every share-list request with a megabyte more than a connection
// may leave unsent: replies to one connection go out one at a time, so only
// a single reply can pass the cap.
class OversizedShares : public SharedFilesSource {
public:
    // Ignores which user asks, so every request gets the same oversized answer.
    MemStream GetSharedFilesMessage(const QString&) override
    {
        MemStream reply;
        reply.Write(quint32(PM_SHARED_FILE_LIST));
        // The size goes through int, so the cap plus 1 MiB has to fit in one. The content is plain
        // filler and no readable share list, which is enough because the asker in the test does
        // not parse it.
        const QByteArray bytes(int(PeerMessenger::kMaxUnsentBytes) + (1 << 20), 'x');
        reply.WriteBuffer(bytes.constData(), quint64(bytes.size()));
        return reply;
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per row. Every test builds its own PeerTestBed, so
// signals, log lines and server lines are counted from zero.
class TestPeerConnections : public QObject {
    Q_OBJECT

private slots:
    void handshakes_data();
    void handshakes();
    void fileTokenWithFileBytesInOneWrite();
    void fileTokenComingLater();
    void errorThenCloseDisposesOnce();
    void directAttemptSendsInitAndFlushesQueue_data();
    void directAttemptSendsInitAndFlushesQueue();
    void connectBackSendsResponse_data();
    void connectBackSendsResponse();
    void connectBackFiringTwiceDialsOnce();
    void connectBackThatFailsTellsTheServer();
    void directAttemptRefusedLeavesTheIndirectWay();
    void aPeerThatAsksAndNeverReadsIsClosed();
};

// Adds each handshake twice, once per listening port: 11 cases give 22 rows. The two versions of a
// case differ in the port, the row name and the wording of the log line, while the outcome must be
// the same.
void TestPeerConnections::handshakes_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::addColumn<QByteArray>("handshake");
    QTest::addColumn<QString>("pending"); // kind of an own attempt to "bob" waiting for token 100
    // The init F rows use one more value, "waiting": the connection is kept with a read state, but
    // it is neither a peer_socket nor handed over until its token arrives.
    QTest::addColumn<QString>("role");    // "peer_socket", "handed over", or "closed"
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<QString>("line");
    for (bool scrambled : {false, true}) {
        const QString port = scrambled ? "scrambled" : "plain";
        // Brings its own trailing blank, so the expected lines join up properly with and without
        // it.
        const QString prefix = scrambled ? "obfuscated " : "";
        // Starts a row with the "scrambled" column already filled; each use must then stream the
        // other five columns in the order they were added.
        auto row = [&](const char* i_name) -> QTestData& { return QTest::newRow(qPrintable(port + " " + i_name)) << scrambled; };
        row("init P") << PeerWire::Init("bob", "P") << "" << "peer_socket" << ""
                      << "Accepted " + prefix + "messaging connection to user bob";
        row("init F") << PeerWire::Init("bob", "F") << "" << "waiting" << ""
                      << "Accepted " + prefix + "file connection to user bob";
        row("init D") << PeerWire::Init("bob", "D") << "" << "handed over" << "DNetConnectionRequested bob"
                      << "Accepted " + prefix + "DNet connection to user bob";
        // This handshake reads well, and the line even names the type and the user, yet an unknown
        // type still ends in a closed connection.
        row("init X") << PeerWire::Init("bob", "X") << "" << "closed" << ""
                      << "Peer " + prefix + "connection of type X opened from user bob";
        // A response is built from a token alone. The user and the kind in the expected line must
        // therefore come from the client's own attempt, which has token 100 as the first one in a
        // new bed.
        row("response P") << PeerWire::Response(100) << "P" << "peer_socket" << ""
                          << "Found req, accepted " + prefix + "indirect connection to user bob, connection type P";
        row("response F") << PeerWire::Response(100) << "F" << "handed over" << "FileConnectionAccepted bob"
                          << "Found req, accepted " + prefix + "indirect connection to user bob, connection type F";
        row("response D") << PeerWire::Response(100) << "D" << "handed over" << "DNetConnectionAccepted bob"
                          << "Found req, accepted " + prefix + "indirect connection to user bob, connection type D";
        // An attempt is pending here too, but under token 100, so the lookup of 101 must fail
        // rather than settle for whatever attempt there is.
        row("response, unknown token") << PeerWire::Response(101) << "P" << "closed" << ""
                                       << "Req sent on " + prefix + "indirect peer connection not found";
        row("response without token") << QByteArray(1, '\0') << "" << "closed" << ""
                                      << "Failed to read req from " + prefix + "indirect peer connection";
        // An empty message fails one step earlier than the row above: not even the direction byte
        // can be read, hence both indexes are 0 in the line.
        row("empty") << QByteArray() << "" << "closed" << ""
                     << "Failed to read direction from new " + prefix +
                            "peer connection. message parameters: read index=0, write index=0";
        // The expected line here is the general failure line that handshakes() counts for every
        // closed row, so it must still appear exactly once.
        row("init cut short") << PeerWire::Init("bob", "P").left(9) << "" << "closed" << ""
                              << "Failure initializing " + prefix + "peer connection, disposing of socket";
    }
}

void TestPeerConnections::handshakes()
{
    QFETCH(bool, scrambled);
    QFETCH(QByteArray, handshake);
    QFETCH(QString, pending);
    QFETCH(QString, role);
    QFETCH(QString, emitted);
    QFETCH(QString, line);
    PeerTestBed bed;
    bed.Listen();
    // The own attempt has to exist before the peer sends its response, or token 100 would not be
    // found.
    if (!pending.isEmpty())
        bed.Messenger().ConnectToUser("bob", pending);
    FakePeer peer(scrambled);
    QVERIFY(peer.ConnectTo(scrambled ? bed.Messenger().ObfuscatedListeningPort() : bed.Messenger().ListeningPort()));
    // Seeing the socket listed first gives the later check its meaning: the item was there and the
    // handshake took it away.
    QVERIFY(WaitFor([] { return HasItem("uninitialized_socket"); }));
    peer.SendFrame(handshake);
    QVERIFY(WaitFor([&] { return bed.m_log.Count(line) == 1; }));
    // The log line may come before its consequences. This extra time lets a close reach the peer,
    // and lets an unwanted second signal show up, before the state is compared.
    PeerTestBed::Pump(50);
    // Compares the whole list, so an additional signal fails the row just as a missing one does.
    QCOMPARE(bed.m_signals, emitted.isEmpty() ? QStringList() : QStringList{emitted});
    QVERIFY(!HasItem("uninitialized_socket"));
    QCOMPARE(HasItem("peer_socket"), role == "peer_socket");
    QCOMPARE(peer.IsConnected(), role != "closed");
    QCOMPARE(bed.m_log.Count("Failure initializing " + QString(scrambled ? "obfuscated " : "") +
                             "peer connection, disposing of socket"),
             role == "closed" ? 1 : 0);
    // Message connections and file connections waiting for their token keep a read state.
    QCOMPARE(bed.Messenger().SocketStateCount(), size_t(role == "waiting" || role == "peer_socket" ? 1 : 0));
    if (pending == "P" && role == "peer_socket") {
        // The attempt succeeded: its request is gone.
        QVERIFY(!HasItem("connect_to_peer_request"));
        // On the plain port the lookup must be empty (true != false), on the scrambled port it
        // must find the socket (false != true).
        QVERIFY(d.GetType("peer_socket")->GetItems().GetItems("is_obfuscated").empty() != scrambled);
    }
}

// The token is read raw on either port and the file bytes behind it stay for
// the receiver of the connection.
void TestPeerConnections::fileTokenWithFileBytesInOneWrite()
{
    for (bool scrambled : {false, true}) {
        PeerTestBed bed;
        bed.Listen();
        FakePeer peer(scrambled);
        QVERIFY(peer.ConnectTo(scrambled ? bed.Messenger().ObfuscatedListeningPort() : bed.Messenger().ListeningPort()));
        const QByteArray fileBytes = "\x08\x00\x00\x00\x00\x00\x00\x00file bytes";
        // The handshake alone is framed for the port; the token and the bytes behind it are
        // appended raw. One write makes it likely that they arrive together, so the reader has to
        // stop exactly after the token.
        peer.SendRaw(peer.FrameBytes(PeerWire::Init("bob", "F")) + PeerWire().U32(4711).Data() + fileBytes);
        QVERIFY(WaitFor([&] { return !bed.m_signals.isEmpty(); }));
        QCOMPARE(bed.m_signals, QStringList{"FileConnectionRequested bob 4711"});
        // Bytes that were already read along with the token come with the signal; the rest is
        // still in the socket. Both parts are needed, in this order.
        QByteArray received = bed.m_bytesAfterToken;
        // A borrowed pointer: the bed's list keeps owning the socket.
        QTcpSocket* handed = bed.m_handedOver.front().get();
        // Without a Qt parent, no parent object can delete the socket behind its new owner's back.
        QVERIFY(handed->parent() == nullptr);
        // The condition collects as it waits. If everything came with the token it holds at once,
        // and a repeated call merely appends what is new.
        QVERIFY(WaitFor([&] {
            received += handed->readAll();
            return received.size() >= fileBytes.size();
        }));
        QCOMPARE(received, fileBytes);
        QCOMPARE(bed.Messenger().SocketStateCount(), size_t(0));
    }
}

void TestPeerConnections::fileTokenComingLater()
{
    PeerTestBed bed;
    bed.Listen();
    FakePeer peer;
    QVERIFY(peer.ConnectTo(bed.Messenger().ListeningPort()));
    peer.SendFrame(PeerWire::Init("bob", "F"));
    // Waits until the handshake has been dealt with, so the token bytes below meet a connection
    // that is already waiting for them.
    QVERIFY(WaitFor([&] { return bed.Messenger().SocketStateCount() == 1 && !HasItem("uninitialized_socket"); }));
    // The four token bytes are split three and one. As the number is little-endian, the first
    // three already hold the 7, but the reader must not act before the fourth.
    peer.SendRaw(PeerWire().U32(7).Data().left(3));
    PeerTestBed::Pump(50);
    QVERIFY(bed.m_signals.isEmpty());
    peer.SendRaw(PeerWire().U32(7).Data().mid(3));
    QVERIFY(WaitFor([&] { return !bed.m_signals.isEmpty(); }));
    QCOMPARE(bed.m_signals, QStringList{"FileConnectionRequested bob 7"});
}

// Two events report the same departure, and the disposal must run for one of them and do nothing
// for the other.
void TestPeerConnections::errorThenCloseDisposesOnce()
{
    PeerTestBed bed;
    bed.Listen();
    FakePeer peer;
    QVERIFY(peer.ConnectTo(bed.Messenger().ListeningPort()));
    peer.SendFrame(PeerWire::Init("bob", "P"));
    QVERIFY(WaitFor([] { return HasItem("peer_socket"); }));
    // A peer that goes away reports an error (remote closed) and a close.
    peer.Close();
    QVERIFY(WaitFor([] { return !HasItem("peer_socket"); }));
    // Leaves time for a second disposal to happen after the item is gone; without it the count
    // below could be taken too early.
    PeerTestBed::Pump(100);
    QCOMPARE(bed.m_log.Count("Disposing of socket"), 1);
    QCOMPARE(bed.m_log.Count("Identified as peer socket"), 1);
    // The clock item belongs to the connection and has to go with it.
    QVERIFY(!HasItem("last_activity_time"));
}

void TestPeerConnections::directAttemptSendsInitAndFlushesQueue_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("plain port") << false;
    QTest::newRow("scrambled port") << true;
}

void TestPeerConnections::directAttemptSendsInitAndFlushesQueue()
{
    QFETCH(bool, scrambled);
    PeerTestBed bed;
    FakePeer peer(scrambled);
    const quint16 port = peer.Listen();
    // Two messages while there is no address: both wait, one attempt for both.
    bed.Messenger().GetUserInfo("bob");
    bed.Messenger().QueueUpload("bob", "a.mp3", 5);
    // Each line appears once although two messages wait: the second message joined the first one's
    // attempt instead of taking a token of its own.
    QCOMPARE(bed.Link().m_lines, (QStringList{"18 100 bob P", "3 bob"}));
    QCOMPARE(d.GetType("unsent_message")->ItemCount(), size_t(2));
    // For the scrambled row the plain port is given as 1, where the peer does not listen, so
    // reaching the peer proves that the other port was dialled. The plain row gives 0 for the
    // scrambled port.
    bed.Messenger().SetUserAddress("bob", kLoopback, scrambled ? 1 : port, scrambled ? port : 0);
    QVERIFY(peer.WaitAccepted());
    QByteArray frame;
    QVERIFY(peer.WaitForFrame(frame));
    // The handshake must be first on the wire, followed by the waiting messages in the order in
    // which they were queued.
    QCOMPARE(frame, PeerWire::Init("me", "P"));
    QVERIFY(peer.WaitForFrame(frame));
    QCOMPARE(frame, PeerWire().U32(PM_USER_INFO_REQUEST).Data());
    QVERIFY(peer.WaitForFrame(frame));
    QCOMPARE(frame, PeerWire().U32(PM_QUEUE_DOWNLOAD).Str("a.mp3").I64(5).Data());
    QCOMPARE(d.GetType("unsent_message")->ItemCount(), size_t(0));
    QVERIFY(!HasItem("connect_to_peer_request"));
    QCOMPARE(bed.m_log.Count("Sending 2 pending peer messages to user bob"), 1);
    QCOMPARE(bed.m_log.Count(QString("Direct %1connection of type P to user bob successful")
                                 .arg(scrambled ? "obfuscated " : "")),
             1);
    // What the peer sends now is read on the same connection.
    peer.SendFrame(PeerWire().U32(PM_UPLOAD_FAILED).Bytes("a.mp3"));
    QVERIFY(WaitFor([&] { return !bed.m_signals.isEmpty(); }));
    QCOMPARE(bed.m_signals, QStringList{"UploadFailed bob a.mp3"});
}

// P runs on both ports, F on the plain one and D on the scrambled one, so each kind and each port
// is covered without all six combinations.
void TestPeerConnections::connectBackSendsResponse_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::addColumn<QString>("kind");
    QTest::newRow("P plain") << false << "P";
    QTest::newRow("P scrambled") << true << "P";
    QTest::newRow("F plain") << false << "F";
    QTest::newRow("D scrambled") << true << "D";
}

void TestPeerConnections::connectBackSendsResponse()
{
    QFETCH(bool, scrambled);
    QFETCH(QString, kind);
    PeerTestBed bed;
    FakePeer peer(scrambled);
    const quint16 port = peer.Listen();
    RelayRequest(bed.Messenger(), 555, "bob", kind, scrambled ? 1 : port, scrambled ? port : 0);
    // Checked without running the event loop: the request has to be taken up within the
    // SetUserAddress call itself.
    QCOMPARE(bed.m_log.Count(QString("Indirect %1peer connection requested from user bob").arg(scrambled ? "obfuscated " : "")), 1);
    QVERIFY(peer.WaitAccepted());
    QByteArray frame;
    QVERIFY(peer.WaitForFrame(frame));
    // The peer recognises the connection by the token, so the answer must carry the 555 of the
    // relayed request.
    QCOMPARE(frame, PeerWire::Response(555));
    QVERIFY(WaitFor([] { return !HasItem("peer_connection_request"); }));
    // The connection lives on under another role, or is handed over, so it must no longer count as
    // one that is being dialled.
    QVERIFY(!HasItem("peer_connection_request_socket"));
    if (kind == "P") {
        QVERIFY(HasItem("peer_socket"));
    } else if (kind == "F") {
        // The peer asked for it and sends the token, raw, next.
        peer.SendRaw(PeerWire().U32(31337));
        QVERIFY(WaitFor([&] { return !bed.m_signals.isEmpty(); }));
        QCOMPARE(bed.m_signals, QStringList{"FileConnectionRequested bob 31337"});
    } else {
        // No waiting here: the signal must already have been sent by the time the request item is
        // gone.
        QCOMPARE(bed.m_signals, QStringList{"DNetConnectionRequested bob"});
    }
    // A connect-back that succeeds is not reported to the server; compare the line expected in
    // connectBackThatFailsTellsTheServer.
    QVERIFY(bed.Link().m_lines.isEmpty());
}

void TestPeerConnections::connectBackFiringTwiceDialsOnce()
{
    PeerTestBed bed;
    FakePeer peer;
    const quint16 port = peer.Listen();
    RelayRequest(bed.Messenger(), 555, "bob", "P", port, 0);
    // The same address once more gives the connect-back a second cause to start while the first
    // dial is still under way, as no event has been processed in between.
    bed.Messenger().SetUserAddress("bob", kLoopback, port, 0);
    QCOMPARE(d.GetType("peer_connection_request_socket")->ItemCount(), size_t(1));
    QCOMPARE(bed.m_log.Count("Indirect peer connection requested from user bob"), 1);
}

void TestPeerConnections::connectBackThatFailsTellsTheServer()
{
    PeerTestBed bed;
    quint16 deadPort = 0;
    {
        // The system picks a free port, and the end of this block closes the listener again. A
        // connection to that port is then refused, so the number has to be read before the block
        // ends.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        deadPort = probe.serverPort();
    }
    RelayRequest(bed.Messenger(), 555, "bob", "P", deadPort, 0);
    QVERIFY(WaitFor([&] { return !bed.Link().m_lines.isEmpty(); }));
    PeerTestBed::Pump(50);
    // One line with the token and the user, even after the extra pump: a failed dial may be
    // reported once only.
    QCOMPARE(bed.Link().m_lines, QStringList{"1001 555 bob"});
    QVERIFY(!HasItem("peer_connection_request"));
    QVERIFY(!HasItem("peer_connection_request_socket"));
}

void TestPeerConnections::directAttemptRefusedLeavesTheIndirectWay()
{
    PeerTestBed bed;
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        deadPort = probe.serverPort();
    }
    // With the address known beforehand, ConnectToUser can start the direct attempt at once.
    bed.Messenger().SetUserAddress("bob", kLoopback, deadPort, 0);
    bed.Messenger().ConnectToUser("bob", "P");
    QVERIFY(WaitFor([&] { return bed.m_log.Count("Direct connection of type P to user bob failed") == 1; }));
    // A failed direct attempt is not yet a failure for the caller, since the peer may still
    // connect from its side. The signal has to wait for the notice about token 100 below.
    QVERIFY(bed.m_signals.isEmpty());
    QCOMPARE(bed.m_log.Count("Indirect request found. Not removing request."), 1);
    bed.Messenger().OnIndirectPeerConnectionFailure(100);
    QCOMPARE(bed.m_signals, QStringList{"ConnectionToUserFailed bob P"});
    QVERIFY(!HasItem("connect_to_peer_request"));
    // A second notice for the same token is no longer this client's.
    bed.Messenger().OnIndirectPeerConnectionFailure(100);
    QCOMPARE(bed.m_signals.size(), 1);
}

// A peer that asks for share lists and never reads the answers: once the
// bytes it leaves unread pass the cap, its connection goes, with a log line.
void TestPeerConnections::aPeerThatAsksAndNeverReadsIsClosed()
{
    PeerTestBed bed;
    bed.Listen();
    OversizedShares shares;
    bed.Messenger().SetSharedFilesSource(&shares);
    QTcpSocket asker;
    // Qt stops reading from the system once its own buffer holds 4096 bytes. Without this limit
    // the event loop would go on taking in the replies and the sender's unsent bytes would not
    // pile up.
    asker.setReadBufferSize(4096);
    asker.connectToHost(QHostAddress::LocalHost, bed.Messenger().ListeningPort());
    QVERIFY(asker.waitForConnected(5000));
    asker.write(PeerWire::Frame(PeerWire::Init("asker", "P")));
    QVERIFY(WaitFor([] { return HasItem("peer_socket"); }));
    for (int request = 0; request < 64; ++request)
        asker.write(PeerWire::Frame(PeerWire().U32(PM_GET_SHARED_FILE_LIST)));
    const auto closedLine = [&bed] {
        for (const QString& text : bed.m_log.m_texts) {
            // The third word is the number: "Peer leaves 70000000 bytes unread, closing the
            // connection" gives 70000000. It must exceed the cap, so a connection closed too early
            // fails the test.
            if (text.startsWith("Peer leaves ") && text.endsWith(" bytes unread, closing the connection"))
                return text.section(' ', 2, 2).toLongLong() > PeerMessenger::kMaxUnsentBytes;
        }
        return false;
    };
    QVERIFY(WaitFor(closedLine));
    QVERIFY(!HasItem("peer_socket"));
    QCOMPARE(bed.Messenger().SocketStateCount(), std::size_t(0));
}

// Runs the tests under a QCoreApplication, so sockets have an event loop but no display is needed.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPeerConnections)
#include "tst_peerconnections.moc"

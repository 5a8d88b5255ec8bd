// Frames on the wire: scrambling, the length limits, frames split and joined,
// and the activity clock of a connection receiving a long frame.
#include "peers/PeerCodes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePeer.h"
#include "tests/support/FakeRandomSource.h"
#include "tests/support/PeerTestBed.h"

#include <QPointer>
#include <QtTest>

namespace {

// Byte n is 0x11 + n, so a body of 8 reads 11 12 13 14 15 16 17 18 in hex. At the short lengths
// used here no two bytes are equal, so a byte that is lost, moved or combined with the wrong key
// byte shows in the golden frames.
QByteArray Body(int i_length)
{
    QByteArray body;
    for (int n = 0; n < i_length; ++n)
        body.append(char(0x11 + n));
    return body;
}

MemStream ToStream(const QByteArray& i_bytes)
{
    MemStream stream;
    stream.WriteBuffer(i_bytes.constData(), quint64(i_bytes.size()));
    return stream;
}

// A queue-upload message carrying the text, whose signal shows what arrived.
QByteArray QueueUpload(const QString& i_text)
{
    // The result is the body alone: 4 bytes of code, 4 bytes of text length, then the text. The
    // frame head is put in front of it by SendMessage or by PeerWire.
    return PeerWire().U32(PM_QUEUE_UPLOAD).Str(i_text);
}

} // namespace

class TestPeerFraming : public QObject {
    Q_OBJECT

private slots:
    // Qt Test first calls the slot with the same name plus _data, then runs the test once for each
    // row added there, so the two names must stay in step.
    void scrambledFrameGolden_data();
    void scrambledFrameGolden();
    void ownFramesReadBack_data();
    void ownFramesReadBack();
    void frameLengthLimit_data();
    void frameLengthLimit();
    void handshakeFrameHasItsOwnCap();
    void nothingConsumedBeforeAWholeHead_data();
    void nothingConsumedBeforeAWholeHead();
    void framesJoinedAndSplit();
    void longFrameSetsTheClock_data();
    void longFrameSetsTheClock();
};

void TestPeerFraming::scrambledFrameGolden_data()
{
    QTest::addColumn<QList<quint32>>("draws");
    QTest::addColumn<bool>("scramble");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");
    // With a key of 0 the XOR changes nothing, so these rows show the bare layout: 4 key bytes, 4
    // length bytes, then the body.
    const QList<quint32> zero{0, 0, 0, 0};
    // Each draw gives one key byte, most significant first, taken modulo 256.
    const QList<quint32> high{0x180, 0x200, 0x300, 0x401};
    QTest::newRow("key 0, empty") << zero << true << 0 << QByteArray::fromHex("0000000000000000");
    QTest::newRow("key 0, 1 byte") << zero << true << 1 << QByteArray::fromHex("000000000100000011");
    QTest::newRow("key 0, 5 bytes") << zero << true << 5 << QByteArray::fromHex("00000000050000001112131415");
    QTest::newRow("key 0, 8 bytes") << zero << true << 8
                                    << QByteArray::fromHex("00000000080000001112131415161718");
    // The key is sent lowest byte first. The length is XORed with the key rotated left by one bit:
    // 0x80000001 becomes 3, since the top bit comes back in at the bottom, and length 0 goes out
    // as 03000000. A plain shift would give 2 instead.
    QTest::newRow("key 80000001, empty") << high << true << 0 << QByteArray::fromHex("0100008003000000");
    // The length is 1 ^ 3 = 2. For the first group of body bytes the key is rotated once more,
    // from 3 to 6, and 0x11 ^ 6 = 0x17.
    QTest::newRow("key 80000001, 1 byte") << high << true << 1 << QByteArray::fromHex("010000800200000017");
    // The fifth byte starts a second group of four and so needs another rotation, from 6 to 0x0c:
    // 0x15 ^ 0x0c = 0x19. The length is 5 ^ 3 = 6.
    QTest::newRow("key 80000001, 5 bytes") << high << true << 5
                                           << QByteArray::fromHex("01000080060000001712131419");
    QTest::newRow("key 80000001, 8 bytes") << high << true << 8
                                           << QByteArray::fromHex("010000800b0000001712131419161718");
    // A plain frame has no key, only the 4 length bytes before the body, so the draws leave no
    // trace in it.
    QTest::newRow("plain, 5 bytes") << high << false << 5 << QByteArray::fromHex("050000001112131415");
}

void TestPeerFraming::scrambledFrameGolden()
{
    QFETCH(QList<quint32>, draws);
    QFETCH(bool, scramble);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    PeerTestBed bed;
    FakePeer peer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.Listen());
    QVERIFY(peer.WaitAccepted());
    // The source is not handed to anyone, yet the expected key comes from its draws, so it has to
    // be alive when SendMessage runs.
    FakeRandomSource random(draws);
    MemStream body = ToStream(Body(length));
    QVERIFY(bed.Messenger().SendMessage(&socket, body, scramble));
    QByteArray received;
    QVERIFY(peer.WaitForRaw(received, expected.size()));
    QCOMPARE(received.toHex(), expected.toHex());
    // The scrambled frame is 8 bytes longer than the body, but the caller's stream must keep its
    // own length.
    QCOMPARE(body.GetBufferLength(), length);
}

void TestPeerFraming::ownFramesReadBack_data()
{
    QTest::addColumn<bool>("scramble");
    QTest::newRow("plain") << false;
    QTest::newRow("scrambled") << true;
}

// What the sender frames, the reader cuts out again, for every alignment of
// the last group of four bytes.
void TestPeerFraming::ownFramesReadBack()
{
    QFETCH(bool, scramble);
    PeerTestBed bed;
    FakePeer peer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.Listen());
    QVERIFY(peer.WaitAccepted());
    QStringList texts;
    QByteArray wire;
    // The bodies are 8 to 16 bytes long, so each remainder modulo 4 occurs at least twice. For
    // length 0 the expected signal text ends in a space.
    for (int length = 0; length < 9; ++length) {
        const QString text = QString("abcdefgh").left(length);
        texts << "QueueUploadRequested alice " + text;
        MemStream body = ToStream(QueueUpload(text));
        QVERIFY(bed.Messenger().SendMessage(&socket, body, scramble));
    }
    // Nine frames of a code, a length and 0 to 8 text bytes.
    QVERIFY(peer.WaitForRaw(wire, 9 * ((scramble ? 8 : 4) + 8) + 36));
    // The reader is a second socket that is never connected: it only identifies the connection,
    // while the captured bytes come from the source. The 36 in the size above is 0 + 1 + ... + 8,
    // which makes 144 bytes plain and 180 scrambled.
    QTcpSocket* reader = new QTcpSocket;
    bed.AddPeerSocket(reader, "alice", scramble);
    BytesSource source(wire);
    bed.Messenger().ReadFrames(reader, source);
    QCOMPARE(bed.m_signals, texts);
    delete reader;
}

void TestPeerFraming::frameLengthLimit_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("kept");
    // 0xA00000 is 10485760 bytes, or 10 MiB. The limit itself is still allowed and one byte more
    // is not.
    QTest::newRow("0xA00000 accepted") << quint32(0xA00000) << true;
    QTest::newRow("0xA00001 refused") << quint32(0xA00001) << false;
}

void TestPeerFraming::frameLengthLimit()
{
    QFETCH(quint32, length);
    QFETCH(bool, kept);
    PeerTestBed bed;
    // The QPointer turns null once the socket is destroyed, which lets the end of the test check
    // that without touching freed memory.
    QPointer<QTcpSocket> socket = new QTcpSocket;
    bed.AddPeerSocket(socket, "alice");
    QByteArray body(int(length), '\0');
    body[0] = char(99); // a code that is not read
    BytesSource source(PeerWire::Frame(body));
    bed.Messenger().ReadFrames(socket, source);
    // Connections are found by the value of the socket pointer, so a missing item means the
    // messenger has dropped this one.
    QCOMPARE(d.GetType("peer_socket")->HasItem(Value(socket.data())).IsNotNull(), kept);
    // A refused frame is closed before any body byte is read.
    QCOMPARE(source.Position(), kept ? qint64(4 + length) : qint64(4));
    QCOMPARE(bed.m_log.Count("Received 99 (unknown) message from user alice"), kept ? 1 : 0);
    if (kept)
        delete socket;
    // A kept socket was deleted just above. A refused one is left to the messenger, and the event
    // loop must turn once before it has to be gone.
    PeerTestBed::Pump(0);
    QVERIFY(socket.isNull());
}

void TestPeerFraming::handshakeFrameHasItsOwnCap()
{
    PeerTestBed bed;
    QPointer<QTcpSocket> socket = new QTcpSocket;
    bed.AddUninitializedSocket(socket);
    // The body is one byte over the cap of a socket that has not yet said who it is. Its content
    // does not matter, since reading stops after the 4 bytes of the length.
    BytesSource source(PeerWire::Frame(QByteArray(int(PeerMessenger::kMaxHandshakeLength) + 1, 'x')));
    bed.Messenger().ReadFrames(socket, source);
    QCOMPARE(source.Position(), qint64(4));
    QCOMPARE(bed.m_log.Count("Identified as uninitialized socket"), 1);
    // Refusing the frame must also drop what the messenger remembers about the socket, or the
    // entry would outlive it.
    QCOMPARE(bed.Messenger().SocketStateCount(), size_t(0));
    PeerTestBed::Pump(0);
    QVERIFY(socket.isNull());
}

void TestPeerFraming::nothingConsumedBeforeAWholeHead_data()
{
    QTest::addColumn<bool>("scramble");
    QTest::newRow("plain needs 4") << false;
    QTest::newRow("scrambled needs 8") << true;
}

void TestPeerFraming::nothingConsumedBeforeAWholeHead()
{
    QFETCH(bool, scramble);
    PeerTestBed bed;
    QTcpSocket* socket = new QTcpSocket;
    bed.AddPeerSocket(socket, "alice", scramble);
    const QByteArray body = QueueUpload("x");
    const QByteArray frame = scramble ? PeerWire::ScrambledFrame(body, 0x01020304) : PeerWire::Frame(body);
    const int head = scramble ? 8 : 4;
    BytesSource source(frame);
    // One byte short of the head, so 3 bytes plain or 7 scrambled. The position must stay at 0,
    // because the second call starts over from the same source and needs the whole head.
    source.Limit(head - 1);
    bed.Messenger().ReadFrames(socket, source);
    QCOMPARE(source.Position(), qint64(0));
    source.Limit(frame.size());
    bed.Messenger().ReadFrames(socket, source);
    QCOMPARE(bed.m_signals, QStringList{"QueueUploadRequested alice x"});
    delete socket;
}

// Two frames that arrive together are handled in order in one call; a frame
// that comes byte by byte is handled once, when its last byte is there.
void TestPeerFraming::framesJoinedAndSplit()
{
    PeerTestBed bed;
    QTcpSocket* socket = new QTcpSocket;
    bed.AddPeerSocket(socket, "alice");
    const QByteArray wire = PeerWire::Frame(QueueUpload("one")) + PeerWire::Frame(QueueUpload("two")) +
                            PeerWire::Frame(QueueUpload("three"));
    // This is the offset where the third frame starts. The frames take 15, 15 and 17 bytes, so it
    // is 30 of 47, and the loop below makes 17 calls, of which only the last may add a signal.
    const int third = wire.size() - PeerWire::Frame(QueueUpload("three")).size();
    BytesSource source(wire);
    source.Limit(third);
    bed.Messenger().ReadFrames(socket, source);
    QCOMPARE(bed.m_signals, (QStringList{"QueueUploadRequested alice one", "QueueUploadRequested alice two"}));
    for (int end = third + 1; end <= wire.size(); ++end) {
        source.Limit(end);
        bed.Messenger().ReadFrames(socket, source);
        QCOMPARE(bed.m_signals.size(), end == wire.size() ? 3 : 2);
    }
    QCOMPARE(bed.m_signals.last(), QString("QueueUploadRequested alice three"));
    delete socket;
}

void TestPeerFraming::longFrameSetsTheClock_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("reads");
    QTest::addColumn<int>("settings");
    // The reads add up to length - 1. The body count reaches 110000, past 102400, then 220000,
    // past 204800, then 249999, which passes no further multiple: two settings.
    QTest::newRow("250000 in reads of 110000") << 250000 << QList<int>{110000, 110000, 29999} << 2;
    // A single read that jumps over both 102400 and 204800 sets the clock once, not twice.
    QTest::newRow("250000 in one read") << 250000 << QList<int>{249999} << 1;
    QTest::newRow("100000") << 100000 << QList<int>{99999} << 0;
}

// The clock is set each time a read carries the received body bytes past a
// multiple of 102400 (the last byte, which completes the message, is held back).
void TestPeerFraming::longFrameSetsTheClock()
{
    QFETCH(int, length);
    QFETCH(QList<int>, reads);
    QFETCH(int, settings);
    // Declared before the bed, so that it is already there when the connection is added and
    // outlives the bed.
    FakeClock clock;
    PeerTestBed bed;
    QTcpSocket* socket = new QTcpSocket;
    const Item connection = bed.AddPeerSocket(socket, "alice");
    QDateTime* activity = connection["last_activity_time"].AsPtr<QDateTime>();
    QByteArray body(length, '\0');
    body[0] = char(99);
    BytesSource source(PeerWire::Frame(body));
    // The 4 bytes of the length are allowed for up front, so the reads count body bytes only.
    int offset = 4;
    int counted = 0;
    for (int read : reads) {
        // Time moves before each read, so the stored time can equal the current one only if this
        // very read set it.
        clock.AdvanceSecs(10);
        offset += read;
        source.Limit(offset);
        bed.Messenger().ReadFrames(socket, source);
        counted += *activity == clock.CurrentDateTime() ? 1 : 0;
    }
    QCOMPARE(counted, settings);
    delete socket;
}

QTEST_GUILESS_MAIN(TestPeerFraming)
#include "tst_peerframing.moc"

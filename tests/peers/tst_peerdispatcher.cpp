// The reading of every peer message: happy paths, missing required fields,
// optional tails, inflation and its limits.
#include "peers/PeerCodes.h"
#include "store/Zlib.h"
#include "tests/support/FakePeer.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// One file entry as shares and search results embed it. Name and size vary while the extension and
// the numbers behind it stay the same, so the expected texts tell files apart by name or count.
QByteArray File(const QByteArray& i_name, qint64 i_size)
{
    return PeerWire().U8(1).Bytes(i_name).I64(i_size).Bytes("mp3").U32(1).U32(0).U32(320);
}

// A share map of one folder holding the given files.
QByteArray Folder(const QByteArray& i_name, const QList<QByteArray>& i_files)
{
    // The count is taken from the list and so agrees with the entries. Rows that need a wrong
    // count, such as "9 results cut", write it by hand.
    PeerWire wire;
    wire.Bytes(i_name).U32(quint32(i_files.size()));
    for (const QByteArray& file : i_files)
        wire.Raw(file);
    return wire;
}

// Folders with their count in front. A map without folders is just the number 0, which is how the
// "37 empty map" row writes it.
QByteArray Map(const QList<QByteArray>& i_folders)
{
    PeerWire wire;
    wire.U32(quint32(i_folders.size()));
    for (const QByteArray& folder : i_folders)
        wire.Raw(folder);
    return wire;
}

// Code and fields without a frame length: HandleMessage takes the message in this form, and
// FakePeer::SendFrame does the framing where a connection is used.
QByteArray Message(PeerMessageCode i_code, const QByteArray& i_fields = QByteArray())
{
    return PeerWire().U32(i_code).Raw(i_fields);
}

// The code stays outside the compressed part, so it can be read before anything is inflated.
QByteArray Packed(PeerMessageCode i_code, const QByteArray& i_content)
{
    return PeerWire().U32(i_code).Zlib(i_content);
}

// A message of that code whose payload inflates to i_size zero bytes, made
// without holding the inflated bytes.
QByteArray Bomb(PeerMessageCode i_code, qint64 i_size)
{
    // Zeroed fields give zlib null allocators, for which it uses its own.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    // The same 1 MiB of zeros is fed again and again, so the size is rounded up to whole MiB; 300
    // MiB takes 300 rounds. The size must be above zero, or no stream is produced.
    for (qint64 done = 0; done < i_size; done += zeros.size()) {
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(zeros.size());
        // The last round has to finish the stream, or it would lack its end. For 300 MiB that is
        // the round starting at 299 MiB.
        const int flush = done + zeros.size() >= i_size ? Z_FINISH : Z_NO_FLUSH;
        // A full output chunk means that deflate may have more to give, so it is called again with
        // the same input until some room is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            // Takes the filled part of the chunk, which is its size less the room deflate left.
            out.append(chunk.constData(), chunk.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return PeerWire().U32(i_code).Raw(out);
}

// Takes the second number of statm, the resident pages, times a page size of 4096 bytes. The
// result can fall again when memory is given back, unlike PeakResidentBytes. If the file can't be
// opened the result is 0.
qint64 ResidentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

// Linux reports this value in KiB. It is the highest level since the process started and does not
// go down, so a test sees a change only when it goes beyond everything before it.
qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

class TestPeerDispatcher : public QObject {
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void unknownAndUnnamedCodesAreLoggedAndKept_data();
    void unknownAndUnnamedCodesAreLoggedAndKept();
    void searchResultsOfUnsharedUserAreDroppedUnread();
    void shareListRequestIsAnswered();
    void everyMessageSetsTheClock();
    void inflationOverTheCapClosesWithoutKeepingMemory_data();
    void inflationOverTheCapClosesWithoutKeepingMemory();

private:
    bool Handle(PeerTestBed& io_bed, const QByteArray& i_message);
    bool HandleOnConnection(PeerTestBed& io_bed, const QByteArray& i_message);
};

// Feeds one message straight to the dispatcher on a socket that is registered as alice's but not
// connected. The result is HandleMessage's own: true means that the connection may stay.
bool TestPeerDispatcher::Handle(PeerTestBed& io_bed, const QByteArray& i_message)
{
    QTcpSocket socket;
    io_bed.AddPeerSocket(&socket, "alice");
    MemStream message;
    message.WriteBuffer(i_message.constData(), quint64(i_message.size()));
    const bool kept = io_bed.Messenger().HandleMessage(&socket, message);
    // The socket is a local variable, so what the messenger holds about it has to be dropped
    // before it goes out of scope.
    io_bed.Messenger().ClearSocketData(&socket);
    return kept;
}

// A share list is read apart from the GUI thread, so its outcome is seen on
// a real connection: the message, then a marker message behind it that is
// handled only after the list (kept), or the connection closed (not kept).
bool TestPeerDispatcher::HandleOnConnection(PeerTestBed& io_bed, const QByteArray& i_message)
{
    io_bed.Listen();
    FakePeer peer;
    if (!peer.ConnectTo(io_bed.Messenger().ListeningPort()))
        return false;
    const QString marker = "UserInfoRequested alice";
    // All three frames are sent without waiting for an effect, so the marker is already on its way
    // while the list is being read, which is what puts the order to the test.
    peer.SendFrame(PeerWire::Init("alice", "P"));
    peer.SendFrame(i_message);
    peer.SendFrame(PeerWire().U32(PM_USER_INFO_REQUEST));
    // Either outcome ends the wait: the marker was handled, or the connection was closed. The long
    // limit leaves room for inflating large payloads.
    const bool settled = QTest::qWaitFor([&] { return io_bed.m_signals.contains(marker) || !peer.IsConnected(); }, 60000);
    // False stands for a connection that was not kept, and also for one that could not be made or
    // did not settle in time.
    if (!settled || !io_bed.m_signals.contains(marker))
        return false;
    // Nothing overtook the list.
    const bool last = io_bed.m_signals.last() == marker;
    // With the marker gone, the list of signals holds just what the message itself caused, so
    // callers can compare it as they do after Handle(). The order has to be checked before this
    // step.
    io_bed.m_signals.removeAll(marker);
    return last;
}

// The number in a row name is the message code. A null "emitted" means that no signal may come,
// and "kept" tells whether the connection survives the message.
void TestPeerDispatcher::messages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<bool>("kept");
    const QByteArray song = File("song.mp3", 1000);
    const QByteArray tune = File("tune.mp3", 2000);
    const QByteArray share = Map({Folder("music", {song, tune})});
    // Search results are a count followed by file entries, without folders around them.
    const QByteArray results = PeerWire().U32(1).Raw(song);

    // The length is given because the bytes contain zeros, at which a plain literal would end.
    // Three bytes are one short of a code.
    QTest::newRow("too short for a code") << QByteArray("\x04\x00\x00", 3) << QString() << false;
    QTest::newRow("empty") << QByteArray() << QString() << false;

    QTest::newRow("5 whole") << Packed(PM_SHARED_FILE_LIST, share + PeerWire().U32(1).U32(0).Bytes("bitrate").Data() +
                                                                Map({Folder("hidden", {song})}))
                             << "UserShare alice {music:2} {hidden:1} 1" << true;
    // The first map is required and everything behind it optional: ending right after it gives an
    // empty second map and a 0, and the connection stays.
    QTest::newRow("5 tail cut") << Packed(PM_SHARED_FILE_LIST, share) << "UserShare alice {music:2} {} 0" << true;
    // Three bytes less leave one byte of the last file's closing number, so the required map
    // itself is incomplete and the message is refused.
    QTest::newRow("5 share cut") << Packed(PM_SHARED_FILE_LIST, share.left(share.size() - 3)) << QString() << false;
    QTest::newRow("5 corrupt zlib") << Message(PM_SHARED_FILE_LIST, "not a zlib stream") << QString() << false;

    const QByteArray searchHead = PeerWire().Str("alice").U32(77).Raw(results);
    QTest::newRow("9 whole")
        << Packed(PM_FILE_SEARCH_RESULT,
                  searchHead + PeerWire().U8(1).U32(5000).U32(3).U32(0).U32(1).Raw(tune).Data())
        << "ReceivedSearchResults alice 77 [song.mp3] [tune.mp3] 1 5000 3" << true;
    // The message may stop after the first result list; the second list is then empty and the
    // three numbers are reported as 0.
    QTest::newRow("9 ends after the public results")
        << Packed(PM_FILE_SEARCH_RESULT, searchHead) << "ReceivedSearchResults alice 77 [song.mp3] [] 0 0 0" << true;
    // The name inside the payload must equal the connection's user exactly: "Alice" on the
    // connection of "alice" closes it.
    QTest::newRow("9 user differs in case")
        << Packed(PM_FILE_SEARCH_RESULT, PeerWire().Str("Alice").U32(77).Raw(results)) << QString() << false;
    // The count announces two entries but one follows, and the one that could be read is not
    // reported.
    QTest::newRow("9 results cut")
        << Packed(PM_FILE_SEARCH_RESULT, PeerWire().Str("alice").U32(77).U32(2).Raw(song)) << QString() << false;

    QTest::newRow("15") << Message(PM_USER_INFO_REQUEST) << "UserInfoRequested alice" << true;

    // The picture follows its flag with a length in front, and the expected text shows its bytes
    // in hex.
    QTest::newRow("16 with picture")
        << Message(PM_USER_INFO_REPLY, PeerWire().Str("hello").U8(1).Bytes("\x01\x02\x03").U32(2).U32(4).U8(1))
        << "UserInfoReceived alice hello 1 010203 2 4 1" << true;
    // With flag 0 the picture field is left out entirely, so the numbers follow directly. The two
    // blanks in the expected text enclose the empty picture.
    QTest::newRow("16 without picture")
        << Message(PM_USER_INFO_REPLY, PeerWire().Str("hello").U8(0).U32(2).U32(4).U8(0))
        << "UserInfoReceived alice hello 0  2 4 0" << true;
    // The claimed length is 1 MiB while a few bytes are left. The reader has to fail on it instead
    // of taking the fields behind as picture data.
    QTest::newRow("16 picture longer than the message")
        << Message(PM_USER_INFO_REPLY, PeerWire().Str("hello").U8(1).U32(0x100000).Raw("\x01\x02").U32(2).U32(4).U8(1))
        << QString() << false;
    QTest::newRow("16 free slot missing")
        << Message(PM_USER_INFO_REPLY, PeerWire().Str("hello").U8(0).U32(2).U32(4)) << QString() << false;

    QTest::newRow("36") << Message(PM_GET_SHARED_FILES_IN_FOLDER, PeerWire().U32(9).Str("music"))
                        << "SharedFilesInFolderRequested alice 9 music" << true;
    QTest::newRow("36 folder missing") << Message(PM_GET_SHARED_FILES_IN_FOLDER, PeerWire().U32(9)) << QString()
                                       << false;

    // Of several folders one is reported, the first by byte value: "B" (0x42) comes before "b"
    // (0x62), although "b" is first in the message and is the name in its head. The 2 is the
    // number of files in "B".
    QTest::newRow("37 two folders, bytewise first")
        << Packed(PM_SHARED_FILES_IN_FOLDER,
                  PeerWire().U32(3).Bytes("b").Raw(Map({Folder("b", {song}), Folder("B", {song, tune})})))
        << "FilesInFolder alice B 2" << true;
    QTest::newRow("37 empty map") << Packed(PM_SHARED_FILES_IN_FOLDER, PeerWire().U32(3).Bytes("b").U32(0))
                                  << QString() << true;
    // A corrupt folder listing is ignored and the connection stays, whereas a corrupt share list
    // (5) closes it.
    QTest::newRow("37 corrupt zlib") << Message(PM_SHARED_FILES_IN_FOLDER, "junk") << QString() << true;

    QTest::newRow("40 upload with size") << Message(PM_TRANSFER_REQUEST, PeerWire().U32(1).U32(12).Bytes("a.mp3").I64(99))
                                         << "FileTransferRequested alice 1 12 a.mp3 99" << true;
    // The size is optional for direction 0 and reported as 0 when absent. For direction 1, two
    // rows down, its absence closes the connection.
    QTest::newRow("40 direction 0 without size") << Message(PM_TRANSFER_REQUEST, PeerWire().U32(0).U32(12).Bytes("a.mp3"))
                                                 << "FileTransferRequested alice 0 12 a.mp3 0" << true;
    QTest::newRow("40 direction 1 without size") << Message(PM_TRANSFER_REQUEST, PeerWire().U32(1).U32(12).Bytes("a.mp3"))
                                                 << QString() << false;

    // After the token the expected text lists the allowed flag, whether a size was present, the
    // size and the reason. The reason is empty here, hence the blank at the end.
    QTest::newRow("41 allowed with size") << Message(PM_TRANSFER_RESPONSE, PeerWire().U32(12).U8(1).I64(5))
                                          << "FileTransferResponse alice 12 1 1 5 " << true;
    // An absent size is reported through the flag before it: "0 0" here, against "1 5" in the row
    // above.
    QTest::newRow("41 allowed without size") << Message(PM_TRANSFER_RESPONSE, PeerWire().U32(12).U8(1))
                                             << "FileTransferResponse alice 12 1 0 0 " << true;
    QTest::newRow("41 refused") << Message(PM_TRANSFER_RESPONSE, PeerWire().U32(12).U8(0).Str("Queued"))
                                << "FileTransferResponse alice 12 0 0 0 Queued" << true;
    QTest::newRow("41 refused without reason") << Message(PM_TRANSFER_RESPONSE, PeerWire().U32(12).U8(0)) << QString()
                                               << false;

    QTest::newRow("43") << Message(PM_QUEUE_UPLOAD, PeerWire().Str("a.mp3")) << "QueueUploadRequested alice a.mp3"
                        << true;
    QTest::newRow("43 missing") << Message(PM_QUEUE_UPLOAD) << QString() << false;
    QTest::newRow("43 length over the limit") << Message(PM_QUEUE_UPLOAD, PeerWire().U32(0x20001).Raw("abc"))
                                              << QString() << false;
    QTest::newRow("44") << Message(PM_UPLOAD_PLACE_IN_LINE, PeerWire().Bytes("a.mp3").U32(7))
                        << "DownloadPlaceInLine alice a.mp3 7" << true;
    QTest::newRow("44 place missing") << Message(PM_UPLOAD_PLACE_IN_LINE, PeerWire().Bytes("a.mp3")) << QString()
                                      << false;
    QTest::newRow("46") << Message(PM_UPLOAD_FAILED, PeerWire().Bytes("a.mp3")) << "UploadFailed alice a.mp3" << true;
    QTest::newRow("46 missing") << Message(PM_UPLOAD_FAILED) << QString() << false;
    QTest::newRow("50") << Message(PM_UPLOAD_DENIED, PeerWire().Bytes("a.mp3").Str("Banned"))
                        << "UploadDenied alice a.mp3 Banned" << true;
    QTest::newRow("50 reason missing") << Message(PM_UPLOAD_DENIED, PeerWire().Bytes("a.mp3")) << QString() << false;
    QTest::newRow("51") << Message(PM_UPLOAD_PLACE_IN_LINE_REQUEST, PeerWire().Str("a.mp3"))
                        << "UploadPlaceInLineRequested alice a.mp3" << true;
    QTest::newRow("51 missing") << Message(PM_UPLOAD_PLACE_IN_LINE_REQUEST) << QString() << false;
    QTest::newRow("60") << Message(PM_QUEUE_DOWNLOAD, PeerWire().Bytes("a.mp3").I64(123))
                        << "QueueDownloadRequested alice a.mp3 123" << true;
    QTest::newRow("60 size missing") << Message(PM_QUEUE_DOWNLOAD, PeerWire().Bytes("a.mp3")) << QString() << false;
    // Bytes behind the last expected field do no harm, so a longer form of a known message is
    // still accepted.
    QTest::newRow("trailing bytes ignored") << Message(PM_UPLOAD_FAILED, PeerWire().Bytes("a.mp3").Raw("extra"))
                                            << "UploadFailed alice a.mp3" << true;
}

void TestPeerDispatcher::messages()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, emitted);
    QFETCH(bool, kept);
    PeerTestBed bed;
    // The size is tested first because two rows are shorter than a code. Share lists take the way
    // over a real connection, as their outcome is not known when HandleMessage returns.
    const bool shareList = message.size() >= 4 && qFromLittleEndian<quint32>(message.constData()) == PM_SHARED_FILE_LIST;
    QCOMPARE(shareList ? HandleOnConnection(bed, message) : Handle(bed, message), kept);
    // Tests for null rather than empty, matching the QString() that the rows use for "no signal".
    QCOMPARE(bed.m_signals, emitted.isNull() ? QStringList() : QStringList{emitted});
}

void TestPeerDispatcher::unknownAndUnnamedCodesAreLoggedAndKept_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("line");
    // The three bytes make no readable request, but this code is logged and not read, so they
    // can't cause a failure.
    QTest::newRow("8 named, not read") << Message(PM_FILE_SEARCH_REQUEST, "xyz")
                                       << "Received PM_FILE_SEARCH_REQUEST message from user alice";
    // Code 60 is handled, as its rows in messages_data() show, and still has no name for the log,
    // which therefore prints the number and "unknown".
    QTest::newRow("60 not named") << Message(PM_QUEUE_DOWNLOAD, PeerWire().Bytes("a").I64(1))
                                  << "Received 60 (unknown) message from user alice";
    QTest::newRow("unknown") << Message(PeerMessageCode(4000)) << "Received 4000 (unknown) message from user alice";
}

void TestPeerDispatcher::unknownAndUnnamedCodesAreLoggedAndKept()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, line);
    PeerTestBed bed;
    QVERIFY(Handle(bed, message));
    QCOMPARE(bed.m_log.Count(line), 1);
}

void TestPeerDispatcher::searchResultsOfUnsharedUserAreDroppedUnread()
{
    PeerTestBed bed;
    d.NewType("unshared", Tertiary, true, true)->RelateToType(d.GetType("user"), Many, One, false);
    // The mark is a mere link from the user to the null item of the type; it carries no value.
    d.GetType("user")->GetItem(Value("alice")).Connect(d.GetType("unshared")->GetGlobalNullItem());
    // Not even a readable stream: it is never inflated.
    QVERIFY(Handle(bed, Message(PM_FILE_SEARCH_RESULT, "junk")));
    // Together with the kept connection this shows that the message was dropped before reading.
    QVERIFY(bed.m_signals.isEmpty());
}

void TestPeerDispatcher::shareListRequestIsAnswered()
{
    PeerTestBed bed;
    FakePeer peer;
    QTcpSocket socket;
    // Here the socket needs a real connection, because the answer has to be read at its far end.
    socket.connectToHost(QHostAddress::LocalHost, peer.Listen());
    QVERIFY(peer.WaitAccepted());
    bed.AddPeerSocket(&socket, "alice");
    MemStream request;
    request.Write(quint32(PM_GET_SHARED_FILE_LIST));
    QVERIFY(bed.Messenger().HandleMessage(&socket, request));
    // With nothing shared the answer is an empty share list.
    QByteArray answer;
    QVERIFY2(peer.WaitForFrame(answer), qPrintable(bed.m_log.m_texts.join("\n")));
    // Compares compressed bytes, so the messenger has to compress exactly as the test's own wire
    // helper does. The content is three zeros.
    QCOMPARE(answer, Packed(PM_SHARED_FILE_LIST, PeerWire().U32(0).U32(0).U32(0)));
    bed.Messenger().ClearSocketData(&socket);
}

void TestPeerDispatcher::everyMessageSetsTheClock()
{
    PeerTestBed bed;
    QTcpSocket socket;
    const Item connection = bed.AddPeerSocket(&socket, "alice");
    // Points to the date stored for the connection, so the test can turn it back in place and
    // later see the new value through the same pointer.
    QDateTime* clock = connection["last_activity_time"].AsPtr<QDateTime>();
    *clock = QDateTime::fromSecsSinceEpoch(0);
    MemStream message;
    // A code without a handler shows that the clock is set for messages as such and not by their
    // handlers.
    message.Write(quint32(4000));
    QVERIFY(bed.Messenger().HandleMessage(&socket, message));
    // The clock was put back to 1970, so a difference below 60 seconds is possible only if the
    // message set it anew.
    QVERIFY(clock->secsTo(QDateTime::currentDateTime()) < 60);
    bed.Messenger().ClearSocketData(&socket);
}

void TestPeerDispatcher::inflationOverTheCapClosesWithoutKeepingMemory_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("share list") << int(PM_SHARED_FILE_LIST);
    QTest::newRow("search result") << int(PM_FILE_SEARCH_RESULT);
    QTest::newRow("folder listing") << int(PM_SHARED_FILES_IN_FOLDER);
}

// Whatever its code, a payload that inflates past the cap closes its
// connection; on the way it never holds much more than the cap, and after
// it nothing.
void TestPeerDispatcher::inflationOverTheCapClosesWithoutKeepingMemory()
{
    QFETCH(int, code);
    PeerTestBed bed;
    // 300 MiB of zeros, well over the cap of 67108864 bytes (64 MiB) that the expected log line
    // names.
    const QByteArray bomb = Bomb(PeerMessageCode(code), qint64(300) << 20);
    // The compressed form must stay below the frame limit; otherwise the connection could be
    // closed for its frame length and the cap would not be tested.
    QVERIFY(bomb.size() < int(PeerMessenger::kMaxFrameLength));
    // Measured after the payload is built, so its own memory is not counted as growth.
    const qint64 before = ResidentBytes();
    const qint64 peakBefore = PeakResidentBytes();
    QVERIFY(!(code == PM_SHARED_FILE_LIST ? HandleOnConnection(bed, bomb) : Handle(bed, bomb)));
    QVERIFY(bed.m_signals.isEmpty());
    QCOMPARE(bed.m_log.Count("Compressed payload inflates to more than 67108864 bytes, closing the connection"), 1);
    // What remains must be less than 64 MiB above the start, so a buffer filled up to the cap
    // can't have been kept.
    QVERIFY2(ResidentBytes() - before < (qint64(64) << 20), qPrintable(QString::number(ResidentBytes() - before)));
    const qint64 peak = PeakResidentBytes();
    // The peak does not fall, so an unchanged value means that this row stayed below an earlier
    // high, and there is nothing more to measure. If it rose, the growth may be the cap plus 16
    // MiB at most.
    QVERIFY2(peak == peakBefore || peak - before < qint64(Zlib::kMaxInflatedSize) + (qint64(16) << 20),
             qPrintable(QString::number(peak - before)));
}

QTEST_GUILESS_MAIN(TestPeerDispatcher)
#include "tst_peerdispatcher.moc"

#include "store/DataSaver.h"
#include "support/FakePeer.h"
#include "support/FakeTransferClock.h"
#include "support/PeerWire.h"
#include "support/TransferStore.h"
#include "transfers/DownloadThread.h"
#include "transfers/TransferQueueManager.h"
#include "transfers/UploadThread.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {

// Short waits for the cases where a peer is silent on purpose.
const TransferWaits kShortWaits = {3, 100};
// A bound for a whole worker run in these tests, never reached when the code is sound.
const int kRunBoundMs = 60000;

QByteArray RandomBytes(int i_size, quint32 i_seed)
{
    QByteArray bytes(i_size, Qt::Uninitialized);
    QRandomGenerator generator(i_seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray Offset(qint64 i_offset)
{
    return PeerWire().I64(i_offset).Data();
}

} // namespace

// The worker threads over real loopback connections and real files, each
// started through the transfer manager's hand-over and ended through its
// release; the other end of the connection is a scripted peer or the other
// kind of worker.
class TestTransferWorkers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<TransferQueueManager> m_manager;
    // "complete" or "error:<text>" per ended worker, in arrival order.
    QStringList m_ends;

    QString Path(const QString& i_name) const { return m_dir.path() + "/" + i_name; }

    static QTcpSocket* ConnectTo(FakePeer& io_peer)
    {
        auto* socket = new QTcpSocket;
        socket->connectToHost(QHostAddress::LocalHost, io_peer.Listen());
        if (!socket->waitForConnected(5000) || !io_peer.WaitAccepted()) {
            delete socket;
            return nullptr;
        }
        return socket;
    }

    // A download entry whose worker appends to the file at i_path.
    Item StartDownload(QTcpSocket* ip_socket, const QString& i_path, qint64 i_expected, qint64 i_offset,
                       const TransferWaits& i_waits = TransferWaits())
    {
        auto* file = new QFile(i_path);
        file->open(QIODevice::WriteOnly | QIODevice::Append);
        auto* thread = new DownloadThread(ip_socket, file, i_expected, i_offset);
        thread->SetWaits(i_waits);
        connect(thread, &DownloadThread::DownloadComplete, this, [this] { m_ends << "complete"; });
        connect(thread, &DownloadThread::DownloadError, this, [this](QString i_text) { m_ends << "error:" + i_text; });
        const Item entry = d.GetType("download_entry")->NewItem();
        m_manager->StartWorker(TransferDirection::Download, entry, thread, i_offset);
        return entry;
    }

    Item StartUpload(QTcpSocket* ip_socket, const QString& i_path, int i_request,
                     const TransferWaits& i_waits = TransferWaits(), TransferClock* ip_clock = nullptr)
    {
        auto* file = new QFile(i_path);
        file->open(QIODevice::ReadOnly);
        auto* thread = new UploadThread(ip_socket, file, i_request);
        thread->SetWaits(i_waits);
        if (ip_clock)
            thread->SetClock(*ip_clock);
        connect(thread, &UploadThread::UploadComplete, this, [this] { m_ends << "complete"; });
        connect(thread, &UploadThread::UploadError, this, [this](QString i_text) { m_ends << "error:" + i_text; });
        const Item entry = d.GetType("upload_entry")->NewItem();
        m_manager->StartWorker(TransferDirection::Upload, entry, thread, 0);
        return entry;
    }

    bool WaitForEnds(int i_count)
    {
        return QTest::qWaitFor([&] { return m_ends.size() >= i_count; }, kRunBoundMs);
    }

    static qint64 Position(const Item& i_entry, const char* i_type)
    {
        return *i_entry[i_type].AsPtr<qint64>();
    }

    void WriteFile(const QString& i_path, const QByteArray& i_bytes)
    {
        QFile file(i_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(i_bytes), qint64(i_bytes.size()));
    }

    static QByteArray ReadFile(const QString& i_path)
    {
        QFile file(i_path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // A sparse file of the size whose bytes from i_at are i_bytes.
    static bool WriteSparse(const QString& i_path, qint64 i_size, qint64 i_at, const QByteArray& i_bytes)
    {
        QFile file(i_path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(i_size) && file.seek(i_at) &&
               file.write(i_bytes) == i_bytes.size();
    }

    static QByteArray ReadAt(const QString& i_path, qint64 i_at, int i_count)
    {
        QFile file(i_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(i_at))
            return QByteArray();
        return file.read(i_count);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toUtf8());
    }

    void init()
    {
        m_ends.clear();
        m_saver = StartTransferStore();
        m_manager.reset(new TransferQueueManager);
    }

    void cleanup()
    {
        m_manager.reset();
        m_saver.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d.Reset();
    }

    // What a download does with what its peer sends: it stops at the expected
    // size, never writes a partial chunk, and refuses a start beyond the size.
    void downloadOutcomes_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("peerCloses");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("onDisk");
        const QString waitFailed = "error:Waiting for data to read failed. Error string: ";
        QTest::newRow("chunk and one byte") << 0 << 8193 << 8193 << false << "complete" << 8193;
        QTest::newRow("resumed to the end") << 5000 << 30000 << 25000 << false << "complete" << 30000;
        QTest::newRow("peer sends too much") << 0 << 30000 << 40000 << false << "complete" << 30000;
        QTest::newRow("peer closes early") << 0 << 30000 << 20000 << true << waitFailed << 16384;
        QTest::newRow("peer stalls") << 0 << 30000 << 20000 << false << waitFailed << 16384;
        QTest::newRow("nothing left to read") << 30000 << 30000 << 0 << false << "complete" << 30000;
        // Many chunks arrive at once: still whole chunks only, from the start offset.
        QTest::newRow("many chunks, resumed") << 5000 << 1000000 << 995000 << false << "complete" << 1000000;
        QTest::newRow("many chunks, cut off") << 0 << 1000000 << 700001 << true << waitFailed << 85 * 8192;
        QTest::newRow("resumed, cut off") << 5000 << 1000000 << 300000 << true << waitFailed << 5000 + 36 * 8192;
        QTest::newRow("file longer than expected") << 30001 << 30000 << 100 << false
                                                  << "error:The local file holds 30001 bytes, more than the "
                                                     "expected size 30000."
                                                  << 30001;
    }

    void downloadOutcomes()
    {
        QFETCH(int, held);
        QFETCH(int, expected);
        QFETCH(int, sent);
        QFETCH(bool, peerCloses);
        QFETCH(QString, end);
        QFETCH(int, onDisk);
        const QByteArray content = RandomBytes(qMax(expected, sent + held), 7);
        const QString path = Path("download.bin");
        WriteFile(path, content.left(held));
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        const Item entry = StartDownload(socket, path, expected, held, kShortWaits);
        peer.SendRaw(content.mid(held, sent));
        if (peerCloses)
            peer.Close();
        QVERIFY(WaitForEnds(1));
        // Failures end with the socket's own error text.
        QCOMPARE(m_ends.size(), 1);
        QVERIFY2(m_ends.first().startsWith(end), qPrintable(m_ends.first()));
        QCOMPARE(ReadFile(path), content.left(onDisk));
        // The connection is closed on every end, and the socket is back here.
        QVERIFY(peer.WaitForDisconnect());
        QVERIFY(entry["download_thread"].AsPtr<DownloadThread>()->wait(kRunBoundMs));
        QCOMPARE(socket->thread(), QThread::currentThread());
        m_manager->ReleaseWorker(TransferDirection::Download, entry);
    }

    // The final report carries the whole size and reaches the entry.
    void downloadReportsItsLastPosition()
    {
        const QByteArray content = RandomBytes(8193, 3);
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        QSignalSpy progressed(m_manager.get(), &TransferQueueManager::DownloadProgressed);
        const Item entry = StartDownload(socket, Path("reported.bin"), 8193, 0);
        peer.SendRaw(content);
        QVERIFY(WaitForEnds(1));
        QCOMPARE(m_ends, QStringList{"complete"});
        QVERIFY(progressed.size() >= 1);
        QCOMPARE(progressed.last().at(0).value<Item>(), entry);
        QCOMPARE(Position(entry, "write_position"), qint64(8193));
        m_manager->ReleaseWorker(TransferDirection::Download, entry);
    }

    // A download cut off at 20000 of 30000 keeps 16384 bytes; the next
    // connection asks for the rest from there and the file comes out whole.
    void interruptedDownloadResumes()
    {
        const QByteArray content = RandomBytes(30000, 11);
        const QString source = Path("source.bin");
        const QString target = Path("target.bin");
        WriteFile(source, content);
        WriteFile(target, QByteArray());
        FakePeer cut;
        QTcpSocket* first = ConnectTo(cut);
        QVERIFY(first);
        const Item entry = StartDownload(first, target, 30000, 0, kShortWaits);
        cut.SendRaw(content.left(20000));
        cut.Close();
        QVERIFY(WaitForEnds(1));
        m_manager->ReleaseWorker(TransferDirection::Download, entry);
        const qint64 held = QFileInfo(target).size();
        QCOMPARE(held, qint64(16384));
        Transfer(source, target, 30000, held, 12);
        QCOMPARE(m_ends.mid(1), QStringList({"complete", "complete"}));
        QCOMPARE(ReadFile(target), content);
    }

    // One of our uploads feeds one of our downloads, as two clients would:
    // the downloading side reads the request number, sends its offset and
    // hands the connection to its worker.
    void largeFileArrivesIdentical()
    {
        const QByteArray content = RandomBytes(64 * 1024 * 1024, 5);
        WriteFile(Path("large.bin"), content);
        WriteFile(Path("large.copy"), QByteArray());
        Transfer(Path("large.bin"), Path("large.copy"), content.size(), 0, 99);
        QCOMPARE(m_ends, QStringList({"complete", "complete"}));
        QVERIFY(ReadFile(Path("large.copy")) == content);
    }

    // Positions past 2^31 and 2^32 in sparse files, both directions.
    void transfersAcrossLargeOffsets_data()
    {
        QTest::addColumn<qint64>("boundary");
        QTest::newRow("2^31") << (qint64(1) << 31);
        QTest::newRow("2^32") << (qint64(1) << 32);
    }

    void transfersAcrossLargeOffsets()
    {
        QFETCH(qint64, boundary);
        const QByteArray tail = RandomBytes(30000, 17);
        const qint64 size = boundary + 20000;
        const qint64 start = boundary - 10000;
        QVERIFY(WriteSparse(Path("big.src"), size, start, tail));
        QVERIFY(WriteSparse(Path("big.dst"), start, 0, QByteArray()));
        Transfer(Path("big.src"), Path("big.dst"), size, start, 3);
        QCOMPARE(m_ends, QStringList({"complete", "complete"}));
        QCOMPARE(QFileInfo(Path("big.dst")).size(), size);
        QVERIFY(ReadAt(Path("big.dst"), start, tail.size()) == tail);
    }

    // What an upload sends for the offset its peer asks for.
    void uploadOutcomes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("sent");
        QTest::newRow("empty file") << 0 << qint64(0) << 0;
        QTest::newRow("negative offset") << 30000 << qint64(-5) << 0;
        QTest::newRow("offset at the end") << 30000 << qint64(30000) << 0;
        QTest::newRow("offset beyond the end") << 30000 << qint64(40000) << 0;
        QTest::newRow("from the middle") << 30000 << qint64(10000) << 20000;
        QTest::newRow("whole file") << 30000 << qint64(0) << 30000;
    }

    void uploadOutcomes()
    {
        QFETCH(int, size);
        QFETCH(qint64, offset);
        QFETCH(int, sent);
        const QByteArray content = RandomBytes(size, 23);
        WriteFile(Path("upload.bin"), content);
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        QSignalSpy progressed(m_manager.get(), &TransferQueueManager::UploadProgressed);
        const Item entry = StartUpload(socket, Path("upload.bin"), 0x01020304);
        QByteArray request;
        QVERIFY(peer.WaitForRaw(request, 4));
        QCOMPARE(request, PeerWire().U32(0x01020304).Data());
        peer.SendRaw(Offset(offset));
        QByteArray received;
        QVERIFY(peer.WaitForRaw(received, sent));
        QCOMPARE(received, content.mid(int(qBound<qint64>(0, offset, size)), sent));
        peer.Close();
        QVERIFY(WaitForEnds(1));
        QCOMPARE(m_ends, QStringList{"complete"});
        QByteArray extra;
        QVERIFY(!peer.WaitForRaw(extra, 1, 0));
        if (sent > 0)
            QCOMPARE(Position(entry, "read_position"), qint64(size));
        QCOMPARE(progressed.isEmpty(), sent == 0);
        m_manager->ReleaseWorker(TransferDirection::Upload, entry);
    }

    // Peers that do not play their part: the upload ends with the reason.
    void uploadFailures_data()
    {
        QTest::addColumn<bool>("sendOffset");
        QTest::addColumn<QString>("end");
        QTest::newRow("no offset comes") << false << "error:Waiting for initialization data to read failed. Error string: ";
        QTest::newRow("peer never closes") << true << "error:";
    }

    void uploadFailures()
    {
        QFETCH(bool, sendOffset);
        QFETCH(QString, end);
        WriteFile(Path("upload.bin"), RandomBytes(1000, 2));
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        const Item entry = StartUpload(socket, Path("upload.bin"), 5, kShortWaits);
        QByteArray bytes;
        QVERIFY(peer.WaitForRaw(bytes, 4));
        if (sendOffset)
            peer.SendRaw(Offset(0));
        QVERIFY(WaitForEnds(1));
        QVERIFY2(m_ends.first().startsWith(end), qPrintable(m_ends.first()));
        if (!sendOffset)
            QVERIFY(m_ends.first().size() > end.size());
        else
            QCOMPARE(m_ends.first(), end);
        QVERIFY(peer.WaitForDisconnect());
        m_manager->ReleaseWorker(TransferDirection::Upload, entry);
    }

    // Asked to stop while it waits for the peer to close, with the real waits.
    void uploadStopsDuringTheCloseWait()
    {
        const QByteArray content = RandomBytes(1000, 4);
        WriteFile(Path("upload.bin"), content);
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        const Item entry = StartUpload(socket, Path("upload.bin"), 5);
        QByteArray bytes;
        QVERIFY(peer.WaitForRaw(bytes, 4));
        peer.SendRaw(Offset(0));
        QVERIFY(peer.WaitForRaw(bytes, content.size()));
        entry["upload_thread"].AsPtr<TransferThread>()->SignalExit();
        QVERIFY(WaitForEnds(1));
        QCOMPARE(m_ends, QStringList{"error:Exit requested."});
        m_manager->ReleaseWorker(TransferDirection::Upload, entry);
    }

    // A throttled upload asked to stop in its sleep ends within one slice of it.
    void throttledUploadStopsInItsSleep()
    {
        m_manager->SetUploadSpeedLimit(1);
        m_manager->EnableUploadSpeedLimit(true);
        WriteFile(Path("upload.bin"), RandomBytes(100000, 8));
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        FakeTransferClock clock;
        UploadThread* thread = nullptr;
        clock.m_onSleep = [&] { thread->SignalExit(); };
        const Item entry = StartUpload(socket, Path("upload.bin"), 5, TransferWaits(), &clock);
        thread = entry["upload_thread"].AsPtr<UploadThread>();
        QByteArray bytes;
        QVERIFY(peer.WaitForRaw(bytes, 4));
        peer.SendRaw(Offset(0));
        QVERIFY(WaitForEnds(1));
        QCOMPARE(m_ends, QStringList{"error:Exit requested."});
        QCOMPARE(clock.SleptMs(), qint64(50));
        QVERIFY(peer.WaitForDisconnect());
        QVERIFY(!peer.WaitForRaw(bytes, 8193, 0));
        m_manager->ReleaseWorker(TransferDirection::Upload, entry);
    }

    // At a limit of R KB/s a transfer moves R * 1024 bytes per second of the
    // worker's clock, which here moves only while the worker sleeps.
    void throttledUploadHoldsItsRate()
    {
        const int limit = 8;
        const int size = 40 * 8192;
        m_manager->SetUploadSpeedLimit(limit);
        m_manager->EnableUploadSpeedLimit(true);
        WriteFile(Path("upload.bin"), RandomBytes(size, 9));
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        FakeTransferClock clock;
        const Item entry = StartUpload(socket, Path("upload.bin"), 5, TransferWaits(), &clock);
        QByteArray bytes;
        QVERIFY(peer.WaitForRaw(bytes, 4));
        peer.SendRaw(Offset(0));
        QVERIFY(peer.WaitForRaw(bytes, size, kRunBoundMs));
        peer.Close();
        QVERIFY(WaitForEnds(1));
        QCOMPARE(m_ends, QStringList{"complete"});
        // The last chunk is paid for only before a next one, which never comes.
        const double ideal = double(size - 8192) * 1000 / (limit * 1024);
        QVERIFY2(qAbs(clock.SleptMs() - ideal) <= ideal * 0.02,
                 qPrintable(QString("slept %1 ms for %2 ms").arg(clock.SleptMs()).arg(ideal)));
        m_manager->ReleaseWorker(TransferDirection::Upload, entry);
    }

    // With the real 30 attempts of 1000 ms: a silent peer that stays
    // connected fails the download after about 30 s, not before.
    void slowSilentPeerFailsAfterTheRealWait()
    {
        FakePeer peer;
        QTcpSocket* socket = ConnectTo(peer);
        QVERIFY(socket);
        QElapsedTimer timer;
        timer.start();
        const Item entry = StartDownload(socket, Path("silent.bin"), 100, 0);
        QVERIFY(WaitForEnds(1));
        QVERIFY(timer.elapsed() >= 30000);
        QVERIFY(m_ends.first().startsWith("error:Waiting for data to read failed."));
        m_manager->ReleaseWorker(TransferDirection::Download, entry);
    }

private:
    // Moves the source file to the target over one loopback connection,
    // starting at i_offset, with one upload worker and one download worker.
    void Transfer(const QString& i_source, const QString& i_target, qint64 i_size, qint64 i_offset, int i_request)
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        auto* uploading = new QTcpSocket;
        uploading->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY(listener.waitForNewConnection(5000));
        QTcpSocket* downloading = listener.nextPendingConnection();
        QVERIFY(uploading->waitForConnected(5000));
        const int ended = m_ends.size();
        const Item upload = StartUpload(uploading, i_source, i_request);
        while (downloading->bytesAvailable() < 4)
            QVERIFY(downloading->waitForReadyRead(5000));
        QCOMPARE(downloading->read(4), PeerWire().U32(quint32(i_request)).Data());
        downloading->write(Offset(i_offset));
        downloading->flush();
        const Item download = StartDownload(downloading, i_target, i_size, i_offset);
        QVERIFY(WaitForEnds(ended + 2));
        m_manager->ReleaseWorker(TransferDirection::Upload, upload);
        m_manager->ReleaseWorker(TransferDirection::Download, download);
    }
};

QTEST_GUILESS_MAIN(TestTransferWorkers)
#include "tst_transferworkers.moc"

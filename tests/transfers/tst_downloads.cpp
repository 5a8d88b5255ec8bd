/*
 * Plays the remote side of downloads against the real transfer queue manager and checks replies,
 * statuses and files on disk. Before each test a new fake server and client start over an empty
 * home folder. A typical test adds an entry, lets a fake peer send a transfer request on its
 * message connection, then opens a file connection with the same request number. The client
 * answers there with the offset it wants, the peer sends the bytes from that offset, and the
 * manager moves the finished file and announces it. Restart tests save, call Stop and call Start
 * again within one test.
 */
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "server/ServerCodes.h"
#include "server/ServerEndpoint.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/FakePeer.h"
#include "support/FakeServer.h"
#include "support/PeerTestBed.h"
#include "support/PeerWire.h"
#include "support/RecordingPeerServerLink.h"
#include "support/TimerTicks.h"
#include "support/TransferStore.h"
#include "transfers/TransferQueueManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Makes repeatable bytes: a linear congruential sequence modulo 2^32, of which the top byte is
// taken at each step. Size does not enter the state, so a shorter pattern with the same seed is
// the beginning of a longer one. The partial files written with seed 14 rely on this.
QByteArray Pattern(int i_size, int i_seed)
{
    QByteArray bytes(i_size, Qt::Uninitialized);
    quint32 state = quint32(i_seed) * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// A file that cannot be opened reads as empty. The tests compare the result with non-empty bytes,
// so a missing file still fails them.
QByteArray ReadAll(const QString& i_path)
{
    QFile file(i_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes missing folders first and replaces a file already there. A failed open marks the test as
// failed but returns only from this helper, not from the test that called it.
void Write(const QString& i_path, const QByteArray& i_bytes)
{
    QDir().mkpath(QFileInfo(i_path).path());
    QFile file(i_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(i_bytes);
}

// Lowers the limit on the size of the files this process writes, as a
// nearly full disk stops a write: a write past it fails (EFBIG) instead of
// raising SIGXFSZ. The former limit and signal action come back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t i_bytes)
    {
        // The default action of SIGXFSZ ends the process, so it is ignored before the limit goes
        // down.
        mp_oldAction = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{};
        m_set = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // The hard limit is copied unchanged and only the soft one is lowered; an ordinary process
        // could not raise a lowered hard limit again.
        lowered = m_old;
        lowered.rlim_cur = i_bytes;
        // True only when the old limit was read and the new one set. The destructor then has
        // something valid to restore, and the test skips itself otherwise.
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_old);
        // The signal action comes back after the limit, so that no write in between can meet the
        // low limit with the default action in force.
        std::signal(SIGXFSZ, mp_oldAction);
    }
    // A copy would restore the limit and the signal action a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*mp_oldAction)(int) = nullptr;
};

// One received peer message: its code and the rest of its body.
struct Message {
    quint32 m_code = 0;
    QByteArray m_fields;
};

} // namespace

// The download road through the real peer messenger and server connection:
// a fake server for presence, fake peers that play the uploader over
// loopback, a temporary home and download folder.
class TestDownloads : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<FakeServer> mp_fake;
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<PeerMessenger> mp_messenger;
    std::unique_ptr<TransferQueueManager> mp_manager;
    // Made once for the whole run, unlike the members above, which are made anew for each start or
    // test; init clears its texts.
    std::unique_ptr<PeerLogRecorder> mp_log;
    // Holds both message and file connections. The peers sit behind pointers, so the references
    // that Peer and FileConnection return stay valid when the vector grows. Clearing it hangs up
    // on the client.
    std::vector<std::unique_ptr<FakePeer>> m_peers;

    QString Prefix() const { return m_home.path() + "/.Larkspur"; }
    QString D() const { return m_home.path() + "/dl"; }
    QString Outside() const { return m_home.path() + "/outside"; }
    TransferQueueManager& M() { return *mp_manager; }

    // Brings up the client side and waits until it is connected. init calls it before each test,
    // and restart tests call it again after Stop, when it loads what they saved. It needs the fake
    // server listening and its address in the environment.
    void Start()
    {
        mp_saver = StartTransferStore();
        Settings::Set("username", "me");
        Settings::Set("password", "secret");
        Settings::Set("show_diagnostics", "yes");
        // Listening without a port number lets the system choose a free one; the probe closes
        // again so that the messenger can take that port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Settings::Set("listening_port", QString::number(port));
        Settings::Set("obfuscated_listening_port", QString::number(port + 1));
        mp_server = std::make_unique<Server>();
        mp_messenger = std::make_unique<PeerMessenger>(std::make_unique<RecordingPeerServerLink>());
        mp_manager = std::make_unique<TransferQueueManager>();
        // Loads after the components exist. In a fresh test the folder is empty; after a restart
        // this brings back the saved entries and settings, including ones that tests changed.
        dataSaver->Load(Prefix());
        // Set after the load, so it holds whatever the snapshot brought.
        Settings::Set("download_folder", D());
        QVERIFY(mp_messenger->ListeningPort() != 0);
        mp_server->Connect();
        QVERIFY(QTest::qWaitFor([&] { return mp_server->IsConnected(); }, 5000));
    }

    // The peers hang up first and the messenger sees them go, so that it
    // frees what it keeps per connection.
    void Stop()
    {
        m_peers.clear();
        QVERIFY(QTest::qWaitFor([] { return d.GetType("peer_socket")->GetItems().empty(); }, 5000));
        // Taken down in the reverse of the order of use: the manager before the messenger it works
        // with, and the saver last.
        mp_manager.reset();
        mp_messenger.reset();
        mp_server.reset();
        // Objects waiting for a deferred delete are freed now, while the store is still as they
        // knew it, and not in the middle of the next start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mp_saver.reset();
    }

    void SetOnline(const QString& i_user, bool i_online)
    {
        // The highest session number is the connection of the latest Start, also when the fake
        // server has already seen one from before a restart.
        mp_fake->Send(mp_fake->SessionCount() - 1, ServerCode::SM_GET_USER_STATUS,
                      PeerWire().Str(i_user).I32(i_online ? 2 : 0).U8(0));
        const Item user = d.GetType("user")->GetItem(Value(i_user));
        // Returns once the store shows the change, so the next step of a test can count on it.
        // Status 2 must connect "is_online" and 0 must disconnect it.
        QVERIFY(QTest::qWaitFor([&] { return user.IsConnected("is_online") == i_online; }, 5000));
    }

    // A message connection from the user to this client.
    FakePeer& Peer(const QString& i_user)
    {
        m_peers.push_back(std::make_unique<FakePeer>());
        FakePeer& peer = *m_peers.back();
        // The check macros return without a value and cannot be used in a function that returns a
        // reference, so a failed connection stops the run.
        if (!peer.ConnectTo(mp_messenger->ListeningPort()))
            qFatal("no connection");
        peer.SendFrame(PeerWire::Init(i_user, "P"));
        return peer;
    }

    // A file connection for the request number; the bytes that follow the
    // token go out with it.
    FakePeer& FileConnection(const QString& i_user, quint32 i_req)
    {
        m_peers.push_back(std::make_unique<FakePeer>());
        FakePeer& peer = *m_peers.back();
        if (!peer.ConnectTo(mp_messenger->ListeningPort()))
            qFatal("no connection");
        // The token follows the framed init message as four bare bytes with no length of its own.
        // Both go out in one call, so the client has to keep the bytes that come in behind the
        // init message.
        peer.SendRaw(peer.FrameBytes(PeerWire::Init(i_user, "F")) + PeerWire().U32(i_req).Data());
        return peer;
    }

    // Splits a frame into its code, the first four bytes, and the fields after them. False means
    // silence for the given time or a body too short for a code. Tests that expect no message pass
    // a short wait of 200 to 500 ms, since that wait is spent in full when they pass.
    static bool NextMessage(FakePeer& io_peer, Message& o_message, int i_timeoutMs = 5000)
    {
        QByteArray body;
        if (!io_peer.WaitForFrame(body, i_timeoutMs) || body.size() < 4)
            return false;
        o_message.m_code = qFromLittleEndian<quint32>(body.constData());
        o_message.m_fields = body.mid(4);
        return true;
    }

    // Sends a transfer request and returns the answer's fields.
    static QByteArray Request(FakePeer& io_peer, quint32 i_req, const QByteArray& i_path, qint64 i_size,
                              quint32 i_direction = 1)
    {
        PeerWire body;
        body.U32(PM_TRANSFER_REQUEST).U32(i_direction).U32(i_req).Bytes(i_path);
        // Direction 1 announces a file the peer will send and carries its size; a request with
        // direction 0 ends after the path.
        if (i_direction == 1)
            body.I64(i_size);
        io_peer.SendFrame(body);
        Message answer;
        // Messages of other kinds that arrive first, such as a queue request, are read and
        // dropped. A test that wants to check one has to read it before calling this.
        while (NextMessage(io_peer, answer))
            if (answer.m_code == PM_TRANSFER_RESPONSE)
                return answer.m_fields;
        // Equals no valid answer, so the comparison in the test fails and prints this text.
        return QByteArray("no answer");
    }

    // The expected answer fields: the request number, then 1 for yes. Refused puts 0 there and
    // adds the reason as text.
    static QByteArray Accepted(quint32 i_req) { return PeerWire().U32(i_req).U8(1); }
    static QByteArray Refused(quint32 i_req, const QString& i_reason)
    {
        return PeerWire().U32(i_req).U8(0).Str(i_reason);
    }

    // Opens the file connection, reads the offset and sends the file's bytes
    // from there; true when the download then completes.
    bool Deliver(const QString& i_user, quint32 i_req, const QByteArray& i_file, qint64* op_offset = nullptr)
    {
        FakePeer& connection = FileConnection(i_user, i_req);
        QByteArray offsetBytes;
        if (!connection.WaitForRaw(offsetBytes, 8))
            return false;
        // The client states how much it already has as a little-endian 64-bit number. For a file
        // of 1000000 bytes and an offset of 696320, the peer sends the remaining 303680.
        const qint64 offset = qFromLittleEndian<qint64>(offsetBytes.constData());
        if (op_offset)
            *op_offset = offset;
        // Watches before the bytes go out, so that a quick completion is not missed.
        QSignalSpy added(mp_manager.get(), &TransferQueueManager::CompleteDownloadAdded);
        connection.SendRaw(i_file.mid(int(offset)));
        // The count covers a signal that came before the wait began, for which the wait itself
        // would run out.
        return added.wait(10000) || added.count() == 1;
    }

    // Takes the folder before the name, while GetDownloadEntry wants the name first.
    Item Entry(const QString& i_user, const QByteArray& i_folder, const QByteArray& i_name)
    {
        return M().GetDownloadEntry(i_user, i_name.toStdString(), i_folder.toStdString());
    }

    // A message from the peer after the clock moved, so that the messenger
    // keeps its idle connection open through the tick.
    static void KeepAlive(FakePeer& io_peer, const Item& i_entry, int i_place)
    {
        // The path is fixed, so the entry has to be the one for "S\p.bin". Each call needs a place
        // not used before: with the old number the wait below would pass before the message is
        // handled.
        io_peer.SendFrame(PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("S\\p.bin").U32(quint32(i_place)));
        QVERIFY(QTest::qWaitFor([&] { return i_entry["place_in_line"].AsInt() == i_place; }, 5000));
    }

    static QString StatusOf(const Item& i_entry) { return i_entry["download_entry_status"].AsString(); }

    // Every file under the home folder that is not under the download
    // folder or the snapshot folder.
    QStringList FilesOutsideDownloads() const
    {
        QStringList outside;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(D() + "/") && !path.startsWith(m_home.path() + "/.Larkspur") &&
                !path.startsWith(Outside() + "/"))
                outside << path;
        }
        // The outside folder is left out of the walk and listed here instead, by bare names and
        // one level deep. An empty result therefore means that nothing landed in either area.
        return outside + QDir(Outside()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the client is first started, so that whatever it looks up under the home
        // folder lands in the temporary tree.
        qputenv("HOME", m_home.path().toUtf8());
        mp_log = std::make_unique<PeerLogRecorder>();
    }

    void init()
    {
        // Runs before each data row as well. Removing the whole home folder also removes the
        // snapshots, so no row starts from another's saved entries.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        QDir().mkpath(Outside());
        mp_fake = std::make_unique<FakeServer>();
        QVERIFY(mp_fake->Listen());
        // The address changes with each fake server and must be in the environment before Start
        // connects.
        qputenv(ServerEndpoint::kHostVariable, mp_fake->HostAndPort().toUtf8());
        Start();
        // Cleared after Start, so tests that count log lines do not count those of the start-up.
        mp_log->m_texts.clear();
    }

    // The client goes before the fake server, so it does not see its connection drop while it is
    // still running.
    void cleanup()
    {
        Stop();
        mp_fake.reset();
    }

    void cleanupTestCase() { d.Reset(); }

    // Where a download lives, for the layouts the user can choose.
    void folderLayout_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("finished");
        const QByteArray album = "Music\\Rock\\Album";
        // The level says how many parents of the last remote folder are kept: for
        // "Music\Rock\Album", 0 gives "Album" and 1 gives "Rock/Album". The same path is expected
        // under "downloading" and under "complete".
        QTest::newRow("level 0") << album << 0 << QByteArray() << false << "" << "downloading/Album"
                                 << "complete/Album";
        QTest::newRow("level 1") << album << 1 << QByteArray() << false << "" << "downloading/Rock/Album"
                                 << "complete/Rock/Album";
        // A local subfolder takes the place of the kept parents: level 1 would give "Rock/Album",
        // but "Mine/Album" is expected.
        QTest::newRow("local subfolder") << album << 1 << QByteArray("Mine") << false << ""
                                         << "downloading/Mine/Album" << "complete/Mine/Album";
        // The setting against subfolders counts for a download added as a single one; the next row
        // shows that being single alone does not drop the folder.
        QTest::newRow("single, no subfolders") << album << 0 << QByteArray() << true << "flat" << "downloading"
                                               << "complete";
        QTest::newRow("single, subfolders") << album << 0 << QByteArray() << true << "" << "downloading/Album"
                                            << "complete/Album";
        // Without the split, running and finished files share one path, the case that several
        // later tests build on.
        QTest::newRow("one folder") << album << 0 << QByteArray() << false << "one" << "Album" << "Album";
        QTest::newRow("no remote folder") << QByteArray() << 0 << QByteArray() << false << "" << "downloading"
                                          << "complete";
        QTest::newRow("level beyond the folder") << QByteArray("Album") << 1 << QByteArray() << false << ""
                                                 << "downloading/Album/Album" << "complete/Album/Album";
        // At level 1 the last two components are "x" and "..". The dots are dropped and "x" is
        // left, so the path cannot climb.
        QTest::newRow("climbing components") << QByteArray("..\\..\\x\\..") << 1 << QByteArray() << false << ""
                                             << "downloading/x" << "complete/x";
        // Here the parent that level 1 reaches is ".", which adds nothing; "a" lies one further up
        // and is not used.
        QTest::newRow("dot components") << QByteArray("a\\.\\b") << 1 << QByteArray() << false << ""
                                        << "downloading/b" << "complete/b";
    }

    void folderLayout()
    {
        QFETCH(QByteArray, folder);
        QFETCH(int, level);
        QFETCH(QByteArray, local);
        QFETCH(bool, single);
        QFETCH(QString, settings);
        QFETCH(QString, running);
        QFETCH(QString, finished);
        // The settings column stands for one of two switches, "flat" or "one"; an empty value
        // leaves both off. Both are written for each row, so neither depends on its default.
        Settings::Set("dont_create_subfolders_for_single_downloads", settings == "flat" ? "yes" : "no");
        Settings::Set("dont_split_downloads", settings == "one" ? "yes" : "no");
        const Item entry = M().AddDownload("bob", "01.mp3", folder.toStdString(), 10, single, level,
                                           local.toStdString());
        // Nothing is transferred here: false asks for the path while running and true for the
        // finished one. Backslashes are turned round so that one spelling of the expected path is
        // enough.
        QCOMPARE(M().GetDownloadTargetPath(entry, false).replace('\\', '/'), D() + "/" + running + "/01.mp3");
        QCOMPARE(M().GetDownloadTargetPath(entry, true).replace('\\', '/'), D() + "/" + finished + "/01.mp3");
    }

    // The completeness test counts a file of at least the announced size.
    void completeFileAtAdd_data()
    {
        QTest::addColumn<int>("onDisk");
        QTest::addColumn<QString>("status");
        QTest::newRow("smaller") << 99 << "queued";
        QTest::newRow("equal") << 100 << "complete";
        QTest::newRow("larger") << 101 << "complete";
    }

    void completeFileAtAdd()
    {
        QFETCH(int, onDisk);
        QFETCH(QString, status);
        // Has to be on disk before the download is added, because the check is made at that
        // moment, at the place where the finished file would go.
        Write(D() + "/complete/Album/01.mp3", QByteArray(onDisk, 'x'));
        QSignalSpy added(mp_manager.get(), &TransferQueueManager::DownloadAdded);
        const Item entry = M().AddDownload("bob", "01.mp3", "Music\\Album", 100, false, 0, "");
        QCOMPARE(StatusOf(entry), status);
        // An entry that is complete from the start is not announced as an added download; only the
        // 99-byte row expects the signal.
        QCOMPARE(added.count(), status == "queued" ? 1 : 0);
    }

    // The main road: queued while the user is offline, asked for when the
    // user comes online, accepted, received, moved and recorded; the running
    // folders it made are gone afterwards.
    void queueNegotiateTransferComplete()
    {
        FakePeer& bob = Peer("bob");
        const Item entry = M().AddDownload("bob", "01.mp3", "Music\\Rock\\Album", 300000, false, 1, "");
        const Item repeat = M().AddDownload("bob", "01.mp3", "Music\\Rock\\Album", 300000, false, 1, "");
        // Adding the same user, folder and name again returns the existing entry. The counter
        // proves that the second call took no order number: the first download got 1, and 2 is
        // still the next.
        QCOMPARE(repeat, entry);
        QCOMPARE(Settings::Get("transfer_order_counter"), QString("2"));
        Message message;
        // Bob has a message connection but is not online for the server yet, so no queue request
        // may go out.
        QVERIFY(!NextMessage(bob, message, 200));
        SetOnline("bob", true);
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(message.m_code, quint32(PM_QUEUE_UPLOAD));
        // The request carries the full remote path, although level 1 keeps only part of it on the
        // local side.
        QCOMPARE(message.m_fields, PeerWire().Bytes("Music\\Rock\\Album\\01.mp3").Data());
        QCOMPARE(Request(bob, 77, "Music\\Rock\\Album\\01.mp3", 300000), Accepted(77));
        const QByteArray file = Pattern(300000, 1);
        QSignalSpy records(mp_manager.get(), &TransferQueueManager::CompleteDownloadAdded);
        QVERIFY(Deliver("bob", 77, file));
        QCOMPARE(StatusOf(entry), QString("complete"));
        QCOMPARE(ReadAll(D() + "/complete/Rock/Album/01.mp3"), file);
        // The emptied folders of this download are removed up to "downloading", which itself
        // stays.
        QVERIFY(!QDir(D() + "/downloading/Rock").exists());
        QVERIFY(QDir(D() + "/downloading").exists());
        QCOMPARE(records.count(), 1);
        const Item record = records.first().first().value<Item>();
        // The record stores folders with backslashes. The relative folder starts below "complete",
        // and the size is kept as text.
        QCOMPARE(record["complete_download_folder"].AsString(), QString(D()).replace('/', '\\') + "\\complete\\Rock\\Album");
        QCOMPARE(record["complete_download_relative_folder"].AsString(), QString("Rock\\Album"));
        QCOMPARE(record["complete_download_filename"].AsString(), QString("01.mp3"));
        QCOMPARE(record["complete_download_file_size"].AsString(), QString("300000"));
        // The links that exist only while a transfer runs must be gone, or the entry would look
        // busy.
        QVERIFY(!entry.IsConnected("download_thread") && !entry.IsConnected("write_position"));
    }

    // The process dies mid-transfer after a save; the next run asks again,
    // resumes from the partial file's size and ends byte-identical.
    void resumeAfterTheProcessDied()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        const Item entry = M().AddDownload("bob", "big.bin", "Share", 1000000, false, 0, "");
        Message message;
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(Request(bob, 5, "Share\\big.bin", 1000000), Accepted(5));
        const QByteArray file = Pattern(1000000, 2);
        FakePeer& connection = FileConnection("bob", 5);
        QByteArray offset;
        QVERIFY(connection.WaitForRaw(offset, 8));
        connection.SendRaw(file.left(400000));
        const QString partial = D() + "/downloading/Share/big.bin";
        // Waits for 300000 of the 400000 bytes sent, since the rest may still be on its way or in
        // a buffer. It is enough to be sure that the transfer is in the middle.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= 300000; }, 10000));
        QCOMPARE(StatusOf(entry), QString("downloading"));
        // Saved while the entry is downloading. Stop does not save again, so the next run finds
        // the state of a transfer that was cut off.
        dataSaver->Save(Prefix());
        Stop();
        // Measured after Stop, when nothing writes to the file any more; this is the exact offset
        // the next run must ask for.
        const qint64 kept = QFileInfo(partial).size();
        QVERIFY(kept > 0 && kept <= 400000);
        QCOMPARE(ReadAll(partial), file.left(int(kept)));

        Start();
        // The old fake peers went with Stop, so bob needs a new connection, and his online state
        // has to be sent again to the new session.
        FakePeer& again = Peer("bob");
        SetOnline("bob", true);
        QVERIFY(NextMessage(again, message));
        QCOMPARE(message.m_code, quint32(PM_QUEUE_UPLOAD));
        QCOMPARE(Request(again, 6, "Share\\big.bin", 1000000), Accepted(6));
        qint64 resumedAt = -1;
        QVERIFY(Deliver("bob", 6, file, &resumedAt));
        // The offset must come from the file's size on disk and not from a position stored with
        // the snapshot, which was saved before the last bytes arrived.
        QCOMPARE(resumedAt, kept);
        QCOMPARE(QCryptographicHash::hash(ReadAll(D() + "/complete/Share/big.bin"), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(file, QCryptographicHash::Sha256));
    }

    // The disk fills while the file's last bytes, still in the file's
    // buffer, are written at its close: the download is not complete, its
    // partial file keeps what reached the disk, and once there is room again
    // the next connection resumes there and ends with the right bytes.
    void diskFullInTheLastChunk()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        const Item entry = M().AddDownload("bob", "tail.bin", "S", 12000, false, 0, "");
        Message message;
        QVERIFY(NextMessage(bob, message));
        const QByteArray file = Pattern(12000, 11);
        const QString partial = D() + "/downloading/S/tail.bin";
        QCOMPARE(Request(bob, 41, "S\\tail.bin", 12000), Accepted(41));
        {
            // The limit of 10000 lies below the file's 12000 bytes, so the first part can be
            // written and the end cannot. It holds for the whole process and therefore ends with
            // this block, before the checks and the second transfer.
            FileSizeLimit full(10000);
            if (!full.IsSet())
                QSKIP("the file size limit cannot be lowered here");
            FakePeer& connection = FileConnection("bob", 41);
            QByteArray offset;
            QVERIFY(connection.WaitForRaw(offset, 8));
            connection.SendRaw(file);
            // The offset has come, so the entry is already downloading, and any other status means
            // that the transfer is over.
            QVERIFY(QTest::qWaitFor([&] { return StatusOf(entry) != "downloading"; }, 10000));
        }
        QCOMPARE(StatusOf(entry), QString("aborted"));
        QVERIFY(mp_log->m_texts.filter("Error downloading tail.bin from bob. Writing to file failed.").size() == 1);
        QVERIFY(!QFileInfo::exists(D() + "/complete/S/tail.bin"));
        const qint64 kept = QFileInfo(partial).size();
        // How much reached the disk depends on the buffering, so the test accepts any part of the
        // file but insists that it is a true beginning of it.
        QVERIFY(kept > 0 && kept < 12000);
        QCOMPARE(ReadAll(partial), file.left(int(kept)));

        // An aborted entry accepts a new request with a new number; nothing has to be queued again
        // by hand.
        QCOMPARE(Request(bob, 42, "S\\tail.bin", 12000), Accepted(42));
        qint64 resumedAt = -1;
        QVERIFY(Deliver("bob", 42, file, &resumedAt));
        QCOMPARE(resumedAt, kept);
        QCOMPARE(StatusOf(entry), QString("complete"));
        QCOMPARE(ReadAll(D() + "/complete/S/tail.bin"), file);
    }

    // With running and finished downloads in one folder, a download writes
    // only into a file it made itself, and resumes it also after a restart.
    // Any other file at its place (the user's own, another download's
    // finished file) stays byte for byte; the download takes a free name.
    void oneFolderLayoutWritesOnlyItsOwnFile_data()
    {
        QTest::addColumn<QString>("atPlace");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("lands");
        // The columns give what lies at the download's place beforehand, whether the client
        // restarts in mid-transfer, and the name the file must end up with.
        QTest::newRow("own partial, restart") << "" << true << "01.mp3";
        QTest::newRow("user's file") << "user's file" << false << "01 (1).mp3";
        QTest::newRow("user's file, restart") << "user's file" << true << "01 (1).mp3";
        QTest::newRow("another download's finished file") << "finished download" << false << "01 (1).mp3";
    }

    void oneFolderLayoutWritesOnlyItsOwnFile()
    {
        QFETCH(QString, atPlace);
        QFETCH(bool, restart);
        QFETCH(QString, lands);
        Settings::Set("dont_split_downloads", "yes");
        const QString place = D() + "/Album/01.mp3";
        QByteArray before;
        if (atPlace == "user's file") {
            // Shorter than the announced 300000 bytes, so by its size alone it could pass for a
            // partial file.
            before = "my own notes, shorter than the download";
            Write(place, before);
        }
        if (atPlace == "finished download") {
            // A real transfer by another user puts the file there, 5000 bytes long, so it is both
            // a finished download and shorter than bob's file.
            FakePeer& carol = Peer("carol");
            M().AddDownload("carol", "01.mp3", "Album", 5000, false, 0, "");
            QCOMPARE(Request(carol, 50, "Album\\01.mp3", 5000), Accepted(50));
            before = Pattern(5000, 13);
            QVERIFY(Deliver("carol", 50, before));
        }
        M().AddDownload("bob", "01.mp3", "Album", 300000, false, 0, "");
        QCOMPARE(Request(Peer("bob"), 51, "Album\\01.mp3", 300000), Accepted(51));
        const QByteArray file = Pattern(300000, 14);
        const QString landed = D() + "/Album/" + lands;
        qint64 kept = 0;
        quint32 request = 51;
        // The first run transfers a part, saves and stops. The second must go on with the same
        // file under the same name, also when that is "01 (1).mp3".
        if (restart) {
            FakePeer& connection = FileConnection("bob", request);
            QByteArray offset;
            QVERIFY(connection.WaitForRaw(offset, 8));
            // Even with a file at the place the first offset is 0: the download starts a file of
            // its own and does not append to the other one.
            QCOMPARE(qFromLittleEndian<qint64>(offset.constData()), qint64(0));
            connection.SendRaw(file.left(200000));
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(landed).size() >= 100000; }, 10000));
            dataSaver->Save(Prefix());
            Stop();
            kept = QFileInfo(landed).size();
            Start();
            // Not set again after the restart: the value has to come from the snapshot.
            QCOMPARE(Settings::Get("dont_split_downloads"), QString("yes"));
            request = 52;
            QCOMPARE(Request(Peer("bob"), request, "Album\\01.mp3", 300000), Accepted(request));
        }
        qint64 resumedAt = -1;
        QVERIFY(Deliver("bob", request, file, &resumedAt));
        // Without a restart nothing was received before, and kept is still 0.
        QCOMPARE(resumedAt, kept);
        QCOMPARE(StatusOf(Entry("bob", "Album", "01.mp3")), QString("complete"));
        QCOMPARE(ReadAll(landed), file);
        if (!before.isEmpty())
            QCOMPARE(ReadAll(place), before);
        // One file when the place was free, otherwise the earlier one and the new one; a stray
        // partial would raise the count.
        QCOMPARE(QDir(D() + "/Album").entryList(QDir::Files).size(), before.isEmpty() ? 1 : 2);
    }

    // A profile saved by a version that recorded no download's file: in the
    // one-folder layout that version wrote the partial file straight at the
    // download's place. The next run resumes it there when nothing else can
    // claim it (no other download names the place, no download recorded a
    // file, shorter than announced); otherwise the file stays byte for byte
    // and the download takes a free name, as it does for any other file.
    void olderProfilePartialAtThePlace_data()
    {
        QTest::addColumn<bool>("oneFolder");
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("onDisk");
        QTest::addColumn<QString>("also");
        QTest::addColumn<qint64>("resumedAt");
        QTest::addColumn<QString>("lands");
        // 696320 is less than the announced 1000000, and nothing else claims the file, so the
        // transfer goes on from there.
        QTest::newRow("its partial") << true << true << 696320 << "" << qint64(696320) << "Album/01.mp3";
        QTest::newRow("no file") << true << true << 0 << "" << qint64(0) << "Album/01.mp3";
        // One byte more than announced: this cannot be a part of the download, so it is left
        // alone.
        QTest::newRow("longer than announced") << true << true << 1000001 << "" << qint64(0) << "Album/01 (1).mp3";
        QTest::newRow("place of two downloads") << true << true << 696320 << "second download" << qint64(0)
                                                << "Album/01 (1).mp3";
        QTest::newRow("another download's finished file") << true << true << 5000 << "finished download" << qint64(0)
                                                          << "Album/01 (1).mp3";
        // The entry names a file of its own with 100000 bytes. That one is resumed, and the longer
        // file at the place is not touched.
        QTest::newRow("a file recorded") << true << true << 696320 << "recorded" << qint64(100000)
                                         << "Album/01 (1).mp3";
        QTest::newRow("another download's file recorded") << true << true << 696320 << "other recorded"
                                                          << qint64(0) << "Album/01 (1).mp3";
        // Differs from the first row only in the marker that stays in the settings: a profile that
        // records files would have named this one, so an unrecorded file belongs to someone else.
        QTest::newRow("newer profile") << true << false << 696320 << "" << qint64(0) << "Album/01 (1).mp3";
        // With separate folders the running place is taken as the download's own, and the finished
        // file moves to "complete".
        QTest::newRow("two folders") << false << true << 696320 << "" << qint64(696320) << "complete/Album/01.mp3";
    }

    void olderProfilePartialAtThePlace()
    {
        QFETCH(bool, oneFolder);
        QFETCH(bool, older);
        QFETCH(int, onDisk);
        QFETCH(QString, also);
        QFETCH(qint64, resumedAt);
        QFETCH(QString, lands);
        Settings::Set("dont_split_downloads", oneFolder ? "yes" : "no");
        const QByteArray file = Pattern(1000000, 14);
        // Added before the file is written. In the one-folder layout a file of 1000001 bytes
        // already at the place would make the entry complete at once, and there would be nothing
        // to resume.
        const Item entry = M().AddDownload("bob", "01.mp3", "Album", file.size(), false, 0, "");
        const QString place = D() + (oneFolder ? "/Album/01.mp3" : "/downloading/Album/01.mp3");
        // The same seed as the full file, so these bytes are its true beginning and a resumed
        // download can end up identical.
        const QByteArray before = Pattern(onDisk, 14);
        if (onDisk > 0)
            Write(place, before);
        if (also == "second download" || also == "finished download") {
            // For the finished case carol's size equals what is on disk, so her entry is complete
            // as soon as it is added. Otherwise it is a second waiting download for the same
            // place.
            const qint64 size = also == "finished download" ? onDisk : file.size();
            const Item carols = M().AddDownload("carol", "01.mp3", "Album", size, false, 0, "");
            QCOMPARE(StatusOf(carols), QString(also == "finished download" ? "complete" : "queued"));
        }
        if (also == "recorded") {
            Write(D() + "/Album/01 (1).mp3", file.left(100000));
            entry += d.GetType("download_local_path")->GetItem(Value(D() + "/Album/01 (1).mp3"));
        }
        const QString others = D() + "/Album/02.mp3";
        if (also == "other recorded") {
            Write(others, "carol's partial");
            M().AddDownload("carol", "02.mp3", "Album", file.size(), false, 0, "") +=
                d.GetType("download_local_path")->GetItem(Value(others));
        }
        // Removing this key before the save makes the profile look like one from before files were
        // recorded.
        if (older)
            Settings::Key("download_local_paths_recorded").Remove();
        QVERIFY(!entry.IsConnected("download_local_path") || also == "recorded");
        dataSaver->Save(Prefix());
        Stop();
        Start();
        QCOMPARE(Request(Peer("bob"), 60, "Album\\01.mp3", file.size()), Accepted(60));
        qint64 offset = -1;
        QVERIFY(Deliver("bob", 60, file, &offset));
        QCOMPARE(offset, resumedAt);
        QCOMPARE(ReadAll(D() + "/" + lands), file);
        // The list of files must match exactly: the landed file, the one left at the place when a
        // free name was taken, and carol's recorded partial. A forgotten leftover anywhere in the
        // tree fails the comparison.
        QStringList expected{D() + "/" + lands};
        if (onDisk > 0 && lands.endsWith("(1).mp3")) {
            QCOMPARE(ReadAll(place), before);
            expected << place;
        }
        if (also == "other recorded")
            expected << others;
        QStringList found;
        for (QDirIterator it(D(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            found << it.next();
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A taken name gives "name (1).ext" and the record names the real file;
    // a source gone before the end sets "local error" and records nothing.
    void completionCollisionAndMissingSource()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        // Both the plain name and "(1)" are taken, so the search for a free name has to go on to
        // "(2)".
        Write(D() + "/complete/Album/01.mp3", "older file");
        Write(D() + "/complete/Album/01 (1).mp3", "older file too");
        M().AddDownload("bob", "01.mp3", "Album", 20000, false, 0, "");
        M().AddDownload("bob", "02.mp3", "Album", 20000, false, 0, "");
        QCOMPARE(Request(bob, 1, "Album\\01.mp3", 20000), Accepted(1));
        QSignalSpy records(mp_manager.get(), &TransferQueueManager::CompleteDownloadAdded);
        const QByteArray file = Pattern(20000, 3);
        QVERIFY(Deliver("bob", 1, file));
        QCOMPARE(ReadAll(D() + "/complete/Album/01.mp3"), QByteArray("older file"));
        QCOMPARE(ReadAll(D() + "/complete/Album/01 (2).mp3"), file);
        // The record must carry the name the file really got, not the one that was asked for.
        QCOMPARE(records.first().first().value<Item>()["complete_download_filename"].AsString(),
                 QString("01 (2).mp3"));

        QCOMPARE(Request(bob, 2, "Album\\02.mp3", 20000), Accepted(2));
        FakePeer& connection = FileConnection("bob", 2);
        QByteArray offset;
        QVERIFY(connection.WaitForRaw(offset, 8));
        // On a Unix system an open file can be removed and still be written. The transfer
        // therefore runs to its last byte, and the loss shows only when the file is to be moved.
        QVERIFY(QFile::remove(D() + "/downloading/Album/02.mp3"));
        const Item second = Entry("bob", "Album", "02.mp3");
        connection.SendRaw(Pattern(20000, 4));
        QVERIFY(QTest::qWaitFor([&] { return StatusOf(second) == "local error"; }, 10000));
        // Still the one record of the first file: the failed move adds none.
        QCOMPARE(records.count(), 1);
        QVERIFY(!QFileInfo::exists(D() + "/complete/Album/02.mp3"));
    }

    // Names from peers that would add or climb folders are refused; what is
    // accepted lands inside the download folder and nowhere else.
    void hostileNames_data()
    {
        // An empty "landed" means that the download must be refused; otherwise it is the path
        // below the download folder where the file has to arrive.
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QString>("landed");
        QTest::newRow("two dots") << QByteArray("Album") << QByteArray("..") << QByteArray() << "";
        QTest::newRow("one dot") << QByteArray("Album") << QByteArray(".") << QByteArray() << "";
        QTest::newRow("empty") << QByteArray("Album") << QByteArray() << QByteArray() << "";
        QTest::newRow("slash") << QByteArray("Album") << QByteArray("../../outside/x") << QByteArray() << "";
        QTest::newRow("backslash") << QByteArray("Album") << QByteArray("..\\..\\outside\\x") << QByteArray()
                                   << "";
        // The explicit length of 7 keeps the bytes after the zero, where a plain C string would
        // end at "x".
        QTest::newRow("nul") << QByteArray("Album") << QByteArray("x\0/../y", 7) << QByteArray() << "";
        QTest::newRow("local subfolder climbs") << QByteArray("Album") << QByteArray("x") << QByteArray("../outside")
                                                << "";
        QTest::newRow("local subfolder two dots") << QByteArray("Album") << QByteArray("x") << QByteArray("..")
                                                  << "";
        // A remote folder is cleaned and not refused: the climbing parts are dropped and "outside"
        // becomes an ordinary folder under "complete". A climbing local subfolder is refused, as
        // the rows above show.
        QTest::newRow("folder climbs") << QByteArray("..\\..\\outside") << QByteArray("x") << QByteArray()
                                       << "complete/outside/x";
        QTest::newRow("folder of dots") << QByteArray("..\\..") << QByteArray("x") << QByteArray() << "complete/x";
        QTest::newRow("absolute folder") << QByteArray("/etc") << QByteArray("x") << QByteArray()
                                         << "complete/etc/x";
        QTest::newRow("very long name") << QByteArray("Album") << QByteArray(300, 'n') << QByteArray() << "";
        QTest::newRow("ordinary") << QByteArray("Album") << QByteArray("a b.mp3") << QByteArray()
                                  << "complete/Album/a b.mp3";
    }

    void hostileNames()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, local);
        QFETCH(QString, landed);
        FakePeer& bob = Peer("bob");
        const Item entry = M().AddDownload("bob", name.toStdString(), folder.toStdString(), 1000, false,
                                           local.isEmpty() ? 0 : 0, local.toStdString());
        SetOnline("bob", true);
        const QByteArray path = folder + "\\" + name;
        if (landed.isEmpty()) {
            // The refused entry stays in the list with its status, and a later offer of the same
            // path gets "Cancelled" instead of starting a transfer.
            QCOMPARE(StatusOf(entry), QString("local error"));
            QCOMPARE(Request(bob, 9, path, 1000), Refused(9, "Cancelled"));
        } else {
            Message message;
            QVERIFY(NextMessage(bob, message));
            // The peer is asked with its own bytes, although the local folder was cleaned; a
            // cleaned path would name a file the peer does not have.
            QCOMPARE(message.m_fields, PeerWire().Bytes(path).Data());
            QCOMPARE(Request(bob, 9, path, 1000), Accepted(9));
            QVERIFY(Deliver("bob", 9, Pattern(1000, 5)));
            QCOMPARE(ReadAll(D() + "/" + landed), Pattern(1000, 5));
        }
        QCOMPARE(FilesOutsideDownloads(), QStringList());
    }

    // A name longer than the file system takes is refused when the download
    // is added, with a line that says why, and never asked for: not when the
    // user comes online again, not when the peer offers it.
    void overlongNamesAreRefusedOnce_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<bool>("refused");
        // 255 bytes is the usual limit for one name on Linux file systems, so this row must pass
        // and the next one, a byte longer, must not.
        QTest::newRow("name of 255 bytes") << QByteArray("Album") << QByteArray(255, 'n') << false << false;
        QTest::newRow("name of 256 bytes") << QByteArray("Album") << QByteArray(256, 'n') << false << true;
        QTest::newRow("name of 300 bytes") << QByteArray("Album") << QByteArray(300, 'n') << false << true;
        // The limit holds for each folder too: at level 0 the last remote folder becomes a local
        // one, and 300 bytes are too many.
        QTest::newRow("folder of 300 bytes") << QByteArray("Music\\" + QByteArray(300, 'f')) << QByteArray("x")
                                             << false << true;
        QTest::newRow("path beyond PATH_MAX") << QByteArray("Album") << QByteArray("x") << true << true;
    }

    void overlongNamesAreRefusedOnce()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(bool, deep);
        QFETCH(bool, refused);
        // Seventeen parts of 241 characters make 4097, over Linux's PATH_MAX of 4096, while each
        // folder name stays at 240 and is allowed by itself. The total length alone causes the
        // refusal.
        if (deep)
            Settings::Set("download_folder", D() + QString("/" + QString(240, 'd')).repeated(17));
        FakePeer& bob = Peer("bob");
        const Item entry = M().AddDownload("bob", name.toStdString(), folder.toStdString(), 1000, false, 0, "");
        SetOnline("bob", true);
        const QByteArray path = folder + "\\" + name;
        Message message;
        if (!refused) {
            QVERIFY(NextMessage(bob, message));
            QCOMPARE(Request(bob, 9, path, 1000), Accepted(9));
            QVERIFY(Deliver("bob", 9, Pattern(1000, 12)));
            QCOMPARE(ReadAll(D() + "/complete/Album/" + name), Pattern(1000, 12));
            return;
        }
        QCOMPARE(StatusOf(entry), QString("local error"));
        // Coming online is what sends waiting requests, so bob leaves and returns to give the
        // entry a second chance to be asked for.
        SetOnline("bob", false);
        SetOnline("bob", true);
        QVERIFY(!NextMessage(bob, message, 300));
        QCOMPARE(Request(bob, 9, path, 1000), Refused(9, "Cancelled"));
        QCOMPARE(StatusOf(entry), QString("local error"));
        // One line for the refusal at the add; neither the return of the user nor the peer's offer
        // may write it again.
        QCOMPARE(mp_log->m_texts.filter("Not queueing").size(), 1);
        QVERIFY(mp_log->m_texts.filter("Not queueing").first().endsWith(
            ": the name is too long for the local file system"));
        QCOMPARE(FilesOutsideDownloads(), QStringList());
    }

    // A running folder that is a link to elsewhere is never written through.
    void linkOutOfTheDownloadFolderIsRefused()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        // The link takes the place of the folder that the download would otherwise make for
        // itself.
        QDir().mkpath(D() + "/downloading");
        QVERIFY(QFile::link(Outside(), D() + "/downloading/Album"));
        const Item entry = M().AddDownload("bob", "x", "Album", 1000, false, 0, "");
        // The request is still accepted, because the link matters only when the file is opened.
        // That happens with the file connection, which is closed without being served.
        QCOMPARE(Request(bob, 3, "Album\\x", 1000), Accepted(3));
        FakePeer& connection = FileConnection("bob", 3);
        QVERIFY(connection.WaitForDisconnect());
        QCOMPARE(StatusOf(entry), QString("local error"));
        QCOMPARE(QDir(Outside()).entryList(QDir::Files), QStringList());
    }

    // Names that differ only by case are two files.
    void namesDifferingByCaseStayApart()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        // Different sizes and patterns show up any mix-up between the two. The test needs a file
        // system that tells upper from lower case.
        M().AddDownload("bob", "Song.mp3", "A", 5000, false, 0, "");
        M().AddDownload("bob", "song.mp3", "A", 6000, false, 0, "");
        QCOMPARE(Request(bob, 1, "A\\Song.mp3", 5000), Accepted(1));
        QVERIFY(Deliver("bob", 1, Pattern(5000, 6)));
        QCOMPARE(Request(bob, 2, "A\\song.mp3", 6000), Accepted(2));
        QVERIFY(Deliver("bob", 2, Pattern(6000, 7)));
        QCOMPARE(ReadAll(D() + "/complete/A/Song.mp3"), Pattern(5000, 6));
        QCOMPARE(ReadAll(D() + "/complete/A/song.mp3"), Pattern(6000, 7));
    }

    // The answers to a peer's transfer request, by what the queue holds.
    void transferRequestAnswers_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("entries");
        // An empty reason means that the request must be accepted. The last column is the number
        // of entries afterwards: an accepted offer of an unknown file makes one, a refused offer
        // does not.
        QTest::newRow("unknown, not trusted") << "none" << "Cancelled" << 0;
        QTest::newRow("unknown, user list trusted") << "trusted" << "" << 1;
        QTest::newRow("unknown, group accepts") << "group" << "" << 1;
        QTest::newRow("complete") << "complete" << "Complete" << 1;
        QTest::newRow("paused") << "paused" << "Cancelled" << 1;
        QTest::newRow("removed, trusted") << "removed" << "Cancelled" << 0;
        QTest::newRow("denied") << "denied" << "" << 1;
        QTest::newRow("negative size") << "negative" << "Cancelled" << 1;
    }

    void transferRequestAnswers()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QFETCH(int, entries);
        const Item user = d.GetType("user")->GetItem(Value("bob"));
        const Item listed = d.GetType("in_user_list")->NewItem();
        // The removed case lists the user and turns the setting on as well, so its refusal can
        // come only from the removal.
        if (setup == "trusted" || setup == "removed") {
            user += listed;
            Settings::Set("accept_userlist_uploads", "yes");
        } else if (setup == "group") {
            // Here the permission hangs on the group the listed user belongs to, and the general
            // setting is left alone.
            user += listed;
            const Item group = d.GetType("user_list_group")->GetItem(Value("friends"));
            listed += group;
            group += d.GetType("accept_uploads")->GetGlobalNullItem();
        }
        // These cases need an entry before the request comes; the first three test a file the
        // queue has not heard of.
        if (setup != "none" && setup != "trusted" && setup != "group") {
            const Item entry = M().AddDownload("bob", "f.bin", "S", 1000, false, 0, "");
            if (setup == "complete")
                M().SetDownloadEntryStatus(entry, "complete");
            if (setup == "paused")
                M().PauseDownload(entry);
            if (setup == "removed")
                M().RemoveDownload(entry);
            if (setup == "denied")
                M().SetDownloadEntryStatus(entry, "denied");
        }
        FakePeer& bob = Peer("bob");
        // The negative case offers -5 bytes for an entry that waits for 1000; the entry stays, but
        // the request is refused.
        const qint64 size = setup == "negative" ? -5 : 1000;
        QCOMPARE(Request(bob, 4, "S\\f.bin", size), reason.isEmpty() ? Accepted(4) : Refused(4, reason));
        QCOMPARE(int(d.GetType("download_entry")->GetItems().size()), entries);
        if (setup == "trusted") {
            // The entry made by the offer looks like one the user added: it is queued, takes order
            // number 1, moves the counter to 2 and gets its size from the request.
            const Item entry = Entry("bob", "S", "f.bin");
            QCOMPARE(StatusOf(entry), QString("queued"));
            QCOMPARE(entry["download_order"].AsString(), QString("1"));
            QCOMPARE(Settings::Get("transfer_order_counter"), QString("2"));
            QCOMPARE(entry["file_size"].AsString(), QString("1000"));
        }
    }

    // Files the peer offers by paths that folder, "\\" and name do not give
    // back (last separator "/", no separator) are asked for by the very
    // bytes offered, on the offer and again on a retry.
    void offeredPathsAreAskedForAsAnnounced()
    {
        Settings::Set("accept_userlist_uploads", "yes");
        d.GetType("user")->GetItem(Value("bob")) += d.GetType("in_user_list")->NewItem();
        SetOnline("bob", true);
        FakePeer& bob = Peer("bob");
        // The first path splits into "S\sub" and "f.bin", and joining those gives "S\sub\f.bin",
        // which is not what was offered. "lone.bin" has no folder at all. The third is the
        // ordinary form, for comparison.
        for (const QByteArray& path : {QByteArray("S\\sub/f.bin"), QByteArray("lone.bin"), QByteArray("S\\g.bin")}) {
            bob.SendFrame(PeerWire().U32(PM_QUEUE_DOWNLOAD).Bytes(path).I64(10));
            Message asked;
            QVERIFY(NextMessage(bob, asked));
            QCOMPARE(asked.m_code, quint32(PM_QUEUE_UPLOAD));
            QCOMPARE(asked.m_fields, QByteArray(PeerWire().Bytes(path)));
        }
        const Item entry = Entry("bob", "S\\sub", "f.bin");
        // A retry starts from the stored entry and no longer from the offer, so this shows that
        // the original bytes are kept with it.
        M().SetDownloadEntryStatus(entry, "aborted");
        M().RequeueDownload(entry);
        Message asked;
        QVERIFY(NextMessage(bob, asked));
        QCOMPARE(asked.m_fields, QByteArray(PeerWire().Bytes("S\\sub/f.bin")));
    }

    // A request to be sent a file is refused with "Queued" and goes on as
    // the peer's queue request.
    void uploadDirectionIsHandedToTheUploadQueue()
    {
        QSignalSpy asked(mp_messenger.get(), &PeerMessenger::QueueUploadRequested);
        FakePeer& bob = Peer("bob");
        // Direction 0, so no size is sent. The refusal only puts the peer off: the same path must
        // come out of the signal as a queue request.
        QCOMPARE(Request(bob, 8, "Mine\\song.mp3", 0, 0), Refused(8, "Queued"));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().at(1).toString(), QString("Mine\\song.mp3"));
    }

    // File connections: an unknown number and a second connection for the
    // same number are closed without a byte; a paused entry refuses its own.
    void fileConnectionsTakenOnce()
    {
        FakePeer& bob = Peer("bob");
        const Item first = M().AddDownload("bob", "a.bin", "S", 50000, false, 0, "");
        const Item second = M().AddDownload("bob", "b.bin", "S", 50000, false, 0, "");
        // No request was made with this number.
        FakePeer& unknown = FileConnection("bob", 999);
        QVERIFY(unknown.WaitForDisconnect());
        QByteArray bytes;
        QVERIFY(!unknown.WaitForRaw(bytes, 1, 0));

        QCOMPARE(Request(bob, 11, "S\\a.bin", 50000), Accepted(11));
        // Request numbers are chosen by the peer, and here one is used twice. The later request
        // takes number 11 over, so the first entry must lose it.
        QCOMPARE(Request(bob, 11, "S\\b.bin", 50000), Accepted(11));
        QVERIFY(!first.IsConnected("remote_transfer_req"));
        // The partial file gives b.bin an offset of its own: reading 1000 proves that the
        // connection serves the second entry, since a.bin would start at 0.
        Write(D() + "/downloading/S/b.bin", Pattern(1000, 8));
        FakePeer& running = FileConnection("bob", 11);
        QVERIFY(running.WaitForRaw(bytes, 8));
        QCOMPARE(qFromLittleEndian<qint64>(bytes.constData()), qint64(1000));
        QCOMPARE(StatusOf(second), QString("downloading"));
        FakePeer& again = FileConnection("bob", 11);
        QVERIFY(again.WaitForDisconnect());
        // Turning away the second connection must not disturb the one that is running.
        QVERIFY(running.IsConnected());

        QCOMPARE(Request(bob, 12, "S\\a.bin", 50000), Accepted(12));
        // Paused after the request was accepted, so the number is valid and the status alone makes
        // the client close the connection.
        M().PauseDownload(first);
        FakePeer& paused = FileConnection("bob", 12);
        QVERIFY(paused.WaitForDisconnect());
        QCOMPARE(StatusOf(first), QString("paused"));
    }

    // A request while the download runs aborts it first; a new size is taken
    // over, and a partial file longer than it starts over.
    void requestWhileRunningAndSizeChange()
    {
        FakePeer& bob = Peer("bob");
        const Item entry = M().AddDownload("bob", "c.bin", "S", 50000, false, 0, "");
        QCOMPARE(Request(bob, 21, "S\\c.bin", 50000), Accepted(21));
        FakePeer& running = FileConnection("bob", 21);
        QByteArray bytes;
        QVERIFY(running.WaitForRaw(bytes, 8));
        running.SendRaw(Pattern(50000, 9).left(30000));
        const QString partial = D() + "/downloading/S/c.bin";
        // More than 5000 bytes must be on disk before the next request, or the partial file would
        // not be longer than the new size and would be a fair start for it.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= 8192; }, 10000));
        QCOMPARE(Request(bob, 22, "S\\c.bin", 5000), Accepted(22));
        // The answer comes after the running transfer was stopped, so the status can be checked
        // without waiting.
        QCOMPARE(StatusOf(entry), QString("aborted"));
        QVERIFY(running.WaitForDisconnect());
        QCOMPARE(entry["file_size"].AsString(), QString("5000"));
        // At least 8192 bytes were there and only 5000 are announced now, so the partial file is
        // removed and the next offset is 0.
        QVERIFY(!QFileInfo::exists(partial));
        qint64 offset = -1;
        QVERIFY(Deliver("bob", 22, Pattern(5000, 10), &offset));
        QCOMPARE(offset, qint64(0));
        QCOMPARE(ReadAll(D() + "/complete/S/c.bin"), Pattern(5000, 10));
    }

    // One local file takes one transfer at a time: the second user's request
    // for the same target waits with "Queued".
    void oneTransferPerLocalFile()
    {
        FakePeer& bob = Peer("bob");
        FakePeer& carol = Peer("carol");
        // The local path does not contain the user, so the same folder and name from two users
        // meet in one file.
        M().AddDownload("bob", "same.bin", "S", 40000, false, 0, "");
        M().AddDownload("carol", "same.bin", "S", 40000, false, 0, "");
        QCOMPARE(Request(bob, 31, "S\\same.bin", 40000), Accepted(31));
        FakePeer& running = FileConnection("bob", 31);
        QByteArray bytes;
        QVERIFY(running.WaitForRaw(bytes, 8));
        // "Queued" and not "Cancelled": carol's entry stays and can have its turn when bob's
        // transfer is over.
        QCOMPARE(Request(carol, 32, "S\\same.bin", 40000), Refused(32, "Queued"));
    }

    // The notices of the remote user: retries bounded until the five-minute
    // clean-up, a denial even of a finished download (its file stays).
    void noticesFromTheUploader()
    {
        FakePeer& bob = Peer("bob");
        SetOnline("bob", true);
        const Item entry = M().AddDownload("bob", "n.bin", "S", 100, false, 0, "");
        Message message;
        QVERIFY(NextMessage(bob, message));
        for (int notice = 0; notice < 4; ++notice)
            bob.SendFrame(PeerWire().U32(PM_UPLOAD_FAILED).Str("S\\n.bin"));
        // Reads until the peer has heard nothing for half a second. Of the four notices three
        // bring a new queue request and the fourth only the log line, while the entry stays
        // queued.
        int requests = 0;
        while (NextMessage(bob, message, 500))
            requests += message.m_code == PM_QUEUE_UPLOAD;
        QCOMPARE(requests, 3);
        QCOMPARE(mp_log->Count("Requeue denied."), 1);
        QCOMPARE(StatusOf(entry), QString("queued"));
        // The tick clears the count of retries, so the fifth notice is answered with a request
        // again.
        FireTimer(TimerManager::Obj()->everyFiveMinutes);
        bob.SendFrame(PeerWire().U32(PM_UPLOAD_FAILED).Str("S\\n.bin"));
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(message.m_code, quint32(PM_QUEUE_UPLOAD));

        bob.SendFrame(PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("S\\n.bin").U32(17));
        QVERIFY(QTest::qWaitFor([&] { return entry["place_in_line"].AsString() == "17"; }, 5000));
        // Puts a finished file in place and sets the status by hand, which gives a complete entry
        // without a transfer.
        Write(D() + "/complete/S/n.bin", QByteArray(100, 'z'));
        M().SetDownloadEntryStatus(entry, "complete");
        bob.SendFrame(PeerWire().U32(PM_UPLOAD_DENIED).Str("S\\n.bin").Str("File not shared."));
        QVERIFY(QTest::qWaitFor([&] { return StatusOf(entry) == "denied"; }, 5000));
        QCOMPARE(entry["denial_reason"].AsString(), QString("File not shared."));
        QCOMPARE(ReadAll(D() + "/complete/S/n.bin"), QByteArray(100, 'z'));
    }

    // The half-minute duty asks again once ten minutes have passed since the
    // last queue request, and asks for places in line when they are due.
    void halfMinuteDutyAsksAgain()
    {
        // Made before the first queue request, so that the time noted for it comes from this clock
        // too.
        FakeClock clock;
        FakePeer& bob = Peer("bob");
        const Item entry = M().AddDownload("bob", "p.bin", "S", 100, false, 0, "");
        SetOnline("bob", true);
        Message message;
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(message.m_code, quint32(PM_QUEUE_UPLOAD));
        // 599 seconds, one short of ten minutes: the tick asks for the place in line but must not
        // repeat the queue request.
        clock.AdvanceMSecs(599000);
        KeepAlive(bob, entry, 1);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(message.m_code, quint32(PM_UPLOAD_PLACE_IN_LINE_REQUEST));
        QCOMPARE(message.m_fields, PeerWire().Str("S\\p.bin").Data());
        QVERIFY(!NextMessage(bob, message, 200));
        // Now exactly 600 seconds have passed, which is enough. The queue request must be the next
        // message, so no second question about the place may come before it.
        clock.AdvanceMSecs(1000);
        KeepAlive(bob, entry, 2);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QVERIFY(NextMessage(bob, message));
        QCOMPARE(message.m_code, quint32(PM_QUEUE_UPLOAD));
    }
};

// Starts the tests with a core application, which supplies the event loop that sockets and timers
// need, without a display.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"

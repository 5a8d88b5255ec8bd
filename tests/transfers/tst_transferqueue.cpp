/*
 * Runs the transfer manager against a store in a temporary directory and checks what it loads,
 * removes, hands over and stops. Before each test the saved files are wiped and a new saver and
 * manager are built, so a test begins as a first start. A restart is played by saving to the same
 * path prefix and building both again, after which the test reads the result back through the
 * global store d or Settings. The manager has to exist before the load, and it is destroyed before
 * the saver. Tests that need a network use loopback peers or a fake server.
 */
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "server/ServerCodes.h"
#include "server/ServerEndpoint.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakePeer.h"
#include "support/FakeServer.h"
#include "support/PeerWire.h"
#include "support/RecordingPeerServerLink.h"
#include "transfers/DownloadThread.h"
#include "transfers/TransferQueueManager.h"
#include "transfers/UploadThread.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include "support/TimerTicks.h"
#include "support/TransferStore.h"

#include <QtTest>
#include <memory>

// The transfer manager's life: schema, settings, what a restart restores,
// the counts and the division of the speed limits, the progress values and
// the shutdown with workers still running.
class TestTransferQueue : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the manager goes before the saver, and the
    // directory outlives both.
    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<TransferQueueManager> m_manager;
    // Counts the signal since the last Start, which sets it back to 0 before loading.
    int m_transfersLoaded = 0;

    // The last part begins with a dot, so files named after it count as hidden on Unix; init has
    // to list hidden files to find them.
    QString Prefix() const { return m_dir.path() + "/.Larkspur"; }

    void Start()
    {
        m_manager.reset();
        // Without this reset the assignment below would build the new saver while the old one
        // still lived, because the right side is evaluated first.
        m_saver.reset();
        m_saver = StartTransferStore();
        m_manager.reset(new TransferQueueManager);
        m_transfersLoaded = 0;
        // Connected before the load, so that a signal sent from inside Load is counted too.
        connect(m_manager.get(), &TransferQueueManager::TransfersLoaded, this, [this] { ++m_transfersLoaded; });
        dataSaver->Load(Prefix());
    }

    void Restart()
    {
        // Saving comes first because Start destroys the manager and the saver.
        dataSaver->Save(Prefix());
        Start();
    }

    // Adds a new entry on each call, even for a user who already has one, which the tracking test
    // relies on. With an empty status no status link is made at all. The entry lives in the store,
    // so callers may drop the returned handle.
    static Item Entry(TransferDirection i_direction, const QString& i_user, const QString& i_status)
    {
        const TransferTypes& types = TypesOf(i_direction);
        const Item entry = d.GetType(types.mp_entry)->NewItem();
        entry += d.GetType("user")->GetItem(Value(i_user));
        if (!i_status.isEmpty())
            entry += d.GetType(types.mp_status)->GetItem(Value(i_status));
        return entry;
    }

    static QString StatusOf(const Item& i_entry) { return i_entry["download_entry_status"].AsString(); }

    // The order is whatever GetItems yields; the callers compare with lists of one element, so it
    // does not matter to them.
    static QStringList Extensions()
    {
        QStringList values;
        for (const Item& extension : d.GetType("excluded_download_extension")->GetItems())
            values << extension.AsString();
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QDir::homePath() follows HOME on Unix, so this has to happen before the first manager is
        // built and before the data functions compute the expected download folder.
        qputenv("HOME", m_dir.path().toUtf8());
    }

    void init()
    {
        // Qt Test calls init before each data row too, so no row sees files saved by the row
        // before it.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.path() + "/" + name);
        Start();
    }

    // Carries out the deletions that a test left queued through deleteLater, without needing an
    // event loop to return first.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_saver.reset();
        // The store is emptied last, once the manager and the saver that worked on it are gone.
        d.Reset();
    }

    void globalPointerFollowsTheInstance()
    {
        QCOMPARE(transferQueueManager, m_manager.get());
        // Leaves the member empty for the next init; resetting an empty pointer there does
        // nothing.
        m_manager.reset();
        QCOMPARE(transferQueueManager, nullptr);
    }

    void firstStartHoldsEveryDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("download_folder") << "download_folder" << QDir::homePath() + "/Larkspur Downloads";
        const QList<QStringList> rows = {
            {"transfer_order_counter", "1"},
            {"transfer_req_counter", "1"},
            {"upload_speed_limit", "0"},
            {"upload_speed_limit_enabled", "no"},
            {"download_speed_limit", "0"},
            {"download_speed_limit_enabled", "no"},
            {"upload_slots", "1"},
            {"check_for_empty_shares", "no"},
            {"empty_share_message", "It looks like you're not sharing any files. Please share something before "
                                    "downloading anything from my own shares. Thanks."},
            {"max_queued_uploads_per_user", "200"},
            {"max_queued_mb_per_user", "500"},
            {"max_queued_uploads_per_user_enabled", "no"},
            {"max_queued_mb_per_user_enabled", "no"},
        };
        for (const QStringList& row : rows)
            QTest::newRow(qPrintable(row[0])) << row[0] << row[1];
    }

    void firstStartHoldsEveryDefault()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(Settings::Get(key.toUtf8()), value);
        // The signal must come exactly once per load, even though init has removed the files and
        // there is nothing to restore.
        QCOMPARE(m_transfersLoaded, 1);
    }

    // Only the statuses whose transfers run carry the flag.
    void activeStatusesAreFlagged()
    {
        // The flag depends on the direction: "uploading" is active for an upload entry but not for
        // a download entry, and "requesting" as a download status carries no flag either.
        const QList<QPair<const char*, QStringList>> active = {
            {"download_entry_status", {"downloading"}},
            {"upload_entry_status", {"requesting", "connecting", "uploading"}},
        };
        for (const auto& type : active) {
            // Ten statuses are tried on both types, twenty checks in all, so a flag set on the
            // wrong status fails as surely as a missing one.
            for (const char* status : {"queued", "requesting", "connecting", "uploading", "downloading",
                                          "complete", "paused", "aborted", "denied", "local error"})
                QCOMPARE(d.GetType(type.first)->GetItem(Value(status)).IsConnected("is_active"),
                         type.second.contains(QString(status)));
        }
    }

    // A download that was running, failed or waiting comes back queued; a
    // finished or paused one stays; none gets a change time. Users go along.
    void restartRestoresDownloadStatus_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("restored");
        for (const char* status : {"downloading", "aborted", "denied", "local error", "queued", ""})
            QTest::newRow(status[0] ? status : "no status") << status << "queued";
        for (const char* status : {"complete", "paused"})
            QTest::newRow(status) << status << status;
    }

    void restartRestoresDownloadStatus()
    {
        QFETCH(QString, saved);
        QFETCH(QString, restored);
        const Item entry = Entry(TransferDirection::Download, "carol", saved);
        entry += d.GetType("file_size")->GetItem(Value("123456"));
        entry += d.GetType("file_name")->GetItem(Value("song.mp3"));
        // A queued upload is saved next to the download to show that uploads do not survive a
        // restart; the last check expects none.
        Entry(TransferDirection::Upload, "dave", "queued");
        Restart();
        const ItemSet entries = d.GetType("download_entry")->GetItems();
        QCOMPARE(int(entries.size()), 1);
        // Turning the set into a single item is meaningful only because the size was just checked
        // to be 1.
        const Item loaded = entries;
        QCOMPARE(StatusOf(loaded), restored);
        QVERIFY(!loaded.IsConnected("last_status_change_time"));
        QCOMPARE(loaded["user"].AsString(), QString("carol"));
        QCOMPARE(loaded["file_size"].AsString(), QString("123456"));
        QCOMPARE(loaded["file_name"].AsString(), QString("song.mp3"));
        QVERIFY(d.GetType("upload_entry")->GetItems().empty());
    }

    // Every user with a saved download, finished ones too, is watched once.
    void restartTracksEachDownloadUserOnce()
    {
        // Two entries for carol must lead to one request. With erin here and frank below, four
        // entries make three users.
        for (const char* user : {"carol", "carol", "erin"})
            Entry(TransferDirection::Download, user, "queued");
        Entry(TransferDirection::Download, "frank", "complete");
        dataSaver->Save(Prefix());
        FakeServer fake;
        QVERIFY(fake.Listen());
        qputenv(ServerEndpoint::kHostVariable, fake.HostAndPort().toUtf8());
        m_manager.reset();
        // The store is started without a manager, so that the server connection is up before any
        // download is loaded.
        m_saver = StartTransferStore();
        Settings::Set("username", "me");
        Settings::Set("password", "secret");
        Server server;
        server.Connect();
        QVERIFY(QTest::qWaitFor([&] { return server.IsConnected(); }, 5000));
        // Drops what was sent while connecting; the frames counted below then come from the
        // manager's construction and load.
        fake.ClearFrames();
        m_manager.reset(new TransferQueueManager);
        dataSaver->Load(Prefix());
        QVERIFY(fake.WaitForFrames(ServerCode::SM_ADD_USER, 3));
        QStringList tracked;
        for (const FakeServer::Frame& frame : fake.FramesWithCode(ServerCode::SM_ADD_USER))
            tracked << QString::fromUtf8(frame.m_fields.mid(4));
        // The requests may arrive in any order, so the names are sorted before the comparison.
        tracked.sort();
        QCOMPARE(tracked, QStringList({"carol", "erin", "frank"}));
        // The manager is a member and would outlive the local server; it is destroyed here while
        // the server still exists.
        m_manager.reset();
        // Later tests must not pick up the address of a fake server that is gone.
        qunsetenv(ServerEndpoint::kHostVariable);
    }

    // A saved value replaces the default, and the floors apply after the load.
    void savedValuesAfterARestart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("loaded");
        // The floors are 1 for slots, 10 for uploads and 50 for megabytes. The rows take a value
        // below each floor and one on it: 9 becomes 10, while 10 stays. Text that is no number
        // ends at the floor as well.
        QTest::newRow("slots 0") << "upload_slots" << "0" << "1";
        QTest::newRow("slots -2") << "upload_slots" << "-2" << "1";
        QTest::newRow("slots not a number") << "upload_slots" << "many" << "1";
        QTest::newRow("slots 1") << "upload_slots" << "1" << "1";
        QTest::newRow("slots 4") << "upload_slots" << "4" << "4";
        QTest::newRow("uploads 9") << "max_queued_uploads_per_user" << "9" << "10";
        QTest::newRow("uploads 10") << "max_queued_uploads_per_user" << "10" << "10";
        QTest::newRow("megabytes 49") << "max_queued_mb_per_user" << "49" << "50";
        QTest::newRow("megabytes 50") << "max_queued_mb_per_user" << "50" << "50";
        QTest::newRow("request counter") << "transfer_req_counter" << "57" << "57";
        QTest::newRow("upload limit") << "upload_speed_limit" << "250" << "250";
        QTest::newRow("limit switch") << "upload_speed_limit_enabled" << "yes" << "yes";
        QTest::newRow("download folder") << "download_folder" << "/srv/incoming" << "/srv/incoming";
    }

    void savedValuesAfterARestart()
    {
        QFETCH(QString, key);
        QFETCH(QString, saved);
        QFETCH(QString, loaded);
        Settings::Set("upload_speed_limit", "250");
        Settings::Set("upload_speed_limit_enabled", "yes");
        // Written after the two fixed values, so a row about one of those keys has the last word.
        Settings::Set(key.toUtf8(), saved);
        Restart();
        QCOMPARE(Settings::Get(key.toUtf8()), loaded);
        // Checked in each row: the saved "yes" must win over the default "no", whichever other key
        // was changed.
        QCOMPARE(Settings::Get("upload_speed_limit_enabled"), QString("yes"));
    }

    // ".ini" is excluded on a first start only: a user's removal stays.
    void firstStartExcludesIniOnly()
    {
        QCOMPARE(Extensions(), QStringList({".ini"}));
        d.GetType("excluded_download_extension")->HasItem(Value(".ini")).Remove();
        // With another extension saved, the list after the restart must be exactly this one: the
        // default has not come back and the user's own entry appears once.
        d.GetType("excluded_download_extension")->GetItem(Value(".nfo"));
        Restart();
        QCOMPARE(Extensions(), QStringList({".nfo"}));
    }

    // Removing a progress value frees it, exactly once; a value of 0 or no
    // number frees nothing. LeakSanitizer and AddressSanitizer watch the rest.
    void progressValuesAreFreedOnce()
    {
        // The order matters: the loop at the end picks the upload entry by the index of
        // "read_position".
        const char* const types[] = {"write_position", "read_position", "bytes_per_second", "last_receipt_time"};
        for (const char* type : types) {
            for (const char* value : {"0", "not a number"})
                d.GetType(type)->GetItem(Value(value)).Remove();
        }
        const Item download = Entry(TransferDirection::Download, "carol", "queued");
        const Item upload = Entry(TransferDirection::Upload, "carol", "queued");
        // The value holds a heap pointer that this test never deletes itself; removing the item
        // has to free it, with the type it was allocated as.
        download += d.GetType("write_position")->GetItem(Value(new qint64(5)));
        download += d.GetType("bytes_per_second")->GetItem(Value(new qint32(7)));
        download += d.GetType("last_receipt_time")->GetItem(Value(new QDateTime()));
        upload += d.GetType("read_position")->GetItem(Value(new qint64(9)));
        for (const char* type : types) {
            (type == types[1] ? upload : download)[type].Remove();
            QVERIFY(d.GetType(type)->GetItems().empty());
        }
    }

    // The shutdown tells every worker to stop and waits for each: two uploads
    // and a download whose peers have gone silent.
    void shutdownWaitsForEveryWorker()
    {
        QTemporaryDir files;
        QFile source(files.path() + "/source.bin");
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(QByteArray(100000, 'x'));
        source.close();
        std::vector<std::unique_ptr<FakePeer>> peers;
        // A QPointer turns null when its object is destroyed, so these lists show after the
        // shutdown whether threads and sockets were freed.
        QList<QPointer<QThread>> workers;
        QList<QPointer<QTcpSocket>> sockets;
        for (int index = 0; index < 3; ++index) {
            peers.push_back(std::make_unique<FakePeer>());
            auto* socket = new QTcpSocket;
            socket->connectToHost(QHostAddress::LocalHost, peers.back()->Listen());
            QVERIFY(socket->waitForConnected(5000) && peers.back()->WaitAccepted());
            // Indexes 0 and 1 become uploads, index 2 the download.
            const bool upload = index < 2;
            auto* file = new QFile(source.fileName());
            QVERIFY(file->open(upload ? QIODevice::ReadOnly : QIODevice::Append));
            // The cast gives both branches a common type; two unrelated derived pointers would not
            // compile in one conditional. The download expects 200000 bytes and starts at 100000,
            // the size of the file, so it waits for 100000 bytes that no peer sends.
            TransferThread* thread = upload ? static_cast<TransferThread*>(new UploadThread(socket, file, index))
                                            : new DownloadThread(socket, file, 200000, 100000);
            const TransferDirection direction = upload ? TransferDirection::Upload : TransferDirection::Download;
            m_manager->StartWorker(direction, Entry(direction, "carol", ""), thread, 0);
            workers << thread;
            sockets << socket;
        }
        QByteArray request;
        // Four bytes from each upload prove that its worker has started and sent its request
        // number; it then gets no offset in reply.
        QVERIFY(peers[0]->WaitForRaw(request, 4) && peers[1]->WaitForRaw(request, 4));
        for (const QPointer<QThread>& worker : workers)
            QVERIFY(worker->isRunning());
        // The destructor must return only after the workers have ended. The checks below read the
        // pointers directly afterwards, so a thread or socket still waiting for deletion would
        // fail them.
        m_manager.reset();
        for (int index = 0; index < 3; ++index) {
            QVERIFY(workers[index].isNull());
            QVERIFY(sockets[index].isNull());
            QVERIFY(peers[index]->WaitForDisconnect());
        }
    }

    // A file connection that a peer opens matches no transfer yet: the
    // messenger hands it over and it is closed.
    void offeredFileConnectionIsClosed()
    {
        m_manager.reset();
        m_saver = StartTransferStore();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The system picks a free port for the probe, which is closed again so that the messenger
        // can listen there.
        const quint16 port = probe.serverPort();
        probe.close();
        Settings::Set("listening_port", QString::number(port));
        Settings::Set("obfuscated_listening_port", QString::number(port + 1));
        PeerMessenger messenger(std::make_unique<RecordingPeerServerLink>());
        m_manager.reset(new TransferQueueManager);
        messenger.DataLoaded();
        QVERIFY(messenger.ListeningPort() != 0);
        FakePeer peer;
        QVERIFY(peer.ConnectTo(messenger.ListeningPort()));
        // The request number follows the framed init message as four raw bytes in the same send,
        // so both may reach the messenger together.
        peer.SendRaw(peer.FrameBytes(PeerWire::Init("bob", "F")) + PeerWire().U32(4711).Data());
        QVERIFY(peer.WaitForDisconnect());
        // Destroys the manager while the messenger, a local object, is still alive.
        m_manager.reset();
    }

    // The end of the run once the user asked to finish the uploads: not while
    // an upload waits, then on the next tick of the half-minute timer.
    // Kept last: ending the event loop leaves the thread's quit flag set.
    void finishUploadsAndQuitEndsTheLoop()
    {
        Settings::SetUnsaved("finish_uploads_and_quit", "yes");
        const Item waiting = Entry(TransferDirection::Upload, "carol", "queued");
        // With the upload still queued the tick must not end the loop, so the posted exit gives 7.
        QCOMPARE(TickInLoop(), 7);
        waiting.Remove();
        QCOMPARE(TickInLoop(), 0);
    }

private:
    // Fires the half-minute timer inside an event loop, then asks the loop to
    // end with 7: the loop returns 0 when the tick ended it first.
    static int TickInLoop()
    {
        QEventLoop loop;
        // Posted during the tick, the exit with 7 waits for the loop's next pass.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                FireTimer(TimerManager::Obj()->everyHalfMinute);
                // If the tick ends the loop first, Qt drops a call still pending when the loop,
                // its receiver, is destroyed, so the captured reference is not used too late.
                QMetaObject::invokeMethod(&loop, [&] { loop.exit(7); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return loop.exec();
    }
};

// A core application is enough here: sockets, timers and posted events need no GUI.
QTEST_GUILESS_MAIN(TestTransferQueue)
#include "tst_transferqueue.moc"

/*
 * Checks the transfer manager's settings and its two directly called entry points, the file
 * connection and the half-minute tick, on top of a settings store. Each test starts from an
 * emptied temporary directory with a new saver and manager, and a restart saves to the same path
 * prefix and builds both again. The manager is created before the load, so that the checks see the
 * values as they stand after it has had its chance to fill in defaults and apply floors.
 */
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include "support/SettingsStore.h"

#include <QtTest>
#include <memory>

class TestTransferQueueStandIn : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before the manager so that it is destroyed after it.
    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<TransferQueueManager> m_manager;

    QString Prefix() const { return m_dir.path() + "/.Larkspur"; }

    void Start()
    {
        m_manager.reset();
        // Frees the old saver before the next line builds its successor; the assignment alone
        // would let the two overlap.
        m_saver.reset();
        m_saver = StartSettingsStore();
        m_manager.reset(new TransferQueueManager);
        dataSaver->Load(Prefix());
    }

    void Restart()
    {
        // Has to precede Start, which throws away the saver used here.
        dataSaver->Save(Prefix());
        Start();
    }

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
        // Set before any manager exists, since the default download folder is expected below the
        // home directory, which Qt reads from HOME on Unix.
        qputenv("HOME", m_dir.path().toUtf8());
    }

    void init()
    {
        // The saved names begin with a dot, so a listing without the hidden flag would miss them
        // and the next test would not be a first start.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.path() + "/" + name);
        Start();
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_saver.reset();
        // Emptied after both objects are gone, so neither works on a store that was cleared under
        // it.
        d.Reset();
    }

    void globalPointerFollowsTheInstance()
    {
        QCOMPARE(transferQueueManager, m_manager.get());
        m_manager.reset();
        QCOMPARE(transferQueueManager, nullptr);
    }

    void firstStartHoldsEveryDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Computed when the data function runs, which is after initTestCase, so it already uses
        // the temporary home.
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
    }

    // A saved value replaces the default, and the floors apply after the load.
    void savedValuesAfterARestart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("slots 0") << "upload_slots" << "0" << "1";
        // Negative and non-numeric slots end at 1, like 0 does, while 4 passes unchanged.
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
        // Comes last so that the row's value replaces either fixed value when the key is the same.
        Settings::Set(key.toUtf8(), saved);
        Restart();
        QCOMPARE(Settings::Get(key.toUtf8()), loaded);
        QCOMPARE(Settings::Get("upload_speed_limit_enabled"), QString("yes"));
    }

    // ".ini" is excluded on a first start only: a user's removal stays.
    void firstStartExcludesIniOnly()
    {
        QCOMPARE(Extensions(), QStringList({".ini"}));
        d.GetType("excluded_download_extension")->HasItem(Value(".ini")).Remove();
        // Makes the saved list differ from the default, so a returning ".ini" would show as a
        // second element or a wrong one.
        d.GetType("excluded_download_extension")->GetItem(Value(".nfo"));
        Restart();
        QCOMPARE(Extensions(), QStringList({".nfo"}));
    }

    // A file connection matches no transfer here: it is closed and freed.
    void fileConnectionIsClosed()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY(listener.waitForNewConnection(5000));
        // Watches the accepted socket: the pointer turns null once the object is deleted.
        QPointer<QTcpSocket> offered = listener.nextPendingConnection();
        // A pending connection is a child of its server. Detached, it can no longer be deleted
        // along with the listener, so a null pointer below means that the hand-over led to its
        // deletion.
        offered->setParent(nullptr);
        QVERIFY(peer.waitForConnected(5000));
        m_manager->OnFileConnection("peer", offered, 7);
        // Retries while events are processed, because a deletion through deleteLater happens only
        // there; the other end likewise needs events to notice the close.
        QTRY_VERIFY(offered.isNull());
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
    }

    // Kept last: ending the event loop leaves the thread's quit flag set.
    void finishUploadsAndQuitEndsTheLoop()
    {
        QEventLoop loop;
        // Calls the tick directly instead of waiting half a minute. The finish setting has not
        // been switched on yet, so the loop must survive it until the 200 ms timer ends it with 7.
        QTimer::singleShot(0, m_manager.get(), &TransferQueueManager::EveryHalfMinute);
        QTimer::singleShot(200, &loop, [&] { loop.exit(7); });
        QCOMPARE(loop.exec(), 7);
        Settings::SetUnsaved("finish_uploads_and_quit", "yes");
        QTimer::singleShot(0, m_manager.get(), &TransferQueueManager::EveryHalfMinute);
        // Only a fallback: if the tick fails to end the loop, the result is 7 after five seconds
        // instead of a hang. The loop is its context, so the timer does not fire once the loop is
        // destroyed.
        QTimer::singleShot(5000, &loop, [&] { loop.exit(7); });
        QCOMPARE(loop.exec(), 0);
    }
};

// Picks the application class by the Qt modules the test is built with, falling back to a core
// application.
QTEST_MAIN(TestTransferQueueStandIn)
#include "tst_transferqueue_standin.moc"

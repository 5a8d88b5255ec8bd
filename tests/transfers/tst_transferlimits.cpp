/*
 * Runs each test against a new transfer manager on a freshly started store and compares what it
 * reports with tables of expected numbers. For counts and shares, entries are written straight
 * into the store with a status, so no peer or worker is involved. Limits then go through the
 * manager to its upload and download SpeedLimit objects, which hold a total and a share per
 * transfer. The throttle test builds its own SpeedLimit and a fake clock that records the sleep.
 * The last test starts a real worker over a loopback socket and decides by hand when queued events
 * are delivered.
 */
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/FakePeer.h"
#include "support/FakeTransferClock.h"
#include "support/TransferStore.h"
#include "transfers/DownloadThread.h"
#include "transfers/SpeedLimit.h"
#include "transfers/Throttle.h"
#include "transfers/TransferQueueManager.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A status per entry, "d:" for a download and "u:" for an upload.
void AddEntries(const QStringList& i_entries)
{
    for (const QString& text : i_entries) {
        // Only "d:" is looked for; text with any other start becomes an upload.
        const TransferDirection direction = text.startsWith("d:") ? TransferDirection::Download
                                                                  : TransferDirection::Upload;
        const TransferTypes& types = TypesOf(direction);
        const Item entry = d.GetType(types.mp_entry)->NewItem();
        // All entries share the one user carol, who is never set online here. Shares are therefore
        // divided by the number of transfers, not of users.
        entry += d.GetType("user")->GetItem(Value("carol"));
        // Drops the two-character prefix: "u:queued" becomes an upload entry linked to the status
        // "queued". The link is made without the manager's own status calls, so none of their side
        // effects occur.
        entry += d.GetType(types.mp_status)->GetItem(Value(text.mid(2)));
    }
}

} // namespace

// The counts of transfers, the division of the speed limits among the
// active ones, the throttle that holds a worker to its share, and the
// progress reports that reach an entry.
class TestTransferLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<TransferQueueManager> m_manager;

private slots:
    void init()
    {
        m_saver = StartTransferStore();
        // Created before the load is announced, because a signal emitted earlier would not reach
        // it.
        m_manager.reset(new TransferQueueManager);
        m_saver->EmitDataLoaded();
    }

    void cleanup()
    {
        // Taken down in the reverse order of init: the manager goes while the saver and the data
        // still exist.
        m_manager.reset();
        m_saver.reset();
        // Outside an event loop, objects passed to deleteLater are destroyed only when this event
        // type is asked for by name. It happens before the reset so that their destructors do not
        // run against the next test's data.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d.Reset();
    }

    void counts_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("slotCount");
        QTest::addColumn<QList<int>>("queuedActiveUpActiveDown");
        QTest::addColumn<bool>("free");
        QTest::newRow("nothing") << QStringList() << "1" << QList<int>{0, 0, 0} << true;
        // Uploads still negotiating hold a slot: two of them against two slots leave none free.
        QTest::newRow("negotiating uploads fill the slots")
            << QStringList({"u:requesting", "u:connecting"}) << "2" << QList<int>{0, 2, 0} << false;
        // Of the three, only the uploading entry takes a slot, 1 of 2; the queued one is counted
        // apart and the complete one nowhere.
        QTest::newRow("one slot left") << QStringList({"u:uploading", "u:queued", "u:complete"}) << "2"
                                       << QList<int>{1, 1, 0} << true;
        // The queued download is left out of the queued count, which stays 1, and the running
        // download does not use up the single upload slot.
        QTest::newRow("downloads apart") << QStringList({"d:downloading", "d:queued", "d:paused", "u:queued"}) << "1"
                                         << QList<int>{1, 0, 1} << true;
    }

    // An offline user's queued upload counts like any other.
    void counts()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, slotCount);
        QFETCH(QList<int>, queuedActiveUpActiveDown);
        QFETCH(bool, free);
        AddEntries(entries);
        Settings::Set("upload_slots", slotCount);
        QCOMPARE(m_manager->QueuedUploadCount(), queuedActiveUpActiveDown[0]);
        QCOMPARE(m_manager->ActiveUploadCount(), queuedActiveUpActiveDown[1]);
        QCOMPARE(m_manager->ActiveDownloadCount(), queuedActiveUpActiveDown[2]);
        QCOMPARE(m_manager->IsFreeToUpload(), free);
    }

    void division_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("share");
        const QStringList threeDownloads = {"d:downloading", "d:downloading", "d:downloading", "d:queued"};
        // Whole-number division: 100 / 3 gives 33. The queued download gets no part.
        QTest::newRow("100 over three") << false << 100 << true << threeDownloads << 100 << 33;
        // 2 / 3 would round down to 0, which stands for no limit at all, so the share is held at 1
        // at least.
        QTest::newRow("2 over three") << false << 2 << true << threeDownloads << 2 << 1;
        // With nothing active there is nothing to divide by, and the share is the whole limit.
        QTest::newRow("none active") << false << 70 << true << QStringList({"d:queued"}) << 70 << 70;
        QTest::newRow("zero") << false << 0 << true << threeDownloads << 0 << 0;
        // A negative limit acts as none: total and share are both 0, though the setting keeps the
        // -5 as given.
        QTest::newRow("negative") << false << -5 << true << threeDownloads << 0 << 0;
        QTest::newRow("switched off") << false << 100 << false << threeDownloads << 0 << 0;
        QTest::newRow("negotiating uploads count")
            << true << 90 << true << QStringList({"u:requesting", "u:connecting", "u:uploading", "u:queued"}) << 90
            << 30;
        QTest::newRow("uploads apart from downloads") << true << 90 << true << threeDownloads << 90 << 90;
    }

    // Set through the same calls as the transfers view makes.
    void division()
    {
        QFETCH(bool, upload);
        QFETCH(int, limit);
        QFETCH(bool, enabled);
        QFETCH(QStringList, entries);
        QFETCH(int, total);
        QFETCH(int, share);
        // The entries stand in the store before the limit is set, so the division made by the
        // calls below can count them.
        AddEntries(entries);
        if (upload) {
            m_manager->SetUploadSpeedLimit(limit);
            m_manager->EnableUploadSpeedLimit(enabled);
        } else {
            m_manager->SetDownloadSpeedLimit(limit);
            m_manager->EnableDownloadSpeedLimit(enabled);
        }
        const char* key = upload ? "upload_speed_limit" : "download_speed_limit";
        // The setting holds the number as entered, even when the limit is switched off or
        // negative; only the total in force turns to 0.
        QCOMPARE(Settings::Get(key), QString::number(limit));
        QCOMPARE(Settings::Get(QByteArray(key) + "_enabled"), QString(enabled ? "yes" : "no"));
        SpeedLimit& speed = upload ? m_manager->UploadLimit() : m_manager->DownloadLimit();
        QCOMPARE(speed.Total(), total);
        QCOMPARE(speed.PerTransfer(), share);
        QCOMPARE(upload ? m_manager->GetUploadSpeed() : m_manager->GetDownloadSpeed(), total);
    }

    // A saved limit that is not a number is no limit.
    void savedLimitThatIsNoNumber()
    {
        Settings::Set("download_speed_limit", "fast");
        Settings::Set("download_speed_limit_enabled", "yes");
        // The settings were written directly, past the manager's setters, so it has to be told to
        // read them again.
        m_manager->DetermineDownloadSpeedLimit();
        QCOMPARE(m_manager->GetDownloadSpeed(), 0);
    }

    // The pool holds at most one second of the limit, survives a lifted
    // limit and is emptied by every new division under a limit.
    void poolOfSpareAllowance()
    {
        m_manager->SetDownloadSpeedLimit(10);
        m_manager->EnableDownloadSpeedLimit(true);
        SpeedLimit& limit = m_manager->DownloadLimit();
        limit.AddToPool(4000);
        // 4000 + 9000 = 13000 is more than one second at 10 KB/s, so the pool stops at 10240.
        limit.AddToPool(9000);
        QCOMPARE(limit.Pool(), qint64(10 * 1024));
        qint64 debt = 3000;
        // The debt is passed by reference and reduced by what the pool pays: 3000 goes to 0 and
        // the pool falls to 7240.
        limit.PayFromPool(debt);
        QCOMPARE(debt, qint64(0));
        QCOMPARE(limit.Pool(), qint64(10 * 1024 - 3000));
        m_manager->EnableDownloadSpeedLimit(false);
        QCOMPARE(limit.Pool(), qint64(10 * 1024 - 3000));
        m_manager->EnableDownloadSpeedLimit(true);
        QCOMPARE(limit.Pool(), qint64(0));
    }

    // The throttle step at a given limit, debt and pool: how long it sleeps
    // and whether it tells the worker to measure its speed afresh.
    void throttleStep_data()
    {
        QTest::addColumn<int>("limitAtStart");
        QTest::addColumn<int>("limitNow");
        QTest::addColumn<qint64>("pool");
        QTest::addColumn<qint64>("sleptMs");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<qint64>("debt");
        // The sleep in milliseconds is the debt in bytes divided by the limit in KB/s: 8192 / 8 =
        // 1024.
        QTest::newRow("8 KB/s, empty pool") << 8 << 8 << qint64(0) << qint64(1024) << false << qint64(0);
        // The pool pays first: 8192 - 4096 leaves 4096 bytes, and 4096 / 8 = 512 ms.
        QTest::newRow("pool pays part") << 8 << 8 << qint64(4096) << qint64(512) << false << qint64(0);
        QTest::newRow("pool pays all") << 8 << 8 << qint64(8192) << qint64(0) << false << qint64(0);
        // A chunk moved while no limit applied is not charged afterwards, so there is neither debt
        // nor sleep.
        QTest::newRow("limit comes on") << 0 << 8 << qint64(0) << qint64(0) << true << qint64(0);
        // When the limit goes away the step returns without sleeping and leaves the debt of 8192
        // as it was.
        QTest::newRow("limit goes off") << 8 << 0 << qint64(0) << qint64(0) << true << qint64(8192);
        // The debt is slept off at the new share, 8192 / 8 = 1024 ms, not the 512 ms that the old
        // 16 would give. A changed limit and a sleep can thus come from the same step.
        QTest::newRow("share changes") << 16 << 8 << qint64(0) << qint64(1024) << true << qint64(0);
    }

    // One full chunk has moved; the step before the next one.
    void throttleStep()
    {
        QFETCH(int, limitAtStart);
        QFETCH(int, limitNow);
        QFETCH(qint64, pool);
        QFETCH(qint64, sleptMs);
        QFETCH(bool, restarted);
        QFETCH(qint64, debt);
        SpeedLimit limit;
        // Total and share are the same, as they are with a single active transfer.
        limit.Apply(limitAtStart, limitAtStart);
        FakeTransferClock clock;
        Throttle throttle(&limit, &clock);
        throttle.Start();
        QCOMPARE(throttle.BeforeChunk([] { return false; }), Throttle::Step::Go);
        throttle.AfterChunk(8192);
        limit.Apply(limitNow, limitNow);
        // Filled after the new limit is applied, since a new division under a limit empties the
        // pool and the limit also sets how much fits: 8 KB/s holds exactly the 8192 of the fullest
        // row.
        limit.AddToPool(pool);
        const Throttle::Step step = throttle.BeforeChunk([] { return false; });
        QCOMPARE(step, restarted ? Throttle::Step::LimitChanged : Throttle::Step::Go);
        QCOMPARE(clock.SleptMs(), sleptMs);
        QCOMPARE(throttle.Debt(), debt);
    }

    // A report that arrives after the transfer was stopped and unbound
    // changes nothing and is not passed on.
    void lateProgressChangesNothing()
    {
        QTemporaryDir dir;
        FakePeer peer;
        auto* socket = new QTcpSocket;
        socket->connectToHost(QHostAddress::LocalHost, peer.Listen());
        // Both ends must be up before the peer can send anything.
        QVERIFY(socket->waitForConnected(5000) && peer.WaitAccepted());
        auto* file = new QFile(dir.path() + "/late.bin");
        QVERIFY(file->open(QIODevice::WriteOnly));
        auto* thread = new DownloadThread(socket, file, 8193, 0);
        const Item entry = d.GetType("download_entry")->NewItem();
        // Listens from before the worker starts, so that no report can slip by unseen.
        QSignalSpy progressed(m_manager.get(), &TransferQueueManager::DownloadProgressed);
        m_manager->StartWorker(TransferDirection::Download, entry, thread, 0);
        peer.SendRaw(QByteArray(8193, 'z'));
        // The worker ends without this thread handling its queued report.
        QVERIFY(thread->wait(60000));
        m_manager->ReleaseWorker(TransferDirection::Download, entry);
        // Now the late reports are delivered, to a manager that no longer has this worker bound to
        // the entry.
        QCoreApplication::sendPostedEvents();
        // The plain call above leaves deferred deletions waiting; they are run here so that the
        // check for remaining thread items sees the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(progressed.isEmpty());
        QVERIFY(!entry.IsConnected("write_position"));
        QVERIFY(d.GetType("download_thread")->GetItems().empty());
    }
};

QTEST_GUILESS_MAIN(TestTransferLimits)
#include "tst_transferlimits.moc"

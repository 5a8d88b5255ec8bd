#include "support/RawFiles.h"
#include "support/SharesHarness.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <set>

// A change made on disk between two scans.
using DiskChange = std::function<void(SharesHarness&)>;
Q_DECLARE_METATYPE(DiskChange)

class TestStartupMerge : public QObject {
    Q_OBJECT

    std::unique_ptr<SharesHarness> mp_shares;

    SharedFoldersManager& Manager() { return mp_shares->Manager(); }

private slots:
    void init() { QVERIFY((mp_shares = SharesHarness::Started())); }
    void cleanup() { mp_shares.reset(); }

    // The records after a restart follow the disk as the walk found it.
    void mergeFollowsTheDisk_data()
    {
        QTest::addColumn<DiskChange>("change");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("unchanged") << DiskChange([](SharesHarness&) {})
                                   << QStringList({"T/S/sub|b.txt 2", "T/S|Z.txt 3", "T/S|a.txt 1"});
        QTest::newRow("file deleted") << DiskChange([](SharesHarness& s) { QFile::remove(s.T("S/a.txt")); })
                                      << QStringList({"T/S/sub|b.txt 2", "T/S|Z.txt 3"});
        QTest::newRow("file added and size changed") << DiskChange([](SharesHarness& s) {
            s.MakeFile("S/sub/new.txt", 4);
            s.MakeFile("S/a.txt", 7);
        }) << QStringList({"T/S/sub|b.txt 2", "T/S/sub|new.txt 4", "T/S|Z.txt 3", "T/S|a.txt 7"});
        QTest::newRow("folder deleted") << DiskChange([](SharesHarness& s) { QDir(s.T("S/sub")).removeRecursively(); })
                                        << QStringList({"T/S|Z.txt 3", "T/S|a.txt 1"});
        QTest::newRow("case variant kept apart") << DiskChange([](SharesHarness& s) { s.MakeFile("S/A.txt", 5); })
                                                 << QStringList({"T/S/sub|b.txt 2", "T/S|A.txt 5", "T/S|Z.txt 3",
                                                                 "T/S|a.txt 1"});
        // As an earlier version saved them, two names outside UTF-8 as one
        // mangled text: the merge keeps each real name with its own size.
        QTest::newRow("names saved mangled") << DiskChange([](SharesHarness& s) {
            RawFiles::Make(QFile::encodeName(s.T("S/")) + "caf\xe9.txt", "12345");
            RawFiles::Make(QFile::encodeName(s.T("S/")) + "caf\xe8.txt", "1234567");
            const Item mangled = d.GetType("shared_file")->NewItem();
            mangled += d.GetType("shared_file_folder")->GetItem(Value(s.T("S")));
            mangled += d.GetType("shared_file_name")->GetItem(Value("caf\xef\xbf\xbd.txt"));
            mangled += d.GetType("shared_file_size")->GetItem(Value(7));
        }) << QStringList({"T/S/sub|b.txt 2", "T/S|Z.txt 3", "T/S|a.txt 1", "T/S|caf\\xe8.txt 7",
                           "T/S|caf\\xe9.txt 5"});
        QTest::newRow("share missing") << DiskChange([](SharesHarness& s) { QDir(s.T("S")).removeRecursively(); })
                                       << QStringList();
    }

    void mergeFollowsTheDisk()
    {
        QFETCH(DiskChange, change);
        QFETCH(QStringList, records);
        mp_shares->MakeFile("S/a.txt", 1);
        mp_shares->MakeFile("S/sub/b.txt", 2);
        mp_shares->MakeFile("S/Z.txt", 3);
        Manager().AddSharedFolder(mp_shares->T("S"));
        change(*mp_shares);
        mp_shares->Restart();
        QVERIFY(mp_shares->WaitForMerge());
        QCOMPARE(mp_shares->Records(), records);
        // The share and its number stay whatever the disk holds.
        QCOMPARE(d.GetType("shared_folder")->HasItem(Value(mp_shares->T("S")))["shared_folder_id"].AsString(),
                 QString("[1]S"));
        QCOMPARE(d.GetType("is_scanned")->GetGlobalNullItem().GetItemCount("shared_file_folder"), qint64(0));
        // Every merged file is in the index and found by its path.
        for (const Item& file : d.GetType("shared_file")->GetItems())
            QVERIFY(file.IsConnected("search_token"));
        if (!records.isEmpty())
            QVERIFY(Manager().GetSharedFileItem(mp_shares->T("s/z.TXT")).IsNotNull());
    }

    // The merge returns to the event loop between slices of about a thousand
    // files: a zero timer sees the merged folders grow in steps.
    void mergeRunsInSlices()
    {
        for (int folder = 0; folder < 50; ++folder)
            for (int file = 0; file < 100; ++file)
                mp_shares->MakeFile(QString("Big/f%1/%2.txt").arg(folder).arg(file));
        Manager().AddSharedFolder(mp_shares->T("Big"));
        mp_shares->Restart();
        std::set<qint64> seen;
        QTimer ticks;
        ticks.setInterval(0);
        connect(&ticks, &QTimer::timeout, this,
                [&] { seen.insert(d.GetType("is_scanned")->GetGlobalNullItem().GetItemCount("shared_file_folder")); });
        ticks.start();
        QVERIFY(mp_shares->WaitForMerge());
        ticks.stop();
        seen.erase(0);
        QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
        QCOMPARE(mp_shares->Records().size(), 5000);
    }

    // A folder larger than a slice is merged over several event-loop turns
    // (a zero timer sees its files indexed part-way); a file deleted while the
    // client was off goes once the whole listing is merged, and a rescan run
    // between two slices of the folder leaves the records as the disk has them.
    void largeFolderSpansSlices_data()
    {
        QTest::addColumn<bool>("rescanBetweenSlices");
        QTest::newRow("merge alone") << false;
        QTest::newRow("rescan between two slices") << true;
    }

    void largeFolderSpansSlices()
    {
        QFETCH(bool, rescanBetweenSlices);
        const int count = 2500;
        for (int file = 0; file < count; ++file)
            mp_shares->MakeFile(QString("Big/%1.txt").arg(file, 4, 10, QChar('0')));
        Manager().AddSharedFolder(mp_shares->T("Big"));
        QFile::remove(mp_shares->T("Big/0001.txt"));
        mp_shares->MakeFile("Big/2500.txt", 3);
        mp_shares->Restart();
        bool partlyIndexed = false, rescanned = false;
        QTimer ticks;
        ticks.setInterval(0);
        connect(&ticks, &QTimer::timeout, this, [&] {
            const qint64 indexed = d.GetType("search_token")->HasItem(Value("big")).GetItemCount("shared_file");
            if (indexed == 0 || indexed >= count)
                return;
            partlyIndexed = true;
            if (rescanBetweenSlices && !rescanned) {
                rescanned = true;
                Manager().RescanShares();
            }
        });
        ticks.start();
        QVERIFY(mp_shares->WaitForMerge());
        ticks.stop();
        QVERIFY(partlyIndexed);
        QCOMPARE(rescanned, rescanBetweenSlices);
        QStringList expected;
        for (int file = 0; file <= count; ++file)
            if (file != 1)
                expected << QString("T/Big|%1.txt %2").arg(file, 4, 10, QChar('0')).arg(file == count ? 3 : 1);
        QCOMPARE(mp_shares->Records(), expected);
    }

    // A merge slice that arrives while a synchronous scan runs waits for its
    // end, and the records that scan made survive the merge's last step.
    void mergeWaitsForASynchronousScan()
    {
        mp_shares->MakeFile("S/a.txt");
        Manager().AddSharedFolder(mp_shares->T("S"));
        mp_shares->MakeFile("S/b.txt");
        mp_shares->MakeFile("N/sub/n.txt");
        d.RemoveDisconnectedItems();
        dataSaver->Save(mp_shares->m_snapshots.path());
        mp_shares->Start(false);
        QSemaphore walked;
        connect(&Manager().Scanner(), &FileScanner::FoldersScanned, &Manager().Scanner(), [&] { walked.release(); },
                Qt::DirectConnection);
        Manager().Init();
        walked.acquire();
        QObject pump;
        bool pendingDuringScan = true;
        connect(&Manager(), &SharedFoldersManager::IndexedFileCountUpdated, &pump, [&] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            pendingDuringScan = pendingDuringScan && Manager().IsMergePending();
        });
        Manager().AddSharedFolder(mp_shares->T("N"));
        QVERIFY(pendingDuringScan);
        QVERIFY(mp_shares->WaitForMerge());
        QCOMPARE(mp_shares->Records(), QStringList({"T/N/sub|n.txt 1", "T/S|a.txt 1", "T/S|b.txt 1"}));
    }

    // MP3 files met by the merge are surveyed once and keep the result.
    void mergedMp3FilesAreSurveyed()
    {
        QVERIFY(QDir().mkpath(mp_shares->T("M")));
        QVERIFY(QFile::copy(QFINDTESTDATA("data/vbr.mp3"), mp_shares->T("M/v.mp3")));
        QVERIFY(QFile::copy(QFINDTESTDATA("data/mpeg2cbr64.mp3"), mp_shares->T("M/m.MP3")));
        QVERIFY(QFile::copy(QFINDTESTDATA("data/cbr128.mp3"), mp_shares->T("M/c.Mp3")));
        Manager().AddSharedFolder(mp_shares->T("M"));
        mp_shares->DrainSurveys();
        mp_shares->Restart();
        QSignalSpy asked(&Manager(), &SharedFoldersManager::MP3ScanRequired);
        QVERIFY(mp_shares->WaitForMerge());
        QCOMPARE(asked.count(), 0);
        const auto attributes = [&](const char* i_name) {
            const Item file = Manager().GetSharedFileItem(mp_shares->T("M/") + i_name);
            return file["bitrate_mode"].AsString() + " " + file["bitrate"].AsString();
        };
        QVERIFY(attributes("v.mp3").startsWith("vbr "));
        QCOMPARE(attributes("m.MP3"), QString("cbr 64"));
        QCOMPARE(attributes("c.Mp3"), QString(" "));
    }

    // Shutting down while the worker walks a large tree returns without
    // waiting for the rest of the walk.
    void shutdownDuringTheWalk()
    {
        for (int folder = 0; folder < 300; ++folder)
            mp_shares->MakeFile(QString("W/%1/f.txt").arg(folder));
        Manager().AddSharedFolder(mp_shares->T("W"));
        mp_shares->Restart();
        mp_shares.reset();
        QVERIFY(!sharedFoldersManager);
    }
};

QTEST_GUILESS_MAIN(TestStartupMerge)
#include "tst_startupmerge.moc"

/*
 * Tests how the shared folder manager scans folders when a share is added and when shares are
 * rescanned. A fresh SharesHarness serves each test function and data row, and the tests put small
 * files in its tree, add a share, change the disk and rescan. Results are read in three ways: the
 * manager's signals, the text list from Records(), and single items looked up through d. The
 * checks follow the calls directly with no wait in between, so they rely on adding and rescanning
 * to finish the scan before they return.
 */
#include "store/Settings.h"
#include "support/SharesHarness.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>

// A change made on disk between two scans.
using DiskChange = std::function<void(SharesHarness&)>;
// QTest keeps table cells in QVariant, so the function type has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(DiskChange)

namespace {

// The signals of one scan as text, in the order they came.
class ScanLog : public QObject {
public:
    // Create the log just before the call to be watched, since signals sent earlier are not in it.
    // The tree path is replaced by T, which keeps the expected lines the same wherever the harness
    // puts its files.
    explicit ScanLog(SharedFoldersManager& i_manager, const QString& i_tree) : m_tree(i_tree)
    {
        connect(&i_manager, &SharedFoldersManager::FolderScanningStarted, this, [this] { m_lines << "started"; });
        connect(&i_manager, &SharedFoldersManager::IndexedFileCountUpdated, this,
                [this](QString i_folder, qint64 i_count) {
                    m_lines << QString("%1 %2").arg(QString(i_folder).replace(m_tree, "T")).arg(i_count);
                });
        connect(&i_manager, &SharedFoldersManager::FolderScanningFinished, this, [this] { m_lines << "finished"; });
        connect(&i_manager, &SharedFoldersManager::SharedFilesRescanned, this,
                [this](int i_added, int i_removed) { m_lines << QString("rescanned %1 %2").arg(i_added).arg(i_removed); });
    }
    QStringList m_lines;

private:
    QString m_tree;
};

// Rescans and returns the counts as "added removed", for example "0 1" after one deletion. The
// slot has to run before RescanShares returns, because report is read right after it. Without the
// signal the result is empty and matches no expected text. The local receiver ends the connection
// on return, so the lambda cannot write to report after it is gone.
QString Report(SharedFoldersManager& i_manager)
{
    QString report;
    QObject receiver;
    QObject::connect(&i_manager, &SharedFoldersManager::SharedFilesRescanned, &receiver,
                     [&](int i_added, int i_removed) { report = QString("%1 %2").arg(i_added).arg(i_removed); });
    i_manager.RescanShares();
    return report;
}

} // namespace

class TestSharesRescan : public QObject {
    Q_OBJECT

    std::unique_ptr<SharesHarness> mp_shares;

    SharedFoldersManager& Manager() { return mp_shares->Manager(); }

    // The share T/S: two files at the top, a subfolder of three with one
    // below it.
    void MakeShare()
    {
        // The sizes 1 to 6 are all different, so a record that got another file's size shows up in
        // the comparison.
        mp_shares->MakeFile("S/one.txt", 1);
        mp_shares->MakeFile("S/two.txt", 2);
        mp_shares->MakeFile("S/sub/a.txt", 3);
        mp_shares->MakeFile("S/sub/b.txt", 4);
        mp_shares->MakeFile("S/sub/c.txt", 5);
        mp_shares->MakeFile("S/sub/deeper/d.txt", 6);
        Manager().AddSharedFolder(mp_shares->T("S"));
    }

private slots:
    void init() { QVERIFY((mp_shares = SharesHarness::Started())); }
    // Releases the old harness before init() builds the next one; the assignment there would
    // otherwise create the new one while the old still existed.
    void cleanup() { mp_shares.reset(); }

    // Adding scans the folder with progress after each folder, deepest first.
    void addingScansTheFolder()
    {
        ScanLog log(Manager(), mp_shares->m_tree.path());
        MakeShare();
        // The last count, 6, is the number of files made. No "rescanned" line is expected, as
        // adding a share does not send that signal.
        QCOMPARE(log.m_lines, QStringList({"started", "T/S/sub/deeper 5", "T/S/sub 5", "T/S 6", "finished"}));
        // The lists are in plain character order: "/" sorts before "|", which puts T/S/sub/deeper
        // ahead of T/S/sub.
        QCOMPARE(mp_shares->Records(),
                 QStringList({"T/S/sub/deeper|d.txt 6", "T/S/sub|a.txt 3", "T/S/sub|b.txt 4", "T/S/sub|c.txt 5",
                              "T/S|one.txt 1", "T/S|two.txt 2"}));
        // The counter holds the number for the next share: the first one took 1, as its id "[1]S"
        // shows, and left 2.
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("2"));
        QCOMPARE(d.GetType("shared_folder")->HasItem(Value(mp_shares->T("S")))["shared_folder_id"].AsString(),
                 QString("[1]S"));
    }

    // What a rescan reports after a change on disk, and that a second one
    // then reports nothing.
    void rescanCounts_data()
    {
        QTest::addColumn<DiskChange>("change");
        QTest::addColumn<QString>("report");
        QTest::newRow("nothing changed") << DiskChange([](SharesHarness&) {}) << "0 0";
        QTest::newRow("one file deleted")
            << DiskChange([](SharesHarness& s) { QFile::remove(s.T("S/one.txt")); }) << "0 1";
        // Three files in sub and one in sub/deeper make the 4.
        QTest::newRow("a subfolder deleted")
            << DiskChange([](SharesHarness& s) { QDir(s.T("S/sub")).removeRecursively(); })
            << "0 4";
        // A record belongs to its folder, so a move counts as one removal and one addition.
        QTest::newRow("a file moved within the share")
            << DiskChange(
                   [](SharesHarness& s) { QFile::rename(s.T("S/one.txt"), s.T("S/sub/deeper/one.txt")); })
            << "1 1";
        QTest::newRow("two files added") << DiskChange([](SharesHarness& s) {
            s.MakeFile("S/new.txt");
            s.MakeFile("S/sub/newer/x.txt");
        }) << "2 0";
        // The name is still there, so a new size counts neither as added nor as removed.
        QTest::newRow("a size changed")
            << DiskChange([](SharesHarness& s) { s.MakeFile("S/one.txt", 9); }) << "0 0";
        QTest::newRow("the whole share gone")
            << DiskChange([](SharesHarness& s) { QDir(s.T("S")).removeRecursively(); })
            << "0 6";
    }

    void rescanCounts()
    {
        QFETCH(DiskChange, change);
        QFETCH(QString, report);
        MakeShare();
        change(*mp_shares);
        QCOMPARE(Report(Manager()), report);
        // Taken after the first rescan, this is the state that the second rescan and the restart
        // must both leave as it is.
        const QStringList records = mp_shares->Records();
        QCOMPARE(Report(Manager()), QString("0 0"));
        QCOMPARE(mp_shares->Records(), records);
        mp_shares->Restart();
        QVERIFY(mp_shares->WaitForMerge());
        QCOMPARE(mp_shares->Records(), records);
    }

    void rescanSignalsInOrder()
    {
        MakeShare();
        QFile::remove(mp_shares->T("S/sub/a.txt"));
        // Created after MakeShare, so that the signals of the first scan stay out of the list.
        ScanLog log(Manager(), mp_shares->m_tree.path());
        Manager().RescanShares();
        QCOMPARE(log.m_lines,
                 QStringList({"started", "T/S/sub/deeper 4", "T/S/sub 4", "T/S 5", "finished", "rescanned 0 1"}));
    }

    // The scan matches names by their bytes: two names that differ only in
    // case are two records, each with its own size, and a name holding a
    // backslash is found again rather than counted as new each time.
    void namesMatchedByTheirBytes()
    {
        // Needs a file system that tells upper from lower case and allows a backslash in a name;
        // elsewhere the first two calls would write the same file.
        mp_shares->MakeFile("C/Song.txt", 1);
        mp_shares->MakeFile("C/song.txt", 2);
        mp_shares->MakeFile("C/back\\slash.txt", 3);
        Manager().AddSharedFolder(mp_shares->T("C"));
        const QStringList records{"T/C|Song.txt 1", "T/C|back\\slash.txt 3", "T/C|song.txt 2"};
        QCOMPARE(mp_shares->Records(), records);
        QCOMPARE(Report(Manager()), QString("0 0"));
        QCOMPARE(mp_shares->Records(), records);
    }

    void addingAnExistingShareDoesNothing()
    {
        MakeShare();
        QSignalSpy started(&Manager(), &SharedFoldersManager::FolderScanningStarted);
        const Item share = d.GetType("shared_folder")->HasItem(Value(mp_shares->T("S")));
        // The call hands back the item that already exists; no scan starts and the counter stays
        // at 2.
        QCOMPARE(Manager().AddSharedFolder(mp_shares->T("S")), share);
        QCOMPARE(started.count(), 0);
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("2"));
    }

    // A folder inside a share becomes a share of its own over the same
    // folder records, with no file added.
    void nestedShareSharesTheRecords()
    {
        MakeShare();
        const QStringList records = mp_shares->Records();
        const Item nested = Manager().AddSharedFolder(mp_shares->T("S/sub"));
        QCOMPARE(nested["shared_folder_id"].AsString(), QString("[2]sub"));
        QCOMPARE(mp_shares->Records(), records);
        const Item sub = d.GetType("shared_file_folder")->HasItem(Value(mp_shares->T("S/sub")));
        // One folder record is linked to both shares, S and sub. The rescan below must neither
        // drop a link nor add another.
        QCOMPARE(sub.GetItemCount("shared_folder"), qint64(2));
        QCOMPARE(Report(Manager()), QString("0 0"));
        QCOMPARE(sub.GetItemCount("shared_folder"), qint64(2));
    }

    // The periodic clean-up and a save, run by the progress view between two
    // folders of a rescan, lose nothing that the scan has not reached yet.
    void cleanUpDuringARescanLosesNothing()
    {
        for (const char* folder : {"L/a", "L/b", "L/c", "L/d"})
            for (int file = 0; file < 400; ++file)
                mp_shares->MakeFile(QString("%1/f%2.txt").arg(folder).arg(file));
        Manager().AddSharedFolder(mp_shares->T("L"));
        const QStringList records = mp_shares->Records();
        QCOMPARE(records.size(), 1600);
        int cleaned = 0;
        QObject pump;
        connect(&Manager(), &SharedFoldersManager::IndexedFileCountUpdated, &pump, [&] {
            // Only the first progress signal triggers the clean-up and save, when later folders
            // are still to be scanned.
            if (cleaned++ == 0) {
                d.RemoveDisconnectedItems();
                dataSaver->Save(mp_shares->m_snapshots.path());
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        QCOMPARE(Report(Manager()), QString("0 0"));
        // Proves that progress went on after the clean-up; with a single signal the test would not
        // have interrupted a scan at all.
        QVERIFY(cleaned > 1);
        QCOMPARE(mp_shares->Records(), records);
        mp_shares->Start(false);
        QCOMPARE(mp_shares->Records(), records);
    }

    // A surveyed MP3 file whose size changes keeps its survey.
    void sizeChangeKeepsTheSurvey()
    {
        QVERIFY(QDir().mkpath(mp_shares->T("M")));
        // QFile::copy does not create folders, hence the mkpath before it.
        QVERIFY(QFile::copy(QFINDTESTDATA("data/cbr128.mp3"), mp_shares->T("M/song.mp3")));
        QSignalSpy asked(&Manager(), &SharedFoldersManager::MP3ScanRequired);
        Manager().AddSharedFolder(mp_shares->T("M"));
        QCOMPARE(asked.count(), 1);
        // The bitrate fields are filled in by the survey, so it has to finish before they are
        // read.
        mp_shares->DrainSurveys();
        const Item file = Manager().GetSharedFileItem(mp_shares->T("M/song.mp3"));
        QCOMPARE(file["bitrate"].AsString(), QString("128"));
        QCOMPARE(file["bitrate_mode"].AsString(), QString("cbr"));
        QFile song(mp_shares->T("M/song.mp3"));
        QVERIFY(song.open(QIODevice::Append) && song.write("tail", 4) == 4);
        // Closing flushes the four added bytes to disk, where the rescan looks for the size.
        song.close();
        QCOMPARE(Report(Manager()), QString("0 0"));
        // Still 1: the new size did not lead to a second survey request.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(file["shared_file_size"].AsInt64(), song.size());
    }

    void surveyedOnlyWithTheExactEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asked");
        // All rows copy the same MP3 data, so the name alone decides. Only .mp3 and .MP3 count,
        // and only at the end of the name.
        QTest::newRow("lower case") << "a.mp3" << true;
        QTest::newRow("upper case") << "A.MP3" << true;
        QTest::newRow("mixed case") << "a.Mp3" << false;
        QTest::newRow("another ending") << "a.mp3.txt" << false;
    }

    void surveyedOnlyWithTheExactEnding()
    {
        QFETCH(QString, name);
        QFETCH(bool, asked);
        QVERIFY(QDir().mkpath(mp_shares->T("E")));
        QVERIFY(QFile::copy(QFINDTESTDATA("data/cbr128.mp3"), mp_shares->T("E/" + name)));
        QSignalSpy requests(&Manager(), &SharedFoldersManager::MP3ScanRequired);
        Manager().AddSharedFolder(mp_shares->T("E"));
        QCOMPARE(requests.count(), asked ? 1 : 0);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSharesRescan)
#include "tst_sharesrescan.moc"

/*
 * Builds a real folder tree in a temporary directory, scans it from various roots and compares the
 * result, flattened to text lines, with the expected listing. Walk() does each scan with a scanner
 * of its own and also checks that the finishing signal came exactly once. The tree is made once
 * and shared by the tests, so a test that needs other entries puts them outside "R" and
 * "only-special". Expected lines write the temporary directory as "T", because its real name
 * changes from run to run.
 */
#include "shares/FileScanner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates missing parent folders as well. A failure aborts the run, since QVERIFY in a helper
// would only leave the helper and let the test go on.
void MakeFile(const QString& i_path, int i_size)
{
    QDir().mkpath(QFileInfo(i_path).path());
    QFile file(i_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i_size, 'x')) != i_size)
        qFatal("cannot make %s", qPrintable(i_path));
}

} // namespace

class TestFileScanner : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_savedCurrent;

    QString T(const QString& i_relative) const { return m_dir.path() + "/" + i_relative; }

    // The walk's result as "root|folder|name size" lines (folder-only lines
    // end in "|"), with the temporary folder written as T.
    QStringList Walk(const QStringList& i_roots, bool i_quitFirst = false)
    {
        FileScanner scanner;
        if (i_quitFirst)
            scanner.Quit();
        QSignalSpy done(&scanner, &FileScanner::FoldersScanned);
        scanner.ScanFolders(i_roots);
        // No event loop runs in between, so the signal must be emitted before ScanFolders()
        // returns, even after Quit() or without roots.
        if (done.count() != 1)
            qFatal("FoldersScanned not emitted once");
        QStringList lines;
        for (const auto& root : scanner.ScannedFolders())
            for (const auto& folder : root.second) {
                // The folder gets a line of its own before its files, so that one without files
                // still shows.
                lines << root.first + "|" + folder.first + "|";
                for (const ScannedFile& file : folder.second)
                    lines << root.first + "|" + folder.first + "|" + file.m_name + " " + QString::number(file.m_size);
            }
        lines.replaceInStrings(m_dir.path(), "T");
        return lines;
    }

private slots:
    // A share with every kind of entry: hidden names, links, a FIFO, an empty
    // folder, names that differ in letter case, and a subfolder tree.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_savedCurrent = QDir::currentPath();
        MakeFile(T("R/a.txt"), 3);
        MakeFile(T("R/A.txt"), 4);
        MakeFile(T("R/b.mp3"), 0);
        MakeFile(T("R/.hidden"), 1);
        MakeFile(T("R/.hiddendir/x.txt"), 1);
        MakeFile(T("R/sub/c.ogg"), 5);
        MakeFile(T("R/sub/deeper/d.txt"), 6);
        QVERIFY(QDir().mkpath(T("R/empty")));
        QVERIFY(QFile::link(T("R/a.txt"), T("R/link-to-file")));
        QVERIFY(QFile::link(T("R/sub"), T("R/link-to-folder")));
        QVERIFY(QFile::link(T("R/nowhere"), T("R/dangling")));
        // Opening a FIFO for reading blocks until a writer comes, so a scan that opened it would
        // hang here.
        QCOMPARE(mkfifo(QFile::encodeName(T("R/fifo")).constData(), 0600), 0);
        MakeFile(T("only-special/.x"), 1);
        QCOMPARE(mkfifo(QFile::encodeName(T("only-special/fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(T("R/a.txt"), T("only-special/link")));
    }

    void cleanup()
    {
        // Runs after each test, even a failed one, so a changed working directory cannot leak into
        // the next.
        QDir::setCurrent(m_savedCurrent);
    }

    void walksTheTree_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("lines");
        // Hidden entries, links and the FIFO are absent, while the empty file and the empty folder
        // are listed.
        const QStringList whole = {
            "T/R|T/R|", "T/R|T/R|A.txt 4", "T/R|T/R|a.txt 3", "T/R|T/R|b.mp3 0",
            "T/R|T/R/empty|", "T/R|T/R/sub|", "T/R|T/R/sub|c.ogg 5", "T/R|T/R/sub/deeper|",
            "T/R|T/R/sub/deeper|d.txt 6",
        };
        QTest::newRow("one share") << QStringList{"T/R"} << whole;
        // The parent has already covered "sub", so the nested root adds nothing, not even a line
        // of its own.
        QTest::newRow("nested share listed after its parent") << QStringList{"T/R", "T/R/sub"} << whole;
        // Here "sub" is claimed by its own root first and the parent lists only the rest: each
        // folder appears once, under the root that reached it first. Lines come out sorted by
        // root, not in the order given.
        QTest::newRow("nested share listed first")
            << QStringList{"T/R/sub", "T/R"}
            << QStringList{"T/R|T/R|", "T/R|T/R|A.txt 4", "T/R|T/R|a.txt 3", "T/R|T/R|b.mp3 0", "T/R|T/R/empty|",
                           "T/R/sub|T/R/sub|", "T/R/sub|T/R/sub|c.ogg 5", "T/R/sub|T/R/sub/deeper|",
                           "T/R/sub|T/R/sub/deeper|d.txt 6"};
        // The root keeps its spelling with the slash, but "deeper" is joined with a single one.
        QTest::newRow("trailing separator")
            << QStringList{"T/R/sub/"}
            << QStringList{"T/R/sub/|T/R/sub/|", "T/R/sub/|T/R/sub/|c.ogg 5", "T/R/sub/|T/R/sub/deeper|",
                           "T/R/sub/|T/R/sub/deeper|d.txt 6"};
        // "deeper" is missing because its path, T/R/sub/deeper, does not begin with the root as
        // spelled.
        QTest::newRow("uncleaned root: its own files only")
            << QStringList{"T/R/../R/sub"} << QStringList{"T/R/../R/sub|T/R/../R/sub|", "T/R/../R/sub|T/R/../R/sub|c.ogg 5"};
        QTest::newRow("only special entries") << QStringList{"T/only-special"} << QStringList{"T/only-special|T/only-special|"};
        // A root that does not exist gives the same single line as an empty folder.
        QTest::newRow("missing folder") << QStringList{"T/missing"} << QStringList{"T/missing|T/missing|"};
        QTest::newRow("no shares") << QStringList{} << QStringList{};
    }

    void walksTheTree()
    {
        QFETCH(QStringList, roots);
        QFETCH(QStringList, lines);
        // Only a leading T is expanded; the expected lines keep theirs, as Walk() shortens the
        // paths again.
        roots.replaceInStrings(QRegularExpression("^T"), m_dir.path());
        QCOMPARE(Walk(roots), lines);
    }

    // A relative root lists its own files; its subfolders' absolute paths do
    // not begin with it.
    void relativeRootYieldsItsOwnFiles()
    {
        QDir::setCurrent(T("R"));
        QCOMPARE(Walk({"sub"}), QStringList({"sub|sub|", "sub|sub|c.ogg 5"}));
    }

    void unreadableFolderLooksEmpty()
    {
        // Root reads the folder whatever its mode, so e.txt would be listed.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        MakeFile(T("locked/inner/e.txt"), 1);
        QVERIFY(QFile::setPermissions(T("locked/inner"), QFileDevice::Permissions()));
        const QStringList lines = Walk({T("locked")});
        // Restored before the comparison, because a failing QCOMPARE returns at once and the
        // temporary directory could then not be emptied.
        QFile::setPermissions(T("locked/inner"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(lines, QStringList({"T/locked|T/locked|", "T/locked|T/locked/inner|"}));
    }

    void quitBeforeTheWalkStillAnswers()
    {
        // Not even the root's own folder line appears, yet Walk() still requires the signal.
        QCOMPARE(Walk({T("R")}, true), QStringList());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFileScanner)
#include "tst_filescanner.moc"

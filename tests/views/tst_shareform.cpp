// One browsed share as its user sees it: the filter typed into the view,
// downloads of files and folders, the expand levels and the XML copy.
#include "ShareViewDriver.h"

#include "store/Data.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "transfers/TransferQueueManager.h"
#include "views/browse/ShareForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QAbstractButton>
#include <QTabBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace ShareListWire;
using namespace ShareViewDriver;

namespace {

File Named(const QByteArray& i_name, qint64 i_size = 1000, QList<QPair<quint32, quint32>> i_attributes = {})
{
    return File{i_name, i_size, i_attributes};
}

QList<Folder> MusicShare()
{
    return {{"C:\\Music", {Named("a.mp3"), Named("b.mp3"), Named("c.mp3")}},
            {"C:\\Music\\Rock", {Named("live.mp3"), Named("studio.mp3")}},
            {"C:\\Music\\Rock\\Old", {Named("old.mp3")}},
            {"C:\\Films", {Named("movie.avi")}}};
}

// The local folder a download goes to, below the download folder, with "/".
QString TargetOf(const QString& i_user, const std::string& i_file, const std::string& i_folder)
{
    const Item entry = transferQueueManager->GetDownloadEntry(i_user, i_file, i_folder);
    if (entry.IsNull())
        return "none";
    QString target = transferQueueManager->GetDownloadTargetFolder(entry, false);
    target.replace('\\', '/');
    return target.mid(target.indexOf("/downloading/") + 13);
}

void DownloadFolderByMenu(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
{
    Click(ip_tree, ip_row);
    ChooseFromMenu(ip_tree, RowPoint(ip_tree, ip_row), "Download Folder");
}

// A file "old.xml" holding "old" in the folder; its path.
QString PlaceOldFile(const QTemporaryDir& i_folder)
{
    const QString path = i_folder.filePath("old.xml");
    QFile old(path);
    if (old.open(QIODevice::WriteOnly))
        old.write("old");
    return path;
}

// The folder holds the old file alone, unchanged: no copy replaced it and
// no temporary file was left beside it.
bool OnlyTheOldFile(const QTemporaryDir& i_folder)
{
    QFile old(i_folder.filePath("old.xml"));
    return old.open(QIODevice::ReadOnly) && old.readAll() == "old" &&
           QDir(i_folder.path()).entryList(QDir::Files) == QStringList({"old.xml"});
}

const char* const kGolden = R"(<?xml version="1.0" encoding="UTF-8"?>
<user name="bob &amp; co">
    <folder name="Music">
        <folder name="Rock">
            <file name="live.mp3" size="1,000" bitrate_mode="cbr" bitrate="320"/>
        </folder>
        <folder name="Hidden">
            <file name="x&lt;y�.mp3" size="12"/>
        </folder>
        <file name="B.mp3" size="1,234,567" bitrate_mode="vbr" bitrate="192"/>
        <file name="a.mp3" size=""/>
        <file name="c,d.ogg" size="2,000"/>
    </folder>
</user>
)";

} // namespace

class TestShareForm : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    std::unique_ptr<Peer> mp_bob;
    ShareForm* mp_view = nullptr;

    QTreeWidget* Tree() const { return mp_view->FolderTree(); }

    // What "Save To File" writes for the tree's share; "none" when nothing.
    QByteArray ExportedCopy(QTreeWidget* ip_tree)
    {
        QTemporaryDir folder;
        m_harness.mp_prompts->m_saveFileAnswers = QStringList({folder.filePath("copy.xml")});
        if (!Trigger(m_harness, ip_tree, "Save To File"))
            return "none";
        // The copy is written in the background and put in place whole.
        QFile written(folder.filePath("copy.xml"));
        if (!QTest::qWaitFor([&] { return written.exists(); }, 30000))
            return "none";
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("none");
    }
    QTreeWidget* Files() const { return mp_view->FileList(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_bob = std::make_unique<Peer>(m_harness.m_fake, "bob");
        mp_view = Show(*mp_bob, MusicShare());
        QVERIFY(mp_view);
        FocusWidgetAndParents(Tree());
        QVERIFY(QTest::qWaitForWindowExposed(Tree()));
    }

    void cleanup()
    {
        SlicedQueue::SetStepsPerTurnForTests(0);
        FocusWidgetAndParents(Tree());
        TypeFilter(mp_view->FilterEdit(), "");
        Settings::Set("download_folders_on_double_click", "no");
        Tree()->expandAll();
    }

    // Words found in folder names, excluded words, a file count, clearing,
    // and a current folder that the filter hides.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("files");
        const QStringList all{"Films", "Music", "  Rock", "    Old"};
        QTest::newRow("empty") << "" << "Music/Rock" << all << QStringList({"live.mp3", "studio.mp3"});
        QTest::newRow("word in folder names") << "live rock" << "Music/Rock" << QStringList({"Music", "  Rock"})
                                              << QStringList({"live.mp3"});
        QTest::newRow("word in a file name") << "old" << "Music/Rock/Old"
                                             << QStringList({"Music", "  Rock", "    Old"}) << QStringList({"old.mp3"});
        QTest::newRow("excluded word hides a subtree") << "-rock" << "Music" << QStringList({"Films", "Music"})
                                                       << QStringList({"a.mp3", "b.mp3", "c.mp3"});
        QTest::newRow("excluded top folder") << "-music mp3" << "Films" << QStringList() << QStringList();
        QTest::newRow("files per folder") << "mfif:3" << "Music" << QStringList({"Music"})
                                          << QStringList({"a.mp3", "b.mp3", "c.mp3"});
        QTest::newRow("current folder hidden") << "films" << "Music/Rock" << QStringList({"Films"}) << QStringList();
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QString, current);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, files);
        Click(Tree(), RowAt(Tree(), current));
        QCOMPARE(Tree()->currentItem(), RowAt(Tree(), current));
        TypeFilter(mp_view->FilterEdit(), text);
        QCOMPARE(Outline(Tree(), true), rows);
        QCOMPARE(Column(Files(), 0), files);
    }

    // Clearing the filter shows every row and refills the current folder.
    void clearingTheFilterRestores()
    {
        Click(Tree(), RowAt(Tree(), "Music/Rock"));
        TypeFilter(mp_view->FilterEdit(), "films");
        QVERIFY(Column(Files(), 0).isEmpty());
        TypeFilter(mp_view->FilterEdit(), "");
        QCOMPARE(Outline(Tree(), true), QStringList({"Films", "Music", "  Rock", "    Old"}));
        QCOMPARE(Column(Files(), 0), QStringList({"live.mp3", "studio.mp3"}));
        QCOMPARE(Column(Files(), 1), QStringList({"1,000", "1,000"}));
    }

    // The double-click setting is read at the click: "yes" queues the folder
    // without toggling the row, anything else toggles and queues nothing.
    void folderDoubleClickFollowsTheSetting()
    {
        QTreeWidgetItem* rock = RowAt(Tree(), "Music/Rock");
        Settings::Set("download_folders_on_double_click", "yes");
        DoubleClick(Tree(), rock);
        QCOMPARE(TargetOf("bob", "live.mp3", "C:\\Music\\Rock"), QString("Rock"));
        QCOMPARE(TargetOf("bob", "old.mp3", "C:\\Music\\Rock\\Old"), QString("Rock/Old"));
        QVERIFY(rock->isExpanded());

        QTreeWidgetItem* music = RowAt(Tree(), "Music");
        Settings::Set("download_folders_on_double_click", "no");
        DoubleClick(Tree(), music);
        QVERIFY(!music->isExpanded());
        QCOMPARE(TargetOf("bob", "a.mp3", "C:\\Music"), QString("none"));
    }

    // A double-clicked file is queued alone, whatever its ending, and marked.
    void fileDoubleClickQueuesTheFile()
    {
        Peer eve(m_harness.m_fake, "eve");
        ShareForm* view = Show(eve, {{"docs", {Named("setup.INI", 42)}}});
        QVERIFY(view);
        FocusWidgetAndParents(view->FolderTree());
        Click(view->FolderTree(), RowAt(view->FolderTree(), "docs"));
        QTreeWidgetItem* row = view->FileList()->topLevelItem(0);
        QVERIFY(row);
        DoubleClick(view->FileList(), row);
        QCOMPARE(TargetOf("eve", "setup.INI", "docs"), QString("docs"));
        QVERIFY(!view->FileList()->topLevelItem(0)->icon(0).isNull());
    }

    // The file menu queues every selected file of the list alone.
    void fileMenuQueuesTheSelectedFiles()
    {
        Click(Tree(), RowAt(Tree(), "Music"));
        Files()->selectAll();
        ChooseFromMenu(Files(), QPoint(5, 5), "Download File(s)");
        for (const char* file : {"a.mp3", "b.mp3", "c.mp3"})
            QCOMPARE(TargetOf("bob", file, "C:\\Music"), QString("Music"));
        QVERIFY(!Files()->topLevelItem(2)->icon(0).isNull());
    }

    // Two levels below the chosen folder: its own files at save level 0,
    // all below at level 1; excluded endings skipped in any letter case;
    // the shown rows of the current folder marked.
    void downloadingAFolderTwoLevelsDeep()
    {
        Peer kai(m_harness.m_fake, "kai");
        ShareForm* view = Show(kai, {{"C:\\Share\\Music", {Named("song.mp3"), Named("Readme.INI")}},
                                     {"C:\\Share\\Music\\Rock", {Named("live.mp3"), Named("setup.ini")}},
                                     {"C:\\Share\\Music\\Rock\\Old", {Named("old.mp3")}},
                                     {"C:\\Share\\Other", {Named("other.mp3")}}});
        QVERIFY(view);
        QTreeWidget* tree = view->FolderTree();
        FocusWidgetAndParents(tree);
        DownloadFolderByMenu(tree, RowAt(tree, "Music"));
        QCOMPARE(TargetOf("kai", "song.mp3", "C:\\Share\\Music"), QString("Music"));
        QCOMPARE(TargetOf("kai", "live.mp3", "C:\\Share\\Music\\Rock"), QString("Music/Rock"));
        QCOMPARE(TargetOf("kai", "old.mp3", "C:\\Share\\Music\\Rock\\Old"), QString("Rock/Old"));
        for (const auto& [file, folder] : {std::pair{"Readme.INI", "C:\\Share\\Music"},
                                           std::pair{"setup.ini", "C:\\Share\\Music\\Rock"},
                                           std::pair{"other.mp3", "C:\\Share\\Other"}})
            QCOMPARE(TargetOf("kai", file, folder), QString("none"));
        const QTreeWidget* files = view->FileList();
        QCOMPARE(Column(files, 0), QStringList({"Readme.INI", "song.mp3"}));
        QVERIFY(files->topLevelItem(0)->icon(0).isNull());
        QVERIFY(!files->topLevelItem(1)->icon(0).isNull());
    }

    // A long chain of nested folders is filtered, downloaded and exported
    // whole, the deepest level included.
    void aDeepShareIsWalkedToTheBottom()
    {
        const int depth = 1000;
        QList<Folder> folders;
        QByteArray path = "d";
        for (int level = 1; level < depth; ++level) {
            folders.append({path, {}});
            path += "\\d";
        }
        path += "eep";
        folders.append({path, {Named("end.mp3")}});
        Peer max(m_harness.m_fake, "max");
        ShareForm* view = Show(max, folders);
        QVERIFY(view);
        QTreeWidget* tree = view->FolderTree();
        FocusWidgetAndParents(tree);
        TypeFilter(view->FilterEdit(), "end");
        QCOMPARE(Outline(tree, true).size(), depth);
        TypeFilter(view->FilterEdit(), "-deep");
        QCOMPARE(Outline(tree, true).size(), depth - 1);
        TypeFilter(view->FilterEdit(), "");

        DownloadFolderByMenu(tree, tree->topLevelItem(0));
        QCOMPARE(TargetOf("max", "end.mp3", path.toStdString()), QString("d/deep"));

        const QByteArray content = ExportedCopy(tree);
        QCOMPARE(content.count("<folder name=\"d\">"), depth - 1);
        QCOMPARE(content.count("</folder>"), depth);
        QVERIFY(content.contains("<folder name=\"deep\">\n" + QByteArray(4 * (depth + 1), ' ') + "<file name=\"end.mp3\""));
    }

    // Each press opens one level more, up to the deepest; the text counts.
    void expandLevels()
    {
        QVERIFY(Trigger(m_harness, Tree(), "Collapse All"));
        QCOMPARE(Outline(Tree()), QStringList({"Films", "Music", "  Rock", "    Old"}));
        QVERIFY(Trigger(m_harness, Tree(), "Expand Level"));
        QCOMPARE(Outline(Tree()), QStringList({"Films", "Music+", "  Rock", "    Old"}));
        QVERIFY(Trigger(m_harness, Tree(), "Expand Level [1]"));
        QCOMPARE(Outline(Tree()), QStringList({"Films", "Music+", "  Rock+", "    Old"}));
        QVERIFY(Trigger(m_harness, Tree(), "Expand Level [2]"));
        QVERIFY(ShownActions().contains("Expand Level [2]"));
        QVERIFY(Trigger(m_harness, Tree(), "Expand All"));
        QVERIFY(ShownActions().contains("Expand Level"));
        // The file list shows no action of the view.
        QVERIFY(Trigger(m_harness, Files(), "Expand All") == false);
    }

    // The whole share as the tree shows it, hidden rows too: subfolders
    // before files, files by name, commas, an empty size for 0 bytes,
    // attributes only when present, characters XML cannot hold replaced.
    void exportMatchesTheGoldenFile()
    {
        Peer bob(m_harness.m_fake, "bob & co");
        ShareForm* view =
            Show(bob,
                 {{"Music", {Named("a.mp3", 0, {{1, 185}}), Named("c,d.ogg", 2000),
                             Named("B.mp3", 1234567, {{2, 1}, {0, 192}})}},
                  {"Music\\Rock", {Named("live.mp3", 1000, {{2, 0}, {0, 320}})}}},
                 {{"Music\\Hidden", {Named("x<y\x01.mp3", 12)}}});
        QVERIFY(view);
        TypeFilter(view->FilterEdit(), "-rock");
        QTemporaryDir folder;
        const QString path = folder.filePath("copy");
        m_harness.mp_prompts->m_saveFileAnswers = QStringList({path});
        m_harness.mp_prompts->m_records.clear();
        QVERIFY(Trigger(m_harness, view->FolderTree(), "Save To File"));
        QCOMPARE(PromptTexts(*m_harness.mp_prompts), QStringList({"Export Share To File|bob & co"}));
        QFile written(path);
        QTRY_VERIFY_WITH_TIMEOUT(written.exists(), 30000);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray content = written.readAll();
        QCOMPARE(QString::fromUtf8(content), QString::fromUtf8(kGolden));
    }

    // A write that fails keeps the file that was there, and says so.
    void aFailedExportKeepsTheOldFile()
    {
        QTemporaryDir folder;
        const QString path = PlaceOldFile(folder);
        m_harness.mp_prompts->m_saveFileAnswers = QStringList({path});
        m_harness.mp_prompts->m_records.clear();
        // Files may not grow past 16 bytes while the copy is written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
        // The limit holds until the background write has failed and said so.
        const bool triggered = Trigger(m_harness, Tree(), "Save To File");
        const bool reported =
            triggered && QTest::qWaitFor([&] { return PromptTexts(*m_harness.mp_prompts).size() == 2; }, 30000);
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(triggered);
        QVERIFY(reported);
        QVERIFY(OnlyTheOldFile(folder));
        const QStringList prompts = PromptTexts(*m_harness.mp_prompts);
        QCOMPARE(prompts.size(), 2);
        QVERIFY2(prompts.last().startsWith("Export Share To File|The share could not be saved to " + path),
                 qPrintable(prompts.last()));
    }

    // Closing the view while its copy is still being gathered writes nothing
    // and keeps the file that was there.
    void closingTheViewDuringSaveToFileKeepsTheOldFile()
    {
        Peer una(m_harness.m_fake, "una");
        QList<Folder> folders;
        for (int n = 0; n < 40; ++n)
            folders.append({"C:\\f" + QByteArray::number(n), {Named("a.mp3"), Named("b.mp3")}});
        ShareForm* view = Show(una, folders);
        QVERIFY(view);
        QTemporaryDir folder;
        m_harness.mp_prompts->m_saveFileAnswers = QStringList({PlaceOldFile(folder)});
        SlicedQueue::SetStepsPerTurnForTests(1);
        QPointer<ShareForm> closing(view);
        const bool triggered = Trigger(m_harness, view->FolderTree(), "Save To File");
        auto* tabs = sharesForm->findChild<QTabWidget*>("tabControl");
        qobject_cast<QAbstractButton*>(tabs->tabBar()->tabButton(tabs->indexOf(view), QTabBar::RightSide))->click();
        SlicedQueue::SetStepsPerTurnForTests(0);
        QVERIFY(triggered);
        QTRY_VERIFY(closing.isNull());
        QVERIFY(OnlyTheOldFile(folder));
    }

    // Closing the dialog without a name writes nothing.
    void aCancelledExportWritesNothing()
    {
        m_harness.mp_prompts->m_saveFileAnswers.clear();
        m_harness.mp_prompts->m_records.clear();
        QVERIFY(Trigger(m_harness, Tree(), "Save To File"));
        QCOMPARE(PromptTexts(*m_harness.mp_prompts), QStringList({"Export Share To File|bob"}));
        QVERIFY(IconDrawn(ShownAction("Save To File")->icon()));
    }

    // A hostile share: a file of negative size shows with no filter; names
    // holding a right-to-left override show it as a mark in the tree, the
    // file list and the tab title, and keep it in the exported copy.
    void aHostileShareShowsEveryRowAndMarksItsControls()
    {
        const QString rlo(QChar(0x202e));
        const QByteArray rloBytes = rlo.toUtf8();
        Peer eve(m_harness.m_fake, "eve" + rlo + "gpj.exe");
        ShareForm* view =
            Show(eve, {{"C:\\pics" + rloBytes + "gpj.exe", {Named("neg.mp3", -5), Named("x" + rloBytes + "gpj.exe")}}});
        QVERIFY(view);
        QTreeWidget* tree = view->FolderTree();
        FocusWidgetAndParents(tree);
        QTreeWidgetItem* folder = tree->topLevelItem(0);
        QCOMPARE(folder->text(0), "pics" + rlo + "gpj.exe");
        QCOMPARE(ShownText(folder, 0), QString("pics[U+202E]gpj.exe"));
        Click(tree, folder);
        QStringList files = Column(view->FileList(), 0);
        files.sort();
        QCOMPARE(files, QStringList({"neg.mp3", "x" + rlo + "gpj.exe"}));
        QTreeWidgetItem* spoof = view->FileList()->findItems("x" + rlo + "gpj.exe", Qt::MatchExactly).value(0);
        QCOMPARE(ShownText(spoof, 0), QString("x[U+202E]gpj.exe"));
        auto* tabs = sharesForm->findChild<QTabWidget*>("tabControl");
        QCOMPARE(tabs->tabText(tabs->indexOf(view)), QString("eve[U+202E]gpj.exe"));

        const QByteArray content = ExportedCopy(tree);
        QVERIFY(content.contains("<folder name=\"pics" + rloBytes + "gpj.exe\">"));
        QVERIFY(content.contains("<file name=\"x" + rloBytes + "gpj.exe\""));
        QVERIFY(!content.contains("[U+"));
    }

    // Rows deeper than the tree is wide are reached by scrolling sideways:
    // the folder column is as wide as its deepest shown row.
    void aDeepTreeScrollsSideways()
    {
        QList<Folder> folders;
        QByteArray path = "C:\\level";
        for (int level = 0; level < 60; ++level) {
            folders.append({path, {Named("f.mp3")}});
            path += "\\level";
        }
        Peer ann(m_harness.m_fake, "ann");
        ShareForm* view = Show(ann, folders);
        QVERIFY(view);
        QTreeWidget* tree = view->FolderTree();
        FocusWidgetAndParents(tree);
        QVERIFY(QTest::qWaitForWindowExposed(tree));
        tree->expandAll();
        QVERIFY(tree->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(tree->header()->sectionSize(0) >= ContentWidth(tree, 0));
        QVERIFY(ContentWidth(tree, 0) > tree->viewport()->width());
        QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(TestShareForm)
#include "tst_shareform.moc"

#include "SearchViewsTest.h"
#include "UserMenuEntries.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "support/PeerTestBed.h"
#include "support/PeerWire.h"
#include "peers/PeerCodes.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/TabFocus.h"
#include "views/browse/DownloadFilesInFolderDialog.h"

#include <QtTest>

using namespace searchtest;

namespace {

const char* const kDownloadIcon = ":/icons/download_icon";

// The queued downloads of the user from the folder, in the order queued, as
// "name" or "name single", with the search text each is tied to.
QStringList Queued(const QString& i_folder, QString* op_searchTexts = nullptr)
{
    const ItemSet entries = d.GetType("download_entry")->GetItems().Connected("remote_folder", Value(i_folder));
    QStringList names;
    QStringList texts;
    for (const Item& entry : entries.SortNumericBy("download_order", true)) {
        names << entry.HasItem("file_name").AsString() + (entry.IsConnected("single_download") ? " single" : "");
        texts << entry.HasItem("search_request_text").AsString();
    }
    if (op_searchTexts) {
        texts.removeDuplicates();
        *op_searchTexts = texts.join('|');
    }
    return names;
}

QList<DownloadFilesInFolderDialog*> FolderDialogs()
{
    return TopLevels<DownloadFilesInFolderDialog>();
}

void Select(QTreeWidget* ip_tree, const QList<QTreeWidgetItem*>& i_rows)
{
    ip_tree->clearSelection();
    for (QTreeWidgetItem* row : i_rows)
        row->setSelected(true);
}

} // namespace

// Downloads from a results view: its context menu and double clicks, queued
// in the real transfer queue.
class TestSearchDownloads : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    SearchReplies m_replies;

    // Right-clicks the row and chooses the entry.
    void Menu(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row, const QString& i_entry)
    {
        RunContextMenu(ip_tree, PointOf(ip_tree, ip_row), [&](QMenu* ip_menu) { Choose(ip_menu, i_entry); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        Settings::Set("show_diagnostics", "yes");
        FocusWidgetAndParents(searchForm);
        d.GetType("excluded_download_extension")->GetItem(Value(".exe"));
    }

    void cleanup()
    {
        Settings::Set("use_download_folder_dialog", "yes");
        Settings::Set("download_folders_on_double_click", "no");
        Settings::Set("use_old_style_search_results", "no");
        for (DownloadFilesInFolderDialog* dialog : FolderDialogs())
            delete dialog;
    }

    // File rows offer both downloads, folder rows the folder only, user rows
    // nothing but the user's entries; outside the rows there is no menu.
    void menuEntriesPerRowKind()
    {
        SearchResultsForm* view = Open("menu");
        m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("menu\\a", "x.mp3")}));
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* user = UserRow(tree, "ann");
        QTreeWidgetItem* folder = user->child(0);
        const QStringList userEntries = QStringList("--") + UserMenuEntries::Plain();
        QCOMPARE(RunContextMenu(tree, PointOf(tree, folder->child(0))),
                 QStringList({"Download File(s)", "Download Folder(s)"}) + userEntries);
        QCOMPARE(RunContextMenu(tree, PointOf(tree, folder)), QStringList("Download Folder(s)") + userEntries);
        QCOMPARE(RunContextMenu(tree, PointOf(tree, user)), UserMenuEntries::Plain());
        const QPoint below(5, tree->visualItemRect(folder->child(0)).bottom() + 20);
        QVERIFY(!tree->itemAt(below));
        QCOMPARE(RunContextMenu(tree, below), QStringList());
    }

    // One selected file is a single download; the selected file rows of a
    // wider selection are queued in the tree's order, folder rows passed
    // over, excluded extensions included; their rows are marked in every tab.
    void downloadFiles()
    {
        SearchResultsForm* view = Open("dl");
        SearchResultsForm* other = Open("dl");
        const Reply reply = From("bob", true, 0, 0, {File("dl\\a", "one.mp3"), File("dl\\a", "two.exe"), File("dl\\b", "three.mp3")});
        m_replies.Deliver(view->Token(), reply);
        m_replies.Deliver(other->Token(), reply);
        Tabs("searchTabControl")->setCurrentWidget(view);
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* bob = UserRow(tree, "bob");
        QTreeWidgetItem* one = FindRow(bob, 4, "one.mp3");
        Select(tree, {one});
        Menu(tree, one, "Download File(s)");
        QString texts;
        QCOMPARE(Queued("dl\\a", &texts), QStringList("one.mp3 single"));
        QCOMPARE(texts, QString("dl"));
        QVERIFY(HasIcon(one, 4, kDownloadIcon));
        QVERIFY(HasIcon(FindRow(UserRow(other->searchResults(), "bob"), 4, "one.mp3"), 4, kDownloadIcon));

        QTreeWidgetItem* three = FindRow(bob, 4, "three.mp3");
        QTreeWidgetItem* two = FindRow(bob, 4, "two.exe");
        Select(tree, {two, three->parent(), three});
        Menu(tree, three, "Download File(s)");
        QCOMPARE(Queued("dl\\a") + Queued("dl\\b"), QStringList({"one.mp3 single", "two.exe", "three.mp3"}));
        QVERIFY(HasIcon(two, 4, kDownloadIcon) && HasIcon(three, 4, kDownloadIcon));
        QVERIFY(!HasIcon(three->parent(), 4, kDownloadIcon));
    }

    // Without the dialog: every file of the chosen folders, rows hidden by
    // the filter too, in name order, excluded extensions skipped.
    void downloadFoldersAtOnce()
    {
        Settings::Set("use_download_folder_dialog", "no");
        SearchResultsForm* view = Open("fold", "-hidden");
        m_replies.Deliver(view->Token(), From("cy", true, 0, 0, {File("fold\\x", "b.mp3"), File("fold\\x", "hidden.mp3"),
                                                                 File("fold\\x", "c.exe"), File("fold\\x", "A.mp3")}));
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* folder = UserRow(tree, "cy")->child(0);
        QTreeWidgetItem* hidden = FindRow(folder, 4, "hidden.mp3");
        QVERIFY(hidden->isHidden());
        Select(tree, {folder});
        Menu(tree, folder, "Download Folder(s)");
        QCOMPARE(Queued("fold\\x"), QStringList({"A.mp3", "b.mp3", "hidden.mp3"}));
        QVERIFY(HasIcon(hidden, 4, kDownloadIcon));
        QVERIFY(!HasIcon(FindRow(folder, 4, "c.exe"), 4, kDownloadIcon));

        // The flat layout: a file row brings the files of its folder in the
        // same answer, those the filter hides included.
        Settings::Set("use_old_style_search_results", "yes");
        SearchResultsForm* flat = Open("flat", "a.mp3");
        m_replies.Deliver(flat->Token(), From("cy", true, 0, 0, {File("flat\\x", "b.mp3"), File("flat\\x", "a.mp3"),
                                                                 File("flat\\y", "c.mp3")}));
        QTreeWidget* rows = flat->searchResults();
        QTreeWidgetItem* a = rows->findItems("a.mp3", Qt::MatchExactly, 4).value(0);
        QVERIFY(a && !a->isHidden());
        Select(rows, {a});
        Menu(rows, a, "Download Folder(s)");
        QCOMPARE(Queued("flat\\x"), QStringList({"a.mp3", "b.mp3"}));
        QCOMPARE(Queued("flat\\y"), QStringList());
    }

    // With the dialog: one dialog, for the clicked row only, and its log.
    void downloadFolderThroughTheDialog()
    {
        PeerLogRecorder log;
        SearchResultsForm* view = Open("dialog");
        m_replies.Deliver(view->Token(), From("dan", true, 0, 0, {File("dialog\\p", "1.mp3"), File("dialog\\q", "2.mp3")}));
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* dan = UserRow(tree, "dan");
        QTreeWidgetItem* q = FindRow(dan, 4, "2.mp3")->parent();
        Select(tree, {dan->child(0), dan->child(1)});
        Menu(tree, q, "Download Folder(s)");
        const QList<DownloadFilesInFolderDialog*> dialogs = FolderDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->User(), QString("dan"));
        QCOMPARE(dialogs.first()->Folder(), QString("dialog\\q"));
        QVERIFY(dialogs.first()->isVisible());
        QCOMPARE(Queued("dialog\\q"), QStringList());
        // The dialog's own request to the user is logged after these.
        QCOMPARE(log.m_texts.mid(log.m_texts.indexOf(QString("Initiating folder download for tree node %1").arg(quintptr(q))), 5),
                 QStringList({QString("Initiating folder download for tree node %1").arg(quintptr(q)),
                              "Recognized as folder node.", "User item is not null.", "Folder item is not null.",
                              "Opening dialog."}));
        dialogs.first()->close();
        QTRY_VERIFY(FolderDialogs().isEmpty());

        // From a file row: the file's folder.
        QTreeWidgetItem* file = FindRow(dan, 4, "1.mp3");
        Select(tree, {file});
        Menu(tree, file, "Download Folder(s)");
        QCOMPARE(FolderDialogs().size(), 1);
        QCOMPARE(FolderDialogs().first()->Folder(), QString("dialog\\p"));
        QVERIFY(log.m_texts.contains("Recognized as file node."));
    }

    // A file row is queued alone even with an excluded extension; user and
    // folder rows queue only with the setting on, in folder and name order,
    // without excluded files.
    void doubleClicks()
    {
        SearchResultsForm* view = Open("twice");
        m_replies.Deliver(view->Token(), From("eve", true, 0, 0, {File("twice\\b", "z.mp3"), File("twice\\a", "y.exe"),
                                                                  File("twice\\a", "x.mp3"), File("twice\\b", "w.mp3")}));
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* eve = UserRow(tree, "eve");
        auto doubleClick = [tree](QTreeWidgetItem* ip_row) {
            // The view acts on a double click only on the row it saw pressed.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, PointOf(tree, ip_row));
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, PointOf(tree, ip_row));
        };
        doubleClick(FindRow(eve, 4, "y.exe"));
        QCOMPARE(Queued("twice\\a"), QStringList("y.exe single"));
        QTreeWidgetItem* folderB = FindRow(eve, 4, "z.mp3")->parent();
        doubleClick(folderB);
        doubleClick(eve);
        QCOMPARE(Queued("twice\\b"), QStringList());
        // Off, a double click opens or closes the row instead.
        QVERIFY(!folderB->isExpanded() && !eve->isExpanded());
        eve->setExpanded(true);

        Settings::Set("download_folders_on_double_click", "yes");
        doubleClick(folderB);
        QCOMPARE(Queued("twice\\b"), QStringList({"w.mp3", "z.mp3"}));
        doubleClick(eve);
        QString texts;
        QCOMPARE(Queued("twice\\a", &texts), QStringList({"y.exe single", "x.mp3"}));
        QCOMPARE(texts, QString("twice"));
        // Marked by the Search tab as each download was added.
        QVERIFY(HasIcon(FindRow(eve, 4, "w.mp3"), 4, kDownloadIcon));
    }

    // The queue request names each file by the very bytes its owner
    // announced, whatever separator came last; a name the local rule refuses
    // (it holds a NUL) is not asked for, cut or whole, and waits in "local
    // error".
    void queueRequestsCarryTheAnnouncedBytes()
    {
        SearchResultsForm* view = Open("announced");
        const QList<QByteArray> paths = {"announced\\../../../x", "announced/album/y.mp3",
                                         QByteArray("announced\\n\0ul.mp3", 18), "announced\\plain\\z.mp3"};
        QList<ReplyFile> files;
        for (const QByteArray& path : paths) {
            files << File(QString(), QString(), 10);
            files.last().m_rawPath = path;
        }
        d.GetType("user")->GetItem(Value("fay")) += d.GetType("is_online")->GetGlobalNullItem();
        FakePeer& fay = m_replies.PeerOf("fay");
        QVERIFY(m_replies.Deliver(view->Token(), From("fay", true, 0, 0, files)).IsNotNull());
        QTreeWidget* tree = view->searchResults();
        QTreeWidgetItem* user = UserRow(tree, "fay");
        QList<QTreeWidgetItem*> rows;
        for (int folder = 0; folder < user->childCount(); ++folder)
            for (int file = 0; file < user->child(folder)->childCount(); ++file)
                rows << user->child(folder)->child(file);
        QCOMPARE(rows.size(), paths.size());
        Select(tree, rows);
        Menu(tree, rows.first(), "Download File(s)");
        QSet<QByteArray> expected, asked;
        for (const QByteArray& path : {paths[0], paths[1], paths[3]})
            expected << PeerWire().U32(PM_QUEUE_UPLOAD).Bytes(path).Data();
        QByteArray frame;
        while (asked.size() < expected.size() && fay.WaitForFrame(frame, 10000))
            if (frame.startsWith(PeerWire().U32(PM_QUEUE_UPLOAD).Data()))
                asked << frame;
        QCOMPARE(asked, expected);
        const Item refused =
            transferQueueManager->GetDownloadEntry("fay", std::string("n\0ul.mp3", 8), "announced");
        QCOMPARE(refused["download_entry_status"].AsString(), QString("local error"));
    }
};

QTEST_MAIN(TestSearchDownloads)
#include "tst_searchdownloads.moc"

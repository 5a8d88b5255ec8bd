// The upload view over the own shares of a whole main window: the folder
// tree as the chosen user may see it, the filter typed into the view, the
// uploads a user queues by clicking, and what closing the tab leaves behind.
#include "ShareViewDriver.h"

#include "shares/SharedFoldersManager.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "views/browse/UploadForm.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>

using namespace ShareViewDriver;

namespace {

// Files below "data" of the home folder; each line is a path with "/".
const char* const kFiles[] = {
    "Music/jazz/live/set one.mp3",   "Music/jazz/live/set two.mp3", "Music/jazz/standards.mp3",
    "Music/jazz/live/encore.ogg",    "Music/Rock/anthem.mp3",       "Music/Rock/ballad.mp3",
    "Music/alpha/a.mp3",             "Music/Beta/b.mp3",            "Music/Zed/z.mp3",
    "Nested/one/x1.bin",             "Nested/one/deep/x2.bin",      "Nested/two/y1.bin",
    "Private/secret.txt",
};

QString DataFolder()
{
    return QDir::home().filePath("data");
}

// The folders "Music" and "Nested" shared with everyone, "Private" only
// visible to everyone.
void ShareOwnFolders()
{
    for (const char* path : kFiles) {
        const QString file = DataFolder() + "/" + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write("some bytes") != 10)
            qFatal("cannot make %s", path);
    }
    for (const char* root : {"Music", "Nested", "Private"}) {
        const Item folder = sharedFoldersManager->AddSharedFolder(DataFolder() + "/" + root);
        if (folder.IsNull())
            qFatal("cannot share %s", root);
        const char* flag = QByteArray(root) == "Private" ? "visible_to_non_shared" : "shared_public";
        folder += d.GetType(flag)->GetGlobalNullItem();
    }
}

QTabWidget* Tabs()
{
    return sharesForm->findChild<QTabWidget*>("tabControl");
}

Item UserItem(const QString& i_user)
{
    return d.GetType("user")->HasItem(Value(i_user));
}

// The uploads queued to the user, in queue order, as paths below "data".
QStringList QueuedUploads(const QString& i_user)
{
    const ItemList entries = UserItem(i_user).GetItems("upload_entry").SortNumericBy("upload_order", true);
    QStringList paths;
    for (const Item& entry : entries)
        paths << entry["filename_as_requested"].AsString().mid(DataFolder().size() + 1).replace('\\', '/');
    return paths;
}

QStringList LogTexts(const QString& i_user)
{
    QStringList texts;
    for (const Item& record : UserItem(i_user).GetItems("item_log"))
        texts << record["log_text"].AsString();
    return texts;
}

QStringList FileNames(const QTreeWidget* ip_list)
{
    return Column(ip_list, 0);
}

QTreeWidgetItem* FileRow(const QTreeWidget* ip_list, const QString& i_name)
{
    const QList<QTreeWidgetItem*> rows = ip_list->findItems(i_name, Qt::MatchExactly);
    return rows.size() == 1 ? rows.first() : nullptr;
}

// The "user_share" items that no user owns.
int UnownedShares()
{
    const ItemSet shares = d.GetType("user_share")->GetItems();
    return int(std::count_if(shares.begin(), shares.end(),
                             [](const Item& i_share) { return i_share.HasItem("user").IsNull(); }));
}

} // namespace

class TestUploadForm : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;

    // The view of a user of that name, opened from the Browse tab, shown.
    UploadForm* Open(const QString& i_user)
    {
        UploadForm* view = sharesForm->OpenUploadBrowse(i_user);
        FocusWidgetAndParents(view);
        return view;
    }

    // The top-level row of the shared root and the path below it.
    static QTreeWidgetItem* Row(UploadForm* ip_view, const QString& i_path)
    {
        return RowAt(ip_view->FolderTree(), i_path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        ShareOwnFolders();
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
    }

    // Shared roots are top-level rows under their last name; siblings and
    // roots come in the byte order of their names; private folders carry
    // no lock. No row is current and the file list is empty.
    void treeShowsTheSharesAsTheUserMaySeeThem()
    {
        Settings::Set("expand_new_shares", "yes");
        UploadForm* view = Open("ann");
        QCOMPARE(Tabs()->tabText(Tabs()->indexOf(view)), QString("Upload to ann"));
        QCOMPARE(Outline(view->FolderTree()), QStringList({"Music+", "  Beta", "  Rock", "  Zed", "  alpha", "  jazz+",
                                                            "    live", "Nested+", "  one+", "    deep", "  two",
                                                            "Private"}));
        QVERIFY(!view->FolderTree()->currentItem());
        QCOMPARE(view->FileList()->topLevelItemCount(), 0);
        QVERIFY(view->FileList()->isVisible());
        QCOMPARE(view->FileList()->selectionMode(), QAbstractItemView::SingleSelection);

        Click(view->FolderTree(), Row(view, "Music/jazz/live"));
        QCOMPARE(FileNames(view->FileList()), QStringList({"encore.ogg", "set one.mp3", "set two.mp3"}));
        QCOMPARE(view->FileList()->topLevelItem(0)->text(1), QString("10"));
    }

    // Collapsed at first, the tree opens one level per step, and the step
    // count shows in the action's text; a collapse resets it.
    void expandLevelOpensOneLevelPerStep()
    {
        Settings::Set("expand_new_shares", "no");
        UploadForm* view = Open("bea");
        QVERIFY(!Row(view, "Music")->isExpanded());
        QVERIFY(!Row(view, "Nested")->isExpanded());
        QVERIFY(Trigger(m_harness, view->FolderTree(), "Expand Level"));
        QVERIFY(Row(view, "Music")->isExpanded());
        QVERIFY(!Row(view, "Music/jazz")->isExpanded());
        QVERIFY(Trigger(m_harness, view->FolderTree(), "Expand Level [1]"));
        QVERIFY(Row(view, "Music/jazz")->isExpanded());
        QVERIFY(Trigger(m_harness, view->FolderTree(), "Expand Level [2]"));
        QVERIFY(ShownActions().contains("Expand Level [2]"));
        QVERIFY(Trigger(m_harness, view->FolderTree(), "Collapse All"));
        QVERIFY(!Row(view, "Music")->isExpanded());
        QVERIFY(ShownActions().contains("Expand Level"));
    }

    // Which folders stay visible for a filter, and which files the current
    // folder "live" lists with it.
    void filterHidesFoldersAndFiles_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("liveFiles");
        const QStringList all{"Music", "  Beta", "  Rock", "  Zed", "  alpha", "  jazz", "    live",
                              "Nested", "  one", "    deep", "  two", "Private"};
        QTest::newRow("empty") << "" << all << QStringList({"encore.ogg", "set one.mp3", "set two.mp3"});
        QTest::newRow("word consumed by an ancestor")
            << "jazz" << QStringList({"Music", "  jazz", "    live"})
            << QStringList({"encore.ogg", "set one.mp3", "set two.mp3"});
        QTest::newRow("word in file names") << "set" << QStringList({"Music", "  jazz", "    live"})
                                            << QStringList({"set one.mp3", "set two.mp3"});
        QTest::newRow("excluded word hides the subtree")
            << "-jazz" << QStringList({"Music", "  Beta", "  Rock", "  Zed", "  alpha", "Nested", "  one", "    deep",
                                       "  two", "Private"})
            << QStringList();
        QTest::newRow("three files asked, live has three")
            << "mfif:3" << QStringList({"Music", "  jazz", "    live"})
            << QStringList({"encore.ogg", "set one.mp3", "set two.mp3"});
        QTest::newRow("two mp3 files asked") << "mp3 mfif:2"
                                             << QStringList({"Music", "  Rock", "  jazz", "    live"})
                                             << QStringList({"set one.mp3", "set two.mp3"});
        QTest::newRow("three mp3 files asked") << "mp3 mfif:3" << QStringList() << QStringList();
    }

    void filterHidesFoldersAndFiles()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, liveFiles);
        Settings::Set("expand_new_shares", "yes");
        UploadForm* view = Open("cid");
        Click(view->FolderTree(), Row(view, "Music/jazz/live"));
        TypeFilter(view->FilterEdit(), filter);
        QCOMPARE(Outline(view->FolderTree(), true), visible);
        QCOMPARE(FileNames(view->FileList()), liveFiles);
        // Back to no filter, the current folder lists all its files again.
        TypeFilter(view->FilterEdit(), "");
        QCOMPARE(FileNames(view->FileList()).size(), 3);
    }

    // A file is offered by a double-click or the menu; a file of a folder
    // the user may only see is refused by the queue with a log line, and
    // its row is marked all the same.
    void offeredFilesAreQueuedOrRefused()
    {
        Settings::Set("expand_new_shares", "yes");
        UploadForm* view = Open("dan");
        Click(view->FolderTree(), Row(view, "Music/Rock"));
        DoubleClick(view->FileList(), FileRow(view->FileList(), "anthem.mp3"));
        Click(view->FileList(), FileRow(view->FileList(), "ballad.mp3"));
        ChooseFromMenu(view->FileList(), QPoint(1, 1), "Upload File(s)");
        QCOMPARE(QueuedUploads("dan"), QStringList({"Music/Rock/anthem.mp3", "Music/Rock/ballad.mp3"}));
        QVERIFY(IconDrawn(FileRow(view->FileList(), "anthem.mp3")->icon(0)));
        QVERIFY(IconDrawn(FileRow(view->FileList(), "ballad.mp3")->icon(0)));

        Click(view->FolderTree(), Row(view, "Private"));
        QTreeWidgetItem* secret = FileRow(view->FileList(), "secret.txt");
        QVERIFY(secret && secret->icon(0).isNull());
        DoubleClick(view->FileList(), secret);
        QCOMPARE(QueuedUploads("dan").size(), 2);
        QVERIFY(IconDrawn(secret->icon(0)));
        QVERIFY(LogTexts("dan").contains(
            "Can't upload, file is either not shared or not shared with that particular user."));
    }

    // A folder holding only subfolders queues their files, each folder's
    // own files before those of the folders below it, depth first; the tree
    // opens or closes the row as usual.
    void folderUploadsGoDepthFirst()
    {
        Settings::Set("expand_new_shares", "yes");
        UploadForm* view = Open("eve");
        QTreeWidgetItem* nested = Row(view, "Nested");
        QVERIFY(nested->isExpanded());
        DoubleClick(view->FolderTree(), nested);
        QCOMPARE(QueuedUploads("eve"), QStringList({"Nested/one/x1.bin", "Nested/one/deep/x2.bin", "Nested/two/y1.bin"}));
        QVERIFY(!nested->isExpanded());
    }

    // The menu's folder upload marks the rows the file list shows at that
    // moment, and only those.
    void folderUploadMarksTheShownRows()
    {
        Settings::Set("expand_new_shares", "yes");
        UploadForm* view = Open("fay");
        QTreeWidgetItem* jazz = Row(view, "Music/jazz");
        Click(view->FolderTree(), Row(view, "Music/jazz/live"));
        TypeFilter(view->FilterEdit(), "mp3");
        Click(view->FolderTree(), jazz);
        ChooseFromMenu(view->FolderTree(), RowPoint(view->FolderTree(), jazz), "Upload Folder");
        QStringList queued = QueuedUploads("fay");
        QCOMPARE(queued.value(0), QString("Music/jazz/standards.mp3"));
        queued.removeFirst();
        queued.sort();
        QCOMPARE(queued, QStringList({"Music/jazz/live/encore.ogg", "Music/jazz/live/set one.mp3",
                                      "Music/jazz/live/set two.mp3"}));
        QVERIFY(IconDrawn(FileRow(view->FileList(), "standards.mp3")->icon(0)));
        Click(view->FolderTree(), Row(view, "Music/jazz/live"));
        QVERIFY(FileRow(view->FileList(), "set one.mp3")->icon(0).isNull());
    }

    // Opening the view again only brings it forward: the same share and
    // rows, no second tab.
    void secondOpenFocusesWithoutRefresh()
    {
        UploadForm* view = Open("gus");
        const Item share = view->Share();
        QTreeWidgetItem* music = Row(view, "Music");
        Tabs()->setCurrentIndex(0);
        QVERIFY(Tabs()->currentWidget() != view);
        const int tabs = Tabs()->count();
        QCOMPARE(sharesForm->OpenUploadBrowse("gus"), view);
        QCOMPARE(Tabs()->currentWidget(), view);
        QCOMPARE(Tabs()->count(), tabs);
        QCOMPARE(view->Share(), share);
        QCOMPARE(Row(view, "Music"), music);
    }

    // Closing the tab removes the view's share data and binding; no share
    // is left without its user, and no row binding outlives its rows.
    void closingRemovesTheViewsData()
    {
        UploadForm* view = Open("hal");
        Click(view->FolderTree(), Row(view, "Music/Rock"));
        QVERIFY(UserItem("hal").HasItem("upload_share_tab").IsNotNull());
        QVERIFY(UnownedShares() > 0);
        const int tabs = Tabs()->count();
        for (int i = tabs - 1; i >= 0; --i)
            qobject_cast<QAbstractButton*>(Tabs()->tabBar()->tabButton(i, QTabBar::RightSide))->click();
        QCOMPARE(Tabs()->count(), 0);
        QVERIFY(UserItem("hal").HasItem("upload_share_tab").IsNull());
        QCOMPARE(UnownedShares(), 0);
        QCOMPARE(d.GetType("user_share_folder")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("user_share_folder_node")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("user_share_file_node")->ItemCount(), size_t(0));
        QPointer<UploadForm> closed(view);
        QTRY_VERIFY(closed.isNull());
    }
};

QTEST_MAIN(TestUploadForm)
#include "tst_uploadform.moc"

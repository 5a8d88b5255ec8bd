// The Transfers tab in the whole main window: downloads added and uploads of
// shared files admitted through the transfer queues' own calls, statuses
// changed through their setters, progress through their signal; what the
// trees, their cells, colours and bars and the tab's title then show.
#include "TransferEntries.h"

#include "app/MainWindow.h"
#include "store/TimerManager.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingDesktopServices.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_MainWindow.h"
#include "views/transfers/TransfersForm.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <climits>

namespace {

// Checks what the two transfer trees and the tab title show after the transfer queues change.
// Tests add transfers, change a status or report progress through the queues, then read the cells
// of the row connected to the entry and of the folder and user rows above it. Columns 0 to 2 name
// user, folder and file; 3 is the status, 4 the progress bar, 5 the time left, 6 the speed, 7 the
// size and 8, for downloads, the place in line. The tests share one main window, so cleanup()
// removes the transfers after each test or data row.
const char* const kQueued = "#3366ff";
const char* const kComplete = "#006400";
// Expected for connecting uploads as well as for running transfers.
const char* const kInProgress = "#0000ff";
// Shared by aborted, denied and local error rows, which differ in their text only.
const char* const kFailed = "#ff0a47";
const char* const kPaused = "#f08d29";
// Stands for statuses with no colour of their own, such as a requesting upload, and for mixed
// folders that have no common status.
const char* const kOther = "#000000";


// The node type tells the trees apart: "download_list_node" or "upload_list_node". The pointer is
// the row itself, so it must not be used once the entry is removed.
QTreeWidgetItem* RowOf(const Item& i_entry, const char* i_node)
{
    return i_entry[i_node].AsPtr<QTreeWidgetItem>();
}

QTreeWidgetItem* DownloadRow(const Item& i_entry)
{
    return RowOf(i_entry, "download_list_node");
}

// QColor::name() gives "#rrggbb" in lower case, which is why the colour constants above are
// written that way.
QString ColorOf(const QTreeWidgetItem* ip_row, int i_column = 0)
{
    return ip_row->foreground(i_column).color().name();
}

} // namespace

class TestTransfersForm : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;

    TransfersForm* Form() { return m_harness.Window().Form().transfersForm; }
    QTreeWidget* Downloads() { return Form()->findChild<QTreeWidget*>("downloadsList"); }
    QTreeWidget* Uploads() { return Form()->findChild<QTreeWidget*>("uploadsList"); }

    // Finds the tab by its page, so the check does not depend on the order of the tabs.
    QString TabTitle()
    {
        QTabWidget* tabs = m_harness.Window().Form().tabControl;
        return tabs->tabText(tabs->indexOf(m_harness.Window().Form().transfersTab));
    }

    // Null when the row has no widget in the bar column; the tests use that to prove that a row
    // shows no bar.
    QProgressBar* Bar(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
    {
        return qobject_cast<QProgressBar*>(ip_tree->itemWidget(ip_row, 4));
    }

    // The tree as indented lines: "user", "  folder", "    file|size".
    static QStringList Shape(QTreeWidget* ip_tree)
    {
        // A file of 1234567 bytes in bob's "Music\Album" gives "bob", "  Album/Music" and "
        // a.mp3|1,234,567". Rows are listed whether they are expanded or not.
        QStringList lines;
        for (int u = 0; u < ip_tree->topLevelItemCount(); ++u) {
            QTreeWidgetItem* user = ip_tree->topLevelItem(u);
            lines << user->text(0);
            for (int f = 0; f < user->childCount(); ++f) {
                lines << "  " + user->child(f)->text(1);
                for (int t = 0; t < user->child(f)->childCount(); ++t)
                    lines << "    " + user->child(f)->child(t)->text(2) + "|" + user->child(f)->child(t)->text(7);
            }
        }
        return lines;
    }

    // QIcon has no comparison of its own, so both are drawn at 16 pixels and the images compared.
    static bool SameIcon(const QIcon& i_icon, const char* i_resource)
    {
        return i_icon.pixmap(16).toImage() == QIcon(i_resource).pixmap(16).toImage();
    }

    // The Transfers tab and the page of the tree in front, as a user sees them.
    void Show(QTreeWidget* ip_tree)
    {
        // Focus and mouse events need a visible tree, and its row positions are right only after
        // the page has been laid out, hence the event processing at the end.
        m_harness.Window().Form().tabControl->setCurrentWidget(m_harness.Window().Form().transfersTab);
        Form()->findChild<QTabWidget*>("transfersTabControl")->setCurrentIndex(ip_tree == Downloads() ? 0 : 1);
        QCoreApplication::processEvents();
    }

    // On the "File" column: a click, then the second click that the system
    // reports as a double click.
    void DoubleClick(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
    {
        // A row outside the viewport would put the click outside it too.
        ip_tree->scrollToItem(ip_row);
        // Ten pixels into column 2, at half the height of the row; both values are in viewport
        // coordinates, as the mouse events expect.
        const QPoint point(ip_tree->header()->sectionViewportPosition(2) + 10, ip_tree->visualItemRect(ip_row).center().y());
        QTest::mousePress(ip_tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(ip_tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(ip_tree->viewport(), Qt::LeftButton, {}, point);
    }

private slots:
    void initTestCase()
    {
        // Set before the window starts, so that no periodic work changes cells or the title
        // between an action and its check.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
    }

    void cleanup()
    {
        RemoveDownloads(d.GetType("download_entry")->GetItems());
        RemoveUploads(d.GetType("upload_entry")->GetItems());
        // The title is brought up to date from the event loop, so it needs this to be back at
        // "[0/0]" for the next test.
        QCoreApplication::processEvents();
    }

    void layout()
    {
        QCOMPARE(Downloads()->columnCount(), 9);
        // One column fewer than the downloads, which have "Place" as their last one.
        QCOMPARE(Uploads()->columnCount(), 8);
        // The header has the same three leading spaces as the time left in the cells below it.
        QCOMPARE(Downloads()->headerItem()->text(5), QString("   ETA"));
        QCOMPARE(Downloads()->headerItem()->text(8), QString("Place"));
        QCOMPARE(Downloads()->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Without sorting, rows stay in the order they came, and the comparisons with Shape() rely
        // on that.
        QVERIFY(!Downloads()->isSortingEnabled());
        QCOMPARE(TabTitle(), QString("Transfers [0/0]"));
    }

    // Rows grouped by user and whole folder path, never nested, in the order
    // they came; another user's same folder gets its own row.
    void rowsByUserAndFolder()
    {
        // The additions alternate between users and folders, so "b.mp3" has to find bob's first
        // folder row again after others were made.
        NewDownload("bob", "Music\\Album", "a.mp3", 1234567);
        NewDownload("carol", "Music\\Album", "x.mp3", 0);
        NewDownload("bob", "Music\\Album\\CD1", "c.mp3", 10);
        NewDownload("bob", "Music\\Album", "b.mp3", 2000);
        // The folder cell shows the path back to front: "Music\Album\CD1" reads "CD1/Album/Music"
        // and stands beside "Album/Music", not below it.
        const QStringList expected = {"bob",           "  Album/Music", "    a.mp3|1,234,567", "    b.mp3|2,000",
                                      "  CD1/Album/Music", "    c.mp3|10", "carol", "  Album/Music", "    x.mp3|0"};
        QCOMPARE(Shape(Downloads()), expected);
        QCOMPARE(d.GetType("download_list_user_node")->GetItems().size(), size_t(2));
        // Bob's two folders and carol's one: the same path under another user counts again.
        QCOMPARE(d.GetType("download_list_folder_node")->GetItems().size(), size_t(3));
        // User and folder rows start out expanded here, so tests that need a collapsed row
        // collapse it themselves.
        QVERIFY(Downloads()->topLevelItem(0)->isExpanded());
        QVERIFY(Downloads()->topLevelItem(0)->child(0)->isExpanded());

        const QString shared = ShareFiles("Songs", {"s.ogg"}, 4096);
        // The upload is asked for by its path with backslashes, as the queue takes it, while the
        // file on disk has slashes. The size shown, 4,096, is that of the shared file.
        transferQueueManager->AddUpload("dave", QString(shared + "/s.ogg").replace('/', '\\'));
        QCOMPARE(Shape(Uploads()), QStringList({"dave", "  " + ReversePathname(shared), "    s.ogg|4,096"}));
    }

    // The lookups go from any row to its user row and to the entries below.
    void rowLookups()
    {
        // Two folders make the lookups differ: the user row must give both entries, the folder row
        // just its own.
        const Item a = NewDownload("bob", "F1", "a", 1);
        const Item b = NewDownload("bob", "F2", "b", 1);
        QTreeWidgetItem* row = DownloadRow(a);
        QTreeWidgetItem* user = row->parent()->parent();
        // The user row is asked as well and must give itself.
        for (QTreeWidgetItem* any : {row, row->parent(), user})
            QCOMPARE(Form()->GetDownloadNodeUserNode(any), user);
        QCOMPARE(Form()->GetNodeDownloadEntryItems(user), ItemSet({a, b}));
        QCOMPARE(Form()->GetNodeDownloadEntryItems(row->parent()), ItemSet({a}));
        QVERIFY(Form()->GetNodeUploadEntryItems(user).empty());
        // A row of the download tree is unknown to the upload lookup, which answers with null.
        QVERIFY(!Form()->GetUploadNodeUserNode(row));
    }

    void presenceInBothTrees()
    {
        // One user in both trees, so that a single change of presence has to reach two rows.
        NewDownload("erin", "F", "a", 1);
        NewUpload("erin", "G", "b", 1);
        QTreeWidgetItem* down = Downloads()->topLevelItem(0);
        QTreeWidgetItem* up = Uploads()->topLevelItem(0);
        QVERIFY(SameIcon(down->icon(0), ":/icons/offline_icon"));
        // A user is online while connected to this one item; connecting and disconnecting it is
        // all that the test does to switch presence.
        const Item online = d.GetType("is_online")->GetGlobalNullItem();
        Item("user", "erin") += online;
        QVERIFY(SameIcon(down->icon(0), ":/icons/online_icon"));
        QVERIFY(SameIcon(up->icon(0), ":/icons/online_icon"));
        Item("user", "erin") -= online;
        QVERIFY(SameIcon(down->icon(0), ":/icons/offline_icon"));
        QVERIFY(SameIcon(up->icon(0), ":/icons/offline_icon"));
        // A user without transfers must not get a row by coming online.
        Item("user", "frank") += online;
        QCOMPARE(Downloads()->topLevelItemCount(), 1);
    }

    // The tool-bar actions of both lists, with their icons, while a list has
    // the focus.
    void toolBarIcons_data()
    {
        // Qt Test runs this once and then toolBarIcons() for each row, with cleanup() in between;
        // the columns are fetched by name.
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        // The switches carry their state in the text, so the rows match only while both Expand
        // settings are on and Finish Uploads and Quit is off.
        QTest::newRow("expand folders") << true << "Expand Folders [on]" << ":/icons/folder_icon";
        QTest::newRow("expand users") << true << "Expand Users [on]" << ":/icons/users_icon";
        QTest::newRow("clear complete") << true << "Clear Complete" << ":/icons/wipe_icon";
        QTest::newRow("open download folder") << true << "Open Download Folder" << ":/icons/folder_icon";
        QTest::newRow("clear uploads") << false << "Clear Complete and Aborted" << ":/icons/wipe_icon";
        QTest::newRow("finish and quit") << false << "Finish Uploads and Quit [off]" << ":/icons/shutdown_icon";
    }

    void toolBarIcons()
    {
        QFETCH(bool, download);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QTreeWidget* tree = download ? Downloads() : Uploads();
        Show(tree);
        m_harness.Window().activateWindow();
        // A widget gets the keyboard focus only in an active window, so the test waits for that
        // before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&m_harness.Window()));
        tree->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        QAction* shown = nullptr;
        // Hidden actions are passed over: the right text alone does not show that the action is
        // offered for this list.
        for (QAction* action : actionBar->actions())
            if (action->text() == text && action->isVisible())
                shown = action;
        QVERIFY(shown);
        // Needed before the comparison: a missing resource gives a null pixmap, and two null
        // images would count as the same icon.
        QVERIFY(!QIcon(icon).pixmap(16).isNull());
        QVERIFY(SameIcon(shown->icon(), qPrintable(icon)));
    }

    // A double click on a download row opens the file where it will be once
    // complete, finished or not; the user and folder rows open nothing.
    void doubleClickOpensTheFinishedFile()
    {
        RecordingDesktopServices desktop;
        const Item entry = NewDownload("quinn", "Music\\Album", "a b.mp3", 100);
        QTreeWidgetItem* row = DownloadRow(entry);
        Show(Downloads());
        DoubleClick(Downloads(), row);
        // Of the remote folder "Music\Album" only "Album" is used on disk. The download has not
        // finished, yet the path is already the one under "complete".
        const QString finished = Settings::Get("download_folder") + "/complete/Album/a b.mp3";
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl::fromLocalFile(finished)}));
        // The list is compared again after both clicks, so a URL added by the folder or the user
        // row would show.
        DoubleClick(Downloads(), row->parent());
        DoubleClick(Downloads(), row->parent()->parent());
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl::fromLocalFile(finished)}));
    }

    // Status text, colour and the title, through the queues' status setters.
    void statusesAndTitle_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folderColor");
        // The title counts running downloads and running uploads, in that order; of the statuses
        // here only "downloading" changes it.
        const QString idle = "Transfers [0/0]";
        // Each row's status is reached from another one.
        QTest::newRow("queued") << "queued" << "queued" << kQueued << idle << kQueued;
        QTest::newRow("downloading") << "downloading" << "downloading" << kInProgress << "Transfers [1/0]"
                                     << kInProgress;
        QTest::newRow("complete") << "complete" << "complete" << kComplete << idle << kComplete;
        QTest::newRow("paused") << "paused" << "paused" << kPaused << idle << kPaused;
        QTest::newRow("aborted") << "aborted" << "aborted" << kFailed << idle << kFailed;
        // The one case where row and folder differ: the entry takes the failure colour, while the
        // folder row stays at the default.
        QTest::newRow("local error") << "local error" << "local error" << kFailed << idle << kOther;
        // This status arrives as a refusal with a reason, and the cell shows the reason in lower
        // case.
        QTest::newRow("denied") << "denied" << "file not shared." << kFailed << idle << kFailed;
    }

    void statusesAndTitle()
    {
        QFETCH(QString, status);
        // Starts from another status so that the setter makes a real change, even in the rows for
        // "queued" and "paused".
        const Item entry = NewDownload("gina", "F", "a", 100, status == "paused" ? "queued" : "paused");
        // The download is named by user and full remote path, folder and file joined by a
        // backslash. The place is set first so that the check below can show a status change
        // clearing it, a change to "queued" included.
        transferQueueManager->OnDownloadPlaceInLine("gina", "F\\a", 7);
        QCOMPARE(DownloadRow(entry)->text(8), QString("7"));
        if (status == "denied")
            transferQueueManager->OnUploadDeniedNotification("gina", "F\\a", "File not shared.");
        else
            transferQueueManager->SetDownloadEntryStatus(entry, status);
        QTreeWidgetItem* row = DownloadRow(entry);
        QTEST(row->text(3), "text");
        QTEST(ColorOf(row), "color");
        // Column 8 is the last one, so the colour is checked at both ends of the row.
        QTEST(ColorOf(row, 8), "color");
        QTEST(TabTitle(), "title");
        QCOMPARE(row->text(8), QString());
        // The expanded folder and user rows show no status, but its colour.
        QCOMPARE(row->parent()->text(3), QString());
        QTEST(ColorOf(row->parent()), "folderColor");
    }

    void completionSignalledOnce()
    {
        // Connected before the download exists, so a signal sent too early, on adding or on
        // "downloading", would raise the count above one.
        QSignalSpy completed(Form(), &TransfersForm::DownloadComplete);
        const Item entry = NewDownload("hank", "F", "a", 100);
        transferQueueManager->SetDownloadEntryStatus(entry, "downloading");
        transferQueueManager->SetDownloadEntryStatus(entry, "complete");
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().value<Item>(), entry);
    }

    void uploadStatuses()
    {
        const Item entry = NewUpload("ivy", "F", "a", 100, "queued");
        QTreeWidgetItem* row = RowOf(entry, "upload_list_node");
        QCOMPARE(row->text(3), QString("queued"));
        transferQueueManager->SetUploadEntryStatus(entry, "uploading");
        // The second number of the title counts running uploads.
        QCOMPARE(TabTitle(), QString("Transfers [0/1]"));
        QCOMPARE(ColorOf(row), QString(kInProgress));
        // Requesting and connecting both come before the transfer, but only connecting has the
        // colour of a running one.
        transferQueueManager->SetUploadEntryStatus(entry, "requesting");
        QCOMPARE(ColorOf(row), QString(kOther));
        transferQueueManager->SetUploadEntryStatus(entry, "connecting");
        QCOMPARE(ColorOf(row), QString(kInProgress));
    }

    // The summed-up status that a collapsed folder row shows, and its colour.
    void aggregates_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("aggregate");
        QTest::addColumn<QString>("color");
        // Neither status speaks for the whole folder, so the cell stays empty and the colour is
        // the default.
        QTest::newRow("paused and complete") << true << QStringList{"paused", "complete"} << "" << kOther;
        QTest::newRow("all paused") << true << QStringList{"paused", "paused"} << "paused" << kPaused;
        // With the two rows that follow, this sets the order of strength: downloading over queued,
        // queued over denied, denied over aborted.
        QTest::newRow("denied and queued") << true << QStringList{"denied", "queued"} << "queued" << kQueued;
        QTest::newRow("aborted and denied") << true << QStringList{"aborted", "denied"} << "denied" << kFailed;
        QTest::newRow("running wins") << true << QStringList{"queued", "downloading"} << "downloading"
                                      << kInProgress;
        QTest::newRow("all complete") << true << QStringList{"complete", "complete"} << "complete" << kComplete;
        QTest::newRow("uploads requesting and connecting")
            << false << QStringList{"requesting", "connecting"} << "" << kOther;
        // Here the finished upload gives way to the aborted one, unlike the mix of paused and
        // complete above, which shows nothing.
        QTest::newRow("uploads complete and aborted") << false << QStringList{"complete", "aborted"} << "aborted" << kFailed;
    }

    void aggregates()
    {
        QFETCH(bool, download);
        QFETCH(QStringList, statuses);
        QTreeWidget* tree = download ? Downloads() : Uploads();
        std::vector<Item> entries;
        if (download)
            for (const QString& status : statuses)
                entries.push_back(NewDownload("jack", "F", status, 10, status));
        else
            entries = NewUploads("jack", "F", statuses, 10, statuses);
        // The entries share one user and folder, so the parent of the last row is the folder row
        // of them all.
        QTreeWidgetItem* folder = RowOf(entries.back(), download ? "download_list_node" : "upload_list_node")->parent();
        // An expanded folder row leaves its status cell empty; collapsing it brings up the sum,
        // and expanding it again clears the cell.
        tree->collapseItem(folder);
        QTEST(folder->text(3), "aggregate");
        QTEST(ColorOf(folder), "color");
        tree->expandItem(folder);
        QCOMPARE(folder->text(3), QString());
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QString>("kbs");
        // A speed of 0 must not be divided by; the time left then reads 0s.
        QTest::newRow("no speed") << qint64(1000) << qint64(0) << 0 << "   0s" << "0.0";
        // 5900 bytes at 100 a second take 59 s. The speed is shown in units of 1024 with one
        // decimal: 100 / 1024 is 0.098, so "0.1".
        QTest::newRow("59 s") << qint64(59 * 100) << qint64(0) << 100 << "   59s" << "0.1";
        // 92160 / 1536 is 60, the first value with a minutes part; the numbers are not padded, so
        // it reads "1m:0s".
        QTest::newRow("60 s") << qint64(60 * 1536) << qint64(0) << 1536 << "   1m:0s" << "1.5";
        QTest::newRow("3599 s") << qint64(3599) << qint64(0) << 1 << "   59m:59s" << "0.0";
        // Units of zero below the highest one are still written.
        QTest::newRow("3600 s") << qint64(3600) << qint64(0) << 1 << "   1h:0m:0s" << "0.0";
        // 90061 is 25 * 3600 + 60 + 1. Hours go on past 24, as there is no unit for days.
        QTest::newRow("25 h") << qint64(90061) << qint64(0) << 1 << "   25h:1m:1s" << "0.0";
        // (1000 - 6120) / 1024 is -5: a position past the size gives a negative time, shown as it
        // is.
        QTest::newRow("beyond size") << qint64(1000) << qint64(1000 + 5120) << 1024 << "   -5s" << "1.0";
    }

    // With the user and folder rows expanded, the entry row takes the time
    // left and the speed.
    void timeLeft()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, position);
        QFETCH(int, speed);
        const Item entry = NewDownload("kate", "F", "a", size, "downloading");
        ReportDownload(entry, position, speed);
        QTreeWidgetItem* row = DownloadRow(entry);
        QTEST(row->text(5), "eta");
        QTEST(row->text(6), "kbs");
    }

    void progressBar_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // 1234567 is exactly half of 2469134; the text has the position with separators, then the
        // percentage.
        QTest::newRow("half") << qint64(2469134) << qint64(1234567) << "1,234,567 (50.0%)" << 50;
        // The text keeps one decimal, while the value of the bar is cut to the whole number below,
        // not rounded to 100.
        QTest::newRow("fraction dropped") << qint64(1000) << qint64(999) << "999 (99.9%)" << 99;
        // Beyond 100 % the bar keeps the value of the report before.
        QTest::newRow("beyond size") << qint64(1000) << qint64(1500) << "1,500 (150.0%)" << 20;
        // With a size of 0 there is nothing to divide by, and the share is shown as 0.
        QTest::newRow("size 0") << qint64(0) << qint64(0) << "0 (0.0%)" << 0;
    }

    void progressBar()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, position);
        const Item entry = NewDownload("liam", "F", "a", size, "downloading");
        // A first report of one fifth puts the bar at 20. QProgressBar ignores a value outside its
        // range, so the 150 of "beyond size" leaves that 20 standing.
        ReportDownload(entry, size / 5, 100);
        ReportDownload(entry, position, 100);
        QProgressBar* bar = Bar(Downloads(), DownloadRow(entry));
        QVERIFY(bar);
        QTEST(bar->format(), "text");
        QTEST(bar->value(), "value");
        QCOMPARE(bar->maximumHeight(), 14);
    }

    // Sums over complete, queued, running and paused entries on the
    // collapsed folder row; time left at the reporting entry's speed; the
    // speed on the highest visible row only.
    void sumsOnFolderAndUserRows()
    {
        NewDownload("mia", "F", "done", 1000, "complete");
        NewDownload("mia", "F", "waiting", 500, "queued");
        NewDownload("mia", "F", "paused", 800, "paused");
        const Item running = NewDownload("mia", "F", "running", 2000, "downloading");
        QTreeWidgetItem* row = DownloadRow(running);
        QTreeWidgetItem* folder = row->parent();
        QTreeWidgetItem* user = folder->parent();
        // Collapsed before the report, so that the folder is the highest visible row without
        // expanded children and takes the figures.
        Downloads()->collapseItem(folder);
        ReportDownload(running, 500, 1000);
        QProgressBar* bar = Bar(Downloads(), folder);
        QVERIFY(bar);
        // The total is 1000 + 500 + 2000 = 3500, without the 800 of the paused download. 1000
        // finished and 500 of the running one make 1500, which is 42.9 % and cut to 42 for the
        // bar.
        QCOMPARE(bar->format(), QString("1,500 (42.9%)"));
        QCOMPARE(bar->value(), 42);
        // The 2000 bytes still to come, at the 1000 a second just reported, take 2 s.
        QCOMPARE(folder->text(5), QString("   2s"));
        QCOMPARE(folder->text(6), QString("1.0"));
        // The entry row is hidden under the collapsed folder and gets no speed.
        QCOMPARE(row->text(6), QString());
        // An expanded user row with one folder row shows nothing of its own.
        QVERIFY(!Bar(Downloads(), user));
        QCOMPARE(user->text(5), QString());

        // A second folder: the expanded user row shows the sums of both.
        NewDownload("mia", "G", "more", 1500, "queued");
        ReportDownload(running, 1000, 1000);
        // With the new 1500 the total is 5000; 1000 finished and 1000 of the running download make
        // 2000.
        QCOMPARE(Bar(Downloads(), user)->format(), QString("2,000 (40.0%)"));
        // 3000 bytes are left, at 1000 a second.
        QCOMPARE(user->text(5), QString("   3s"));

        // Collapsed, the user row takes the speed; expanding it clears it.
        Downloads()->collapseItem(user);
        // Collapsing fills in the summed-up status at once, without a new report.
        QCOMPARE(user->text(3), QString("downloading"));
        ReportDownload(running, 1000, 2048);
        QCOMPARE(user->text(6), QString("2.0"));
        // Expanding clears status, time, speed and bar together, even though the user still has
        // two folders.
        Downloads()->expandItem(user);
        QCOMPARE(user->text(3), QString());
        QCOMPARE(user->text(5), QString());
        QCOMPARE(user->text(6), QString());
        QVERIFY(!Downloads()->itemWidget(user, 4));
    }

    // The last row of a folder takes the folder row and its node item with
    // it, the last of a user the user row; a new transfer of that user then
    // starts a new user row at the end. The title follows after the loop.
    void removalCascade()
    {
        // The one running download: the title counts it until the event loop runs after its
        // removal.
        const Item a = NewDownload("nora", "F", "a", 100, "downloading");
        const Item b = NewDownload("nora", "G", "b", 100);
        NewDownload("olga", "F", "c", 100);
        ReportDownload(a, 10, 10);
        // A second file in nora's folder F, so that removing her downloads empties the folder in
        // more than one step.
        NewDownload("nora", "F", "a2", 100);
        QTreeWidgetItem* user = DownloadRow(a)->parent()->parent();
        // A collapsed user row takes a bar with the next report; the removal below must then take
        // that bar away again.
        Downloads()->collapseItem(user);
        ReportDownload(a, 20, 10);
        QVERIFY(Bar(Downloads(), user));
        QCOMPARE(TabTitle(), QString("Transfers [1/0]"));

        transferQueueManager->RemoveDownload(b);
        QCOMPARE(user->childCount(), 1);
        // Down to one folder, the user row has no sums of its own to show, so bar and time go at
        // once, without another report.
        QVERIFY(!Downloads()->itemWidget(user, 4));
        QCOMPARE(user->text(5), QString());
        // What is left is folder F twice, once for nora and once for olga.
        QCOMPARE(d.GetType("download_list_folder_node")->GetItems().size(), size_t(2));

        // Takes nora's remaining downloads through her user item. Her rows go with them, so the
        // user pointer must not be used from here on.
        RemoveDownloads(d.GetType("user")->HasItem(Value("nora")).GetItems("download_entry"));
        // The rows have gone but the title has not followed yet; it changes with the
        // processEvents() below.
        QCOMPARE(TabTitle(), QString("Transfers [1/0]"));
        QCoreApplication::processEvents();
        QCOMPARE(TabTitle(), QString("Transfers [0/0]"));
        QCOMPARE(Shape(Downloads()), QStringList({"olga", "  F", "    c|100"}));
        QCOMPARE(d.GetType("download_list_user_node")->GetItems().size(), size_t(1));
        // Olga's single download: the node items of the removed rows must not stay behind.
        QCOMPARE(d.GetType("download_list_node")->GetItems().size(), size_t(1));
        NewDownload("nora", "F", "d", 1);
        // Index 1 is after olga, although nora came first before: her old row and its place were
        // not kept.
        QCOMPARE(Downloads()->topLevelItem(1)->text(0), QString("nora"));
    }

    // A colour change recolours queued rows and queued aggregates at once.
    void colourChangeRecolours()
    {
        const Item entry = NewDownload("paul", "F", "a", 100);
        QTreeWidgetItem* folder = DownloadRow(entry)->parent();
        // Collapsed, the folder row shows the summed-up status, so the change has to reach an
        // aggregate as well as the entry row.
        Downloads()->collapseItem(folder);
        const Item setting("color_setting", "transfer_queued");
        // Connecting another value is the whole change; the checks follow without running the
        // event loop, so the rows must be recoloured within this call.
        setting += Item("color_setting_value", "#123456");
        QCOMPARE(ColorOf(DownloadRow(entry)), QString("#123456"));
        QCOMPARE(ColorOf(folder), QString("#123456"));
        // The user row is still expanded, and its status cell takes the new colour too.
        QCOMPARE(ColorOf(folder->parent(), 3), QString("#123456"));
        // Puts the default back, because the setting outlives cleanup(), which removes just the
        // transfers.
        setting += Item("color_setting_value", kQueued);
    }
};

QTEST_MAIN(TestTransfersForm)
#include "tst_transfersform.moc"

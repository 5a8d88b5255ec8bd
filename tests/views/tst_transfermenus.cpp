// The context menus of the transfer lists in the whole main window: rows made
// by the transfer queues' own calls, selected and right-clicked on the real
// trees; the entries the menus show, and what choosing one does to the
// transfers, the rows, the desktop and the server.
#include "SearchViewsTest.h"
#include "TransferEntries.h"

#include "app/MainWindow.h"
#include "server/Server.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "support/Wire.h"
#include "ui_MainWindow.h"
#include "views/transfers/TransfersForm.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QtTest>
#include <climits>
#include <functional>

using searchtest::HasIcon;
using searchtest::RunContextMenu;

namespace {

// Opens the real context menus of the two transfer trees and checks their entries and effects. A
// test makes transfers, takes their rows from the items connected to the entries, and goes through
// MenuOn(), which selects the rows, right-clicks and hands the open menu to a callback. The menu
// is flattened to text for comparison, or an entry in it is triggered by its path of texts. The
// tests share one logged-in main window and one recorder of opened URLs, so cleanup() has to empty
// transfers, alerts and URLs between tests and between the cases of a table.
constexpr quint32 kFileSearch = 26;
const char* const kNotify = "Notify me when...";
const char* const kAlertIcon = ":/icons/alert_icon";

// The row pointer is the value of an item connected to the entry. It is good only while the row
// exists, so fetch it after the entry is made and drop it once the entry is removed.
QTreeWidgetItem* DownloadRow(const Item& i_entry)
{
    return i_entry["download_list_node"].AsPtr<QTreeWidgetItem>();
}

QTreeWidgetItem* UploadRow(const Item& i_entry)
{
    return i_entry["upload_list_node"].AsPtr<QTreeWidgetItem>();
}

// A menu's entries: "--" for a separator, a submenu as its title with its
// entries in brackets.
QStringList Listing(QMenu* ip_menu)
{
    // Calls itself for submenus, so a submenu with two entries becomes one string such as "Notify
    // me when...[File download completes|Folder download completes]". Visibility and enabled state
    // are not looked at, so a hidden or greyed entry would be listed like the others.
    QStringList entries;
    for (QAction* action : ip_menu->actions()) {
        if (action->isSeparator())
            entries << "--";
        else if (action->menu())
            entries << action->text() + "[" + Listing(action->menu()).join('|') + "]";
        else
            entries << action->text();
    }
    return entries;
}

// The entries before the user's own menu, which starts with "Message user"
// after a separator.
QStringList TransferPart(const QStringList& i_entries)
{
    // The index is -1 when the rows belong to several users and the menu has no user part; the
    // list is then returned whole.
    const int user = i_entries.indexOf("Message user");
    // The separator before the user's part is dropped too: with "Message user" at index 6, the
    // separator is at 5 and the first five entries stay. qMax() matters at index 0, where mid()
    // would take a length of -1 as "up to the end".
    return user < 0 ? i_entries : QStringList(i_entries.mid(0, qMax(0, user - 1)));
}

// Triggers the entry at the path of texts, through submenus.
void Choose(QMenu* ip_menu, const QStringList& i_path)
{
    // The path must not be empty, since its first text is read for the comparison. Texts must
    // match exactly, singular or plural included; a text that matches nothing triggers nothing and
    // raises no failure.
    for (QAction* action : ip_menu->actions()) {
        if (action->text() != i_path.first())
            continue;
        // The last text of the path triggers its entry; before that, the first text is dropped and
        // the search goes on in the submenu. {kNotify, "File download completes"} finds the
        // submenu first and then looks for {"File download completes"} inside it.
        if (i_path.size() == 1)
            action->trigger();
        else if (action->menu())
            Choose(action->menu(), i_path.mid(1));
    }
}

// Records the URLs that the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    // Has to stay a slot with this name and one QUrl argument, because QDesktopServices calls it
    // by the name given to setUrlHandler().
    void open(const QUrl& i_url) { m_opened << i_url; }

public:
    // Keeps the order of the requests, which the tests compare, and is emptied by cleanup().
    QList<QUrl> m_opened;
};

// One case of downloadMenus(). The rows come from a function, not a ready list, so that the
// transfers are made when the case runs; made with the table, they would all exist at once and go
// with the first cleanup().
struct MenuCase {
    const char* m_name;
    // Makes the transfers and names the rows to select.
    std::function<QList<QTreeWidgetItem*>()> m_rows;
    // Compared with the result of TransferPart(), so the user's own entries and the separator
    // before them are left out.
    QStringList m_entries;
    // True for the cases whose rows belong to one user, false for the two cases with rows of two
    // users.
    bool m_userMenu;
};

} // namespace

class TestTransferMenus : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    // Registered as the handler of file URLs by pointer, so it must live until cleanupTestCase()
    // has taken the handler away.
    UrlRecorder m_desktop;

    TransfersForm* Form() { return m_harness.Window().Form().transfersForm; }
    // Found by object name: if the widget is renamed in the form, this returns null and the tests
    // that use the tree break at run time, not at compile time.
    QTreeWidget* Downloads() { return Form()->findChild<QTreeWidget*>("downloadsList"); }
    QTreeWidget* Uploads() { return Form()->findChild<QTreeWidget*>("uploadsList"); }

    // Brings the tree to the front before a click. The events are processed here so that the page
    // is laid out before row positions are read from it.
    void Show(QTreeWidget* ip_tree)
    {
        m_harness.Window().Form().tabControl->setCurrentWidget(m_harness.Window().Form().transfersTab);
        // Page 0 holds the downloads; a tree other than the downloads list is taken to be the
        // uploads on page 1.
        Form()->findChild<QTabWidget*>("transfersTabControl")->setCurrentIndex(ip_tree == Downloads() ? 0 : 1);
        QCoreApplication::processEvents();
    }

    // Selects the rows in order and right-clicks the last one; the menu's
    // entries, or nothing when no menu showed. i_use gets the open menu.
    QStringList MenuOn(QTreeWidget* ip_tree, const QList<QTreeWidgetItem*>& i_rows,
                       const std::function<void(QMenu*)>& i_use = {})
    {
        // Must come before visualItemRect() below, which needs the tree laid out on the visible
        // page.
        Show(ip_tree);
        // The tree allows several selected rows and setSelected() adds to them, so rows left from
        // an earlier call would otherwise count in this menu.
        ip_tree->clearSelection();
        for (QTreeWidgetItem* row : i_rows)
            row->setSelected(true);
        QStringList entries;
        // The rows must not be empty, since the last one gives the click position. That row is
        // already selected, so the click falls inside the selection just made.
        RunContextMenu(ip_tree, ip_tree->visualItemRect(i_rows.last()).center(), [&](QMenu* ip_menu) {
            // Listed before i_use runs, so the result is the menu as it opened, even when the
            // callback removes transfers or triggers entries.
            entries = Listing(ip_menu);
            if (i_use)
                i_use(ip_menu);
        });
        return entries;
    }

    // Returns the entries as they stood before the choice; most callers ignore them and check the
    // effect.
    QStringList Choosing(QTreeWidget* ip_tree, const QList<QTreeWidgetItem*>& i_rows, const QStringList& i_path)
    {
        return MenuOn(ip_tree, i_rows, [&](QMenu* ip_menu) { Choose(ip_menu, i_path); });
    }

    // Reads the present status through the items, in the order given, so the same vector can be
    // checked again after each command.
    static QStringList Statuses(const std::vector<Item>& i_entries)
    {
        QStringList statuses;
        for (const Item& entry : i_entries)
            statuses << entry["download_entry_status"].AsString();
        return statuses;
    }

    // File, folder and user alerts share this one type and differ only in what they are connected
    // to, so the count covers the three kinds together.
    static int AlertCount() { return int(d.GetType("complete_download_alert")->GetItems().size()); }

private slots:
    void initTestCase()
    {
        // Set before the window starts, with the largest int as each interval, so that periodic
        // work does not fire in the middle of a test.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        // A session is needed for rerunSearch(), which waits for the search to arrive at the fake
        // server.
        QVERIFY(m_harness.LogIn());
        // From here on file URLs go to the recorder, so choosing "Open File" or "Open Folder"
        // starts no program on the machine that runs the tests.
        QDesktopServices::setUrlHandler("file", &m_desktop, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    // Qt Test calls this after each test function; the table-driven tests also call it by hand
    // after each case.
    void cleanup()
    {
        RemoveDownloads(d.GetType("download_entry")->GetItems());
        RemoveUploads(d.GetType("upload_entry")->GetItems());
        // Alerts that never fired would still be counted by AlertCount() in the next case, which
        // expects to start from none.
        d.GetType("complete_download_alert")->GetItems().Remove();
        m_desktop.m_opened.clear();
        // Lets work that the removals left to the event loop finish before the next transfers are
        // made.
        QCoreApplication::processEvents();
    }

    // What one right-click offers, by what the selected rows stand for.
    void downloadMenus()
    {
        const auto one = [](const char* i_user, const char* i_folder, const char* i_name, const char* i_status) {
            return NewDownload(i_user, i_folder, i_name, 100, i_status);
        };
        // A download row sits under its folder row, which sits under its user row; one more
        // parent() from here gives the user.
        const auto folderRow = [](const Item& i_entry) { return DownloadRow(i_entry)->parent(); };
        const MenuCase cases[] = {
            {"complete download found by a search",
             [&] {
                 const Item entry = one("ann", "Music\\ABBA", "a.mp3", "complete");
                 // The connection to a search text is what brings up the "Re-run Search" entry; no
                 // other case in this table makes one.
                 entry += d.GetType("search_request_text")->GetItem(Value("abba gold"));
                 return QList<QTreeWidgetItem*>{DownloadRow(entry)};
             },
             {"Open File", "Open Folder", "--", "Remove download", "Re-run Search: abba gold"},
             true},
            {"queued download",
             [&] { return QList<QTreeWidgetItem*>{DownloadRow(one("bob", "Docs", "b.txt", "queued"))}; },
             {"Open Folder", "Retry download", "Pause download", "--", "Remove download",
              "Notify me when...[File download completes|Folder download completes]"},
             true},
            {"running download",
             [&] { return QList<QTreeWidgetItem*>{DownloadRow(one("bob", "Docs", "c.txt", "downloading"))}; },
             {"Open Folder", "Pause download", "--", "Remove download",
              "Notify me when...[File download completes|Folder download completes]"},
             true},
            {"folder row of three, two paused",
             [&] {
                 // The plurals follow different counts: Pause names the single queued download,
                 // Resume the two paused ones, while Retry and Remove speak of all three.
                 one("cat", "Films", "x", "queued");
                 one("cat", "Films", "y", "paused");
                 return QList<QTreeWidgetItem*>{folderRow(one("cat", "Films", "z", "paused"))};
             },
             {"Open Folder", "Retry downloads", "Pause download", "Resume downloads", "--", "Remove downloads",
              "Notify me when...[Folder download completes]"},
             true},
            {"folder rows of two users, each of several downloads",
             [&] {
                 // Two downloads in each folder are needed here. With several rows selected, a
                 // folder row of one would add its download and bring up a menu.
                 one("dan", "A", "1", "queued");
                 one("eve", "B", "1", "queued");
                 return QList<QTreeWidgetItem*>{folderRow(one("dan", "A", "2", "queued")),
                                                folderRow(one("eve", "B", "2", "queued"))};
             },
             {},
             false},
            {"transfer rows of two users",
             [&] {
                 // The failed download counts for Pause as well as the queued one, hence the
                 // plural. Rows of two users get neither alerts nor the user's menu.
                 return QList<QTreeWidgetItem*>{DownloadRow(one("dan", "A", "1", "queued")),
                                                DownloadRow(one("eve", "B", "1", "failed"))};
             },
             {"Open Folder", "Retry downloads", "Pause downloads", "--", "Remove downloads"},
             false},
            {"user row over two folders",
             [&] {
                 // The user row covers both folders: Retry counts the complete and the queued
                 // download, Pause just the queued one. With two folders the alert offered is the
                 // one for the whole user.
                 one("fay", "A", "1", "complete");
                 return QList<QTreeWidgetItem*>{folderRow(one("fay", "B", "2", "queued"))->parent()};
             },
             {"Open Folder", "Retry downloads", "Pause download", "--", "Remove downloads",
              "Notify me when...[All downloads from user complete]"},
             true},
            {"user row over one folder",
             [&] {
                 // With a single folder the user row offers the folder's alert in place of the
                 // user's.
                 one("gil", "A", "1", "queued");
                 return QList<QTreeWidgetItem*>{folderRow(one("gil", "A", "2", "queued"))->parent()};
             },
             {"Open Folder", "Retry downloads", "Pause downloads", "--", "Remove downloads",
              "Notify me when...[Folder download completes]"},
             true},
            {"all of a user complete",
             [&] {
                 // The selected folder row covers the two downloads in B. Nothing of this user is
                 // left to wait for, so there is neither Pause nor an alert, though Retry is still
                 // offered.
                 one("gil", "A", "1", "complete");
                 one("gil", "B", "2", "complete");
                 return QList<QTreeWidgetItem*>{folderRow(one("gil", "B", "3", "complete"))};
             },
             {"Open Folder", "Retry downloads", "--", "Remove downloads"},
             true},
            // With several rows selected, a folder row of two adds nothing
            // and a folder row of one adds its one download.
            {"folder rows of one user, of two and of one download",
             [&] {
                 one("hal", "A", "1", "queued");
                 const Item two = one("hal", "A", "2", "queued");
                 // What shows is the menu of download "3" alone, in the singular. The alert for
                 // the whole user is among its entries because hal has two folders; the cases of
                 // bob, with one folder, lack it.
                 return QList<QTreeWidgetItem*>{folderRow(two), folderRow(one("hal", "B", "3", "queued"))};
             },
             {"Open Folder", "Retry download", "Pause download", "--", "Remove download",
              "Notify me when...[File download completes|Folder download completes|All downloads from user "
              "complete]"},
             true},
        };
        for (const MenuCase& test : cases) {
            const QStringList entries = MenuOn(Downloads(), test.m_rows());
            // QVERIFY2 is used so that a failure names the case and prints the whole menu.
            QVERIFY2(TransferPart(entries) == test.m_entries,
                     qPrintable(QString(test.m_name) + ": " + entries.join(", ")));
            QVERIFY2(entries.contains("Message user") == test.m_userMenu, test.m_name);
            // Cases reuse names: gil's download "1" in folder A is queued in one and complete in
            // another, so nothing may be left over.
            cleanup();
        }
    }

    // A right-click with nothing selected opens no menu.
    void noSelectionNoMenu()
    {
        const Item entry = NewDownload("ann", "A", "a", 1);
        // The position below is that of a real row, yet no menu is expected: the selection
        // decides, not the place of the click.
        Show(Downloads());
        Downloads()->clearSelection();
        QCOMPARE(RunContextMenu(Downloads(), Downloads()->visualItemRect(DownloadRow(entry)).center()), QStringList());
    }

    // Each alert marks its row's column, is made once, and is not offered
    // again while it is pending; the other kinds still are.
    void alertsFromTheMenu()
    {
        struct AlertCase {
            const char* m_entry;
            // The column follows the level of the row: 2 for the file, 1 for the folder, 0 for the
            // user.
            int m_column;
            // Leads from the file's entry to the row that is both right-clicked and marked.
            std::function<QTreeWidgetItem*(const Item&)> m_row;
            // The submenu expected afterwards on the file row, without the kind that was just
            // chosen.
            QString m_left;
        };
        const AlertCase cases[] = {
            {"File download completes", 2, DownloadRow,
             "Notify me when...[Folder download completes|All downloads from user complete]"},
            {"Folder download completes", 1, [](const Item& i_entry) { return DownloadRow(i_entry)->parent(); },
             "Notify me when...[File download completes|All downloads from user complete]"},
            {"All downloads from user complete", 0,
             [](const Item& i_entry) { return DownloadRow(i_entry)->parent()->parent(); },
             "Notify me when...[File download completes|Folder download completes]"},
        };
        for (const AlertCase& test : cases) {
            const Item entry = NewDownload("ida", "Music\\A", "a1", 10);
            // The second folder is needed: without it the menu offers no alert for all downloads
            // of the user.
            NewDownload("ida", "Music\\B", "b1", 10);
            QTreeWidgetItem* row = test.m_row(entry);
            QVERIFY2(!HasIcon(row, test.m_column, kAlertIcon), test.m_entry);
            Choosing(Downloads(), {row}, {kNotify, test.m_entry});
            QVERIFY2(HasIcon(row, test.m_column, kAlertIcon), test.m_entry);
            // The mark must sit in one cell of the row, so the other two name columns are checked
            // to be bare.
            for (int column : {0, 1, 2})
                QVERIFY2(column == test.m_column || !HasIcon(row, column, kAlertIcon), test.m_entry);
            QCOMPARE(AlertCount(), 1);
            // The file row offers all three kinds that are not pending.
            const QStringList next = TransferPart(MenuOn(Downloads(), {DownloadRow(entry)}));
            // The alert submenu is the last entry of the transfer part, so last() picks it out.
            QVERIFY2(next.last() == test.m_left, qPrintable(next.last()));
            cleanup();
        }
    }

    // The alerts hang on what they are about: the file's entry, the user and
    // the folder, the user alone.
    void alertItemsAreConnectedToTheirSubject()
    {
        const Item entry = NewDownload("jo", "Music\\A", "a1", 10);
        NewDownload("jo", "Music\\B", "b1", 10);
        const Item user = entry["user"];
        const Item folder = entry["remote_folder"];
        QTreeWidgetItem* row = DownloadRow(entry);
        Choosing(Downloads(), {row}, {kNotify, "File download completes"});
        Choosing(Downloads(), {row}, {kNotify, "Folder download completes"});
        Choosing(Downloads(), {row}, {kNotify, "All downloads from user complete"});
        QCOMPARE(AlertCount(), 3);
        QCOMPARE(int(entry.GetItems("complete_download_alert").size()), 1);
        // The folder's alert is tied to the user and the folder together, since another user may
        // have a folder of the same path.
        QCOMPARE(int(d.GetItems(user, folder, "complete_download_alert").size()), 1);
        const ItemSet userAlerts = user.GetItems("complete_download_alert");
        // The folder's and the user's alert; the file's alert hangs on its entry and is not
        // counted among the user's.
        QCOMPARE(int(userAlerts.size()), 2);
        // Taking away the alert that also has a folder leaves the one for the user alone.
        const ItemSet userOnly = userAlerts.NotConnected("remote_folder");
        QCOMPARE(int(userOnly.size()), 1);
        QVERIFY(!Item(userOnly).IsConnected("download_entry"));
        // With the three kinds pending the submenu is gone altogether; an empty one would still be
        // listed as "Notify me when...[]" and fail here.
        QCOMPARE(TransferPart(MenuOn(Downloads(), {row})).filter(kNotify), QStringList());
    }

    // The alerts the menu sets are the ones a completion fires: on the
    // user's last download all three go, and their marks with them.
    void menuAlertsFireOnCompletion()
    {
        // This finished download in another folder does two jobs: it makes the menu offer the
        // alert for the whole user, and it leaves "last.mp3" as the user's one unfinished file.
        NewDownload("kim", "Music\\Done", "done.mp3", 1, "complete");
        const Item last = NewDownload("kim", "Music\\Album", "last.mp3", 1);
        QTreeWidgetItem* row = DownloadRow(last);
        Choosing(Downloads(), {row}, {kNotify, "File download completes"});
        Choosing(Downloads(), {row}, {kNotify, "Folder download completes"});
        Choosing(Downloads(), {row}, {kNotify, "All downloads from user complete"});
        QCOMPARE(AlertCount(), 3);
        QVERIFY(!row->icon(2).isNull());
        QVERIFY(!row->parent()->icon(1).isNull());
        transferQueueManager->SetDownloadEntryStatus(last, "complete");
        // Runs the event loop until the alerts are gone, so the check does not depend on their
        // going within the setter call.
        QTRY_COMPARE(AlertCount(), 0);
        QVERIFY(row->icon(2).isNull());
        QVERIFY(row->parent()->icon(1).isNull());
        QVERIFY(row->parent()->parent()->icon(0).isNull());
    }

    // Pause covers the paused ones again, resume only those, retry passes
    // over the finished and paused ones, remove takes every row.
    void transferCommands()
    {
        std::vector<Item> entries = {NewDownload("kim", "F", "1", 10, "failed"),
                                     NewDownload("kim", "F", "2", 10, "paused"),
                                     NewDownload("kim", "F", "3", 10, "complete")};
        QTreeWidgetItem* folder = DownloadRow(entries[0])->parent();
        Choosing(Downloads(), {folder}, {"Retry downloads"});
        QCOMPARE(Statuses(entries), QStringList({"queued", "paused", "complete"}));
        // The singular text is right here: after the retry only file "1" counts as one to pause.
        Choosing(Downloads(), {folder}, {"Pause download"});
        QCOMPARE(Statuses(entries), QStringList({"paused", "paused", "complete"}));
        // Both "1" and "2" are paused by now, so the text is plural and both go back to the queue,
        // although "2" was paused from the start.
        Choosing(Downloads(), {folder}, {"Resume downloads"});
        QCOMPARE(Statuses(entries), QStringList({"queued", "queued", "complete"}));
        Choosing(Downloads(), {folder}, {"Remove downloads"});
        QCOMPARE(d.GetType("download_entry")->GetItems().size(), size_t(0));
        QCOMPARE(Downloads()->topLevelItemCount(), 0);
    }

    // The menu stays open while transfers come and go: a command skips the
    // downloads that went meanwhile and still acts on the others.
    void commandsSkipWhatWentWhileTheMenuWasOpen()
    {
        // The download in folder G gives the user row two folders, which the second menu below
        // needs for its alert entry.
        const Item kept = NewDownload("lou", "F", "1", 10);
        const Item gone = NewDownload("lou", "F", "2", 10);
        NewDownload("lou", "G", "3", 10);
        QTreeWidgetItem* folder = DownloadRow(kept)->parent();
        MenuOn(Downloads(), {folder}, [&](QMenu* ip_menu) {
            // The menu was built for two downloads, so its text stays plural after one of them has
            // gone.
            RemoveDownloads(ItemSet{gone});
            Choose(ip_menu, {"Pause downloads"});
        });
        QCOMPARE(kept["download_entry_status"].AsString(), QString("paused"));
        // One download is left in F and one in G, which gives the plural Remove and the alert for
        // the whole user. With both removed under the open menu, the three choices must set no
        // alert and open nothing.
        MenuOn(Downloads(), {DownloadRow(kept)->parent()->parent()}, [&](QMenu* ip_menu) {
            RemoveDownloads(d.GetType("download_entry")->GetItems());
            Choose(ip_menu, {kNotify, "All downloads from user complete"});
            Choose(ip_menu, {"Remove downloads"});
            Choose(ip_menu, {"Open Folder"});
        });
        QCOMPARE(AlertCount(), 0);
        QCOMPARE(m_desktop.m_opened, QList<QUrl>());
        QCOMPARE(Downloads()->topLevelItemCount(), 0);
    }

    // The file where it lies once complete, and its folder, with "/"
    // separators.
    void openFileAndFolder()
    {
        const Item entry = NewDownload("max", "Music\\ABBA", "a b.mp3", 10, "complete");
        Choosing(Downloads(), {DownloadRow(entry)}, {"Open File"});
        Choosing(Downloads(), {DownloadRow(entry)}, {"Open Folder"});
        // Only the last part of the remote path is kept on disk: "Music\ABBA" becomes "ABBA" under
        // the "complete" folder.
        const QString complete = Settings::Get("download_folder") + "/complete/ABBA";
        QCOMPARE(m_desktop.m_opened,
                 QList<QUrl>({QUrl::fromLocalFile(complete + "/a b.mp3"), QUrl::fromLocalFile(complete)}));
    }

    // A new search of everyone with the text, in a results tab of its own.
    void rerunSearch()
    {
        const Item entry = NewDownload("ned", "F", "a", 10);
        entry += d.GetType("search_request_text")->GetItem(Value("night music"));
        QTabWidget* tabs = searchtest::Tabs("searchTabControl");
        // The count before the search is also the index of the new tab, since that is added at the
        // end: with two tabs open, the new one has index 2.
        const int before = tabs->count();
        // Earlier searches may already be on record, so the test waits for one frame more than
        // there are now.
        const int sent = m_harness.m_fake.FramesWithCode(kFileSearch).size();
        Choosing(Downloads(), {DownloadRow(entry)}, {"Re-run Search: night music"});
        QVERIFY(m_harness.m_fake.WaitForFrames(kFileSearch, sent + 1));
        WireReader search(m_harness.m_fake.FramesWithCode(kFileSearch).last().m_fields);
        // The fields have to be read in the order they are sent: the token first, then the text.
        const quint32 token = search.U32();
        QCOMPARE(search.Str(), QString("night music"));
        QCOMPARE(tabs->count(), before + 1);
        QCOMPARE(tabs->tabText(before), QString("night music"));
        // The tab must carry the token that went out, which ties it to this search.
        QCOMPARE(qobject_cast<SearchResultsForm*>(tabs->widget(before))->Token(), token);
    }

    // A queued upload already offers "Open File", unlike a queued download, and uploads have no
    // retry, pause or alert entries.
    void uploadMenus()
    {
        const std::vector<Item> entries =
            NewUploads("olga", "Shared", {"u.txt", "v.txt"}, 10, {"queued", "queued"});
        const QStringList single = MenuOn(Uploads(), {UploadRow(entries[0])});
        QCOMPARE(TransferPart(single), QStringList({"Open File", "Open Folder", "--", "Remove upload"}));
        QVERIFY(single.contains("Message user"));
        QCOMPARE(TransferPart(MenuOn(Uploads(), {UploadRow(entries[0])->parent()})),
                 QStringList({"Open Folder", "--", "Remove uploads"}));
        const Item other = NewUpload("pia", "Other", "w.txt", 10);
        const QStringList twoUsers = MenuOn(Uploads(), {UploadRow(entries[1]), UploadRow(other)});
        // Compared whole, without TransferPart(), which also shows that rows of two users bring no
        // user menu.
        QCOMPARE(twoUsers, QStringList({"Open Folder", "--", "Remove uploads"}));
    }

    // The shared file itself and its folder; remove takes the one upload.
    void uploadCommands()
    {
        const std::vector<Item> entries = NewUploads("quin", "Shared", {"u.txt", "v.txt"}, 10, {"queued", "queued"});
        QTreeWidgetItem* row = UploadRow(entries[0]);
        // Read before the upload is removed, because the row goes with it.
        const QString name = row->text(2);
        Choosing(Uploads(), {row}, {"Open File"});
        Choosing(Uploads(), {row}, {"Open Folder"});
        QCOMPARE(m_desktop.m_opened.size(), 2);
        const QFileInfo file(m_desktop.m_opened[0].toLocalFile());
        // isFile() asks the disk, so the recorded path must lead to a file that exists, not just
        // to one with the right name.
        QVERIFY2(file.isFile() && file.fileName() == name, qPrintable(file.filePath()));
        QCOMPARE(m_desktop.m_opened[1].toLocalFile(), file.path());
        Choosing(Uploads(), {row}, {"Remove upload"});
        // The other upload of the same folder must survive, and with it the folder row, now with
        // one child.
        QCOMPARE(d.GetType("upload_entry")->GetItems(), ItemSet{entries[1]});
        QCOMPARE(Uploads()->topLevelItem(0)->child(0)->childCount(), 1);
    }
};

// The .moc include below is needed because classes with Q_OBJECT are defined in this source file
// and not in a header.
QTEST_MAIN(TestTransferMenus)
#include "tst_transfermenus.moc"

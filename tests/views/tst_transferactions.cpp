// The commands of the Transfers tab in the whole main window, under a German
// locale: the controls below the lists driven with keys and clicks, the
// tool-bar actions triggered from the context tool bar, the Delete key, the
// half-minute clean-up on the shared timer with a clock that the test moves,
// and the download-complete alerts raised when the transfer queues set a
// download complete.
#include "TransferEntries.h"
#include "UserListWire.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/EventRecorder.h"
#include "support/FakeClock.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingDesktopServices.h"
#include "support/TimerTicks.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/transfers/TransfersForm.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <climits>

namespace {

// The tests put this icon on rows themselves, because they create the alerts directly in the store
// and not through the window.
const char* const kAlertIcon = ":/icons/alert_icon";

// Every new value of the watched settings, as "key=value", in order.
class SettingLog : public DataHandler {
public:
    explicit SettingLog(std::initializer_list<const char*> i_keys)
    {
        // Only changes after construction are logged, so a test sets its starting values first and
        // creates the log afterwards.
        for (const char* key : i_keys)
            Settings::Watch(this, key, &SettingLog::OnChange);
    }
    void OnChange(Item i_key) { m_lines << i_key.AsString() + "=" + i_key["global_value"].AsString(); }
    QStringList m_lines;
};

// An entry keeps a pointer to its tree row under the node name of its list. The row's parent is
// the folder row and the parent of that is the user row, which the tests below rely on.
QTreeWidgetItem* RowOf(const Item& i_entry, const char* i_node = "download_list_node")
{
    return i_entry[i_node].AsPtr<QTreeWidgetItem>();
}

bool HasNoValue(const char* i_key)
{
    // Looks at the value item itself, which tells a missing value from a stored "no".
    return Settings::Key(i_key)["global_value"].IsNull();
}

// The linked items decide what the alert waits for: a user alone means all of that user's
// downloads, a user with a remote folder means that folder only. Alerts on a single file are made
// from the entry instead, with NewItem.
Item AlertOn(std::initializer_list<Item> i_items)
{
    const Item alert = d.GetType("complete_download_alert")->NewItem();
    for (const Item& item : i_items)
        alert += item;
    return alert;
}

} // namespace

class TestTransferActions : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    // The clock and the tray are declared before the harness and so outlive it; the harness is
    // given a pointer to the tray.
    FakeTrayIcon m_tray;
    MainWindowHarness m_harness;
    // Created once the harness has logged in and released in cleanupTestCase, before the harness
    // member is destroyed.
    std::unique_ptr<UserListWire> mp_wire;

    TransfersForm* Form() { return m_harness.Window().Form().transfersForm; }
    QTreeWidget* Downloads() { return Form()->findChild<QTreeWidget*>("downloadsList"); }
    QTreeWidget* Uploads() { return Form()->findChild<QTreeWidget*>("uploadsList"); }
    template <class T>
    T* Control(const char* i_name) { return Form()->findChild<T*>(i_name); }

    void Show(QTreeWidget* ip_tree)
    {
        m_harness.Window().Form().tabControl->setCurrentWidget(m_harness.Window().Form().transfersTab);
        // Page 0 holds the downloads and page 1 the uploads. A list on a hidden page could not
        // take the focus or real mouse clicks.
        Form()->findChild<QTabWidget*>("transfersTabControl")->setCurrentIndex(ip_tree == Downloads() ? 0 : 1);
        QCoreApplication::processEvents();
    }

    // Another tab in front: events on the download list then pop up.
    void ShowChats()
    {
        m_harness.Window().Form().tabControl->setCurrentWidget(m_harness.Window().Form().chatTab);
        QCoreApplication::processEvents();
    }

    // The shown action of the tool bar whose text starts so, while the tree
    // has the focus; null when none shows.
    QAction* ToolBarAction(QTreeWidget* ip_tree, const QString& i_text)
    {
        Show(ip_tree);
        m_harness.Window().activateWindow();
        // Keyboard focus only takes effect in an active window, so the wait comes before setFocus.
        // If the window never becomes active, the caller gets null and its check fails.
        if (!QTest::qWaitForWindowActive(&m_harness.Window()))
            return nullptr;
        ip_tree->setFocus(Qt::MouseFocusReason);
        // Lets the focus change be handled before the actions of the tool bar are read.
        QCoreApplication::processEvents();
        // The first visible match wins and the text is only a prefix: "Expand Users" finds the
        // action with "[on]" or "[off]" behind it, while a test that gives the suffix checks the
        // state too.
        for (QAction* action : actionBar->actions())
            if (action->isVisible() && action->text().startsWith(i_text))
                return action;
        return nullptr;
    }

    bool Trigger(QTreeWidget* ip_tree, const QString& i_text)
    {
        QAction* action = ToolBarAction(ip_tree, i_text);
        if (action)
            action->trigger();
        // The pointer turns into true when an action was found and triggered, false when none was
        // shown.
        return action;
    }

    // A new value typed over the old one.
    static void Type(QSpinBox* ip_spin, int i_value)
    {
        // Ctrl+A selects the old number, so the first digit replaces it. Longer numbers arrive
        // digit by digit, and 40 may pass through 4; the tests that log a typed value use single
        // digits.
        QTest::keyClick(ip_spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ip_spin, QString::number(i_value));
    }

    static bool HasIcon(const QIcon& i_icon, const char* i_resource)
    {
        // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and their
        // images compared. A null icon never matches.
        return !i_icon.isNull() && i_icon.pixmap(16).toImage() == QIcon(i_resource).pixmap(16).toImage();
    }

    QStringList Balloons() const
    {
        QStringList texts;
        for (const QString& message : m_tray.m_messages)
            texts << message.section('|', 1, 1);
        return texts;
    }

    // A user who went offline now, as the server reports it.
    bool GoOffline(const QString& i_user)
    {
        // Going online first makes the second report a real change to offline, at the present time
        // of the test clock. If the first report fails, the second is not sent.
        return mp_wire->SetOnline(i_user, true) && mp_wire->SetOnline(i_user, false);
    }

private slots:
    void initTestCase()
    {
        // Set before the window is created, so that its widgets start with this locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The largest possible interval keeps the shared timers from firing during the run. Ticks
        // then come only from FireTimer, at the moments the tests choose.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start(&m_tray));
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<UserListWire>(m_harness.m_fake);
        Settings::Set("show_event_buttons", "yes");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    // The tray is shared by all tests, so balloons from an earlier one are dropped before the next
    // starts.
    void init() { m_tray.m_messages.clear(); }

    void cleanup()
    {
        // Entries and alerts go first, so that nothing is left for the settings and boxes reset
        // below to act on. This also runs after a failed test.
        RemoveDownloads(d.GetType("download_entry")->GetItems());
        RemoveUploads(d.GetType("upload_entry")->GetItems());
        d.GetType("complete_download_alert")->GetItems().Remove();
        // Some tests set these keys without touching the boxes. Disconnecting leaves no value at
        // all, the same state that a cleared box produces.
        for (const char* key : {"clear_complete_downloads", "clear_complete_aborted_uploads"})
            Settings::Key(key).Disconnect("global_value");
        for (QCheckBox* box : {Control<QCheckBox>("clearDownloadsCheckBox"), Control<QCheckBox>("clearUploadsCheckBox")})
            box->setChecked(false);
        QCoreApplication::processEvents();
    }

    // The box follows a typed limit first, its own handler storing whether
    // the limit applies, and only then is the limit stored.
    void speedLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("ticked");
        for (const QString kind : {"download", "upload"}) {
            const QString enabled = kind + "_speed_limit_enabled=";
            const QString limit = kind + "_speed_limit=";
            // From 7 to 0: the box loses its tick and stores "no", and after that the limit 0 is
            // stored.
            QTest::addRow("%s: 0 on a ticked box", qPrintable(kind))
                << kind << 7 << 0 << QStringList{enabled + "no", limit + "0"} << false;
            QTest::addRow("%s: 5 on a clear box", qPrintable(kind))
                << kind << 0 << 5 << QStringList{enabled + "yes", limit + "5"} << true;
            // From 7 to 9 the box is ticked before and after, so only the limit is logged.
            QTest::addRow("%s: non-zero to non-zero", qPrintable(kind))
                << kind << 7 << 9 << QStringList{limit + "9"} << true;
        }
    }

    void speedLimits()
    {
        QFETCH(QString, kind);
        QFETCH(int, before);
        QFETCH(int, typed);
        auto* spin = Control<QSpinBox>(qPrintable(kind + "LimitSpinBox"));
        auto* box = Control<QCheckBox>(qPrintable(kind + "LimitCheckBox"));
        // Typed before the log exists, so that only the change from this value to the next is
        // recorded.
        Type(spin, before);
        QCOMPARE(box->isChecked(), before != 0);
        // Kept in a variable because the log is given a pointer into its bytes. The "_enabled"
        // name is a temporary, which lives until the log's constructor has returned.
        const QByteArray prefix = kind.toLatin1() + "_speed_limit";
        SettingLog log({prefix.constData(), (prefix + "_enabled").constData()});
        Type(spin, typed);
        QTEST(log.m_lines, "stored");
        QTEST(box->isChecked(), "ticked");
    }

    // Ticking or clearing the box alone switches the limit and keeps it.
    void speedLimitBoxAlone()
    {
        Show(Uploads());
        auto* spin = Control<QSpinBox>("uploadLimitSpinBox");
        auto* box = Control<QCheckBox>("uploadLimitCheckBox");
        // A non-zero limit also ticks the box, so the first click below clears it and the second
        // ticks it again.
        Type(spin, 40);
        SettingLog log({"upload_speed_limit", "upload_speed_limit_enabled"});
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(log.m_lines, QStringList({"upload_speed_limit_enabled=no", "upload_speed_limit_enabled=yes"}));
        QCOMPARE(Settings::Get("upload_speed_limit"), QString("40"));
    }

    void uploadSlots()
    {
        Show(Uploads());
        // Two different values, so at least one of them is a real change whatever the box held at
        // the start.
        Type(Control<QSpinBox>("uploadSlotsSpinBox"), 3);
        QCOMPARE(Settings::Get("upload_slots"), QString("3"));
        Type(Control<QSpinBox>("uploadSlotsSpinBox"), 1);
        QCOMPARE(Settings::Get("upload_slots"), QString("1"));
    }

    // Ticked, the setting reads "yes"; cleared, it has no value at all, not
    // "no". Nothing finished goes at once.
    void clearBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::newRow("downloads") << "clearDownloadsCheckBox" << "clear_complete_downloads";
        QTest::newRow("uploads") << "clearUploadsCheckBox" << "clear_complete_aborted_uploads";
    }

    void clearBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        // Both entries are finished before the box is ticked, so a clean-up at the moment of the
        // click would show up in the two store checks below.
        const Item download = NewDownload("abe", "F", "a", 10, "complete");
        const Item upload = NewUpload("abe", "G", "b", 10, "complete");
        Show(key == "clear_complete_downloads" ? Downloads() : Uploads());
        auto* check = Control<QCheckBox>(qPrintable(box));
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(Settings::Get(qPrintable(key)), QString("yes"));
        QCoreApplication::processEvents();
        QCOMPARE(d.GetType("download_entry")->GetItems(), ItemSet({download}));
        QCOMPARE(d.GetType("upload_entry")->GetItems(), ItemSet({upload}));
        QTest::mouseClick(check, Qt::LeftButton);
        // After the second click the key must have lost its value; a stored "no" would fail here.
        QVERIFY(HasNoValue(qPrintable(key)));
    }

    // Not saved and off at start; twice is "no", not no value.
    void finishUploadsAndQuit()
    {
        // The null string means no value, which the action treats as off: the first trigger gives
        // "yes".
        QCOMPARE(Settings::GetUnsaved("finish_uploads_and_quit"), QString());
        QVERIFY(Trigger(Uploads(), "Finish Uploads and Quit"));
        QCOMPARE(Settings::GetUnsaved("finish_uploads_and_quit"), QString("yes"));
        QVERIFY(ToolBarAction(Uploads(), "Finish Uploads and Quit [on]"));
        QVERIFY(Trigger(Uploads(), "Finish Uploads and Quit"));
        QCOMPARE(Settings::GetUnsaved("finish_uploads_and_quit"), QString("no"));
        QVERIFY(ToolBarAction(Uploads(), "Finish Uploads and Quit [off]"));
    }

    // The flag, the text for that tree, and every folder or user row with
    // the tree's own handlers run: a collapsed folder row shows its status.
    void expandToggles_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("folders");
        QTest::newRow("download folders") << true << "Expand Folders" << true;
        QTest::newRow("download users") << true << "Expand Users" << false;
        QTest::newRow("upload folders") << false << "Expand Folders" << true;
        QTest::newRow("upload users") << false << "Expand Users" << false;
    }

    void expandToggles()
    {
        QFETCH(bool, download);
        QFETCH(QString, text);
        QFETCH(bool, folders);
        QTreeWidget* tree = download ? Downloads() : Uploads();
        const char* node = download ? "download_list_node" : "upload_list_node";
        // The downloads belong to two users in two folders, the uploads to one user in one folder.
        // Either way all entries under one row have equal status, so the row's status can be
        // compared with each entry.
        const std::vector<Item> entries =
            download ? std::vector<Item>{NewDownload("bea", "F", "a", 10, "paused"), NewDownload("cal", "G", "b", 10)}
                     : NewUploads("bea", "F", {"a", "b"}, 10, {"complete", "complete"});
        QVERIFY(Trigger(tree, text));
        // Rows are expanded at the start, so the first trigger collapses them.
        QVERIFY(ToolBarAction(tree, text + " [off]"));
        for (const Item& entry : entries) {
            // One step up is the folder row, and a second step is the user row.
            QTreeWidgetItem* row = RowOf(entry, node)->parent();
            if (!folders)
                row = row->parent();
            QVERIFY(!row->isExpanded());
            // The folder rows are checked when folders were collapsed, the user rows otherwise.
            // Column 3 then carries the status of the entries that are hidden.
            QCOMPARE(row->text(3), download ? entry["download_entry_status"].AsString()
                                            : entry["upload_entry_status"].AsString());
        }
        // A row listed now follows the flag.
        const Item later = download ? NewDownload("dan", "H", "c", 10) : NewUpload("dan", "H", "c", 10);
        // This user had no rows when the action was triggered, so the collapsed state must come
        // from the stored flag and not from the earlier loop over rows.
        QTreeWidgetItem* laterRow = RowOf(later, node)->parent();
        QVERIFY(!(folders ? laterRow : laterRow->parent())->isExpanded());
        QVERIFY(Trigger(tree, text));
        QVERIFY(ToolBarAction(tree, text + " [on]"));
        for (const Item& entry : entries) {
            QTreeWidgetItem* row = RowOf(entry, node)->parent();
            QVERIFY((folders ? row : row->parent())->isExpanded());
            // Expanded rows leave the status to their children, so the column is empty again.
            QCOMPARE((folders ? row : row->parent())->text(3), QString());
        }
    }

    void openDownloadFolder()
    {
        // Stands in for the desktop and records each address instead of opening a file manager.
        RecordingDesktopServices desktop;
        const QString folder = Settings::Get("download_folder");
        QVERIFY(!folder.isEmpty());
        QVERIFY(Trigger(Downloads(), "Open Download Folder"));
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));
        // With no folder set the action can still be triggered but must open nothing, so the count
        // stays at 1.
        Settings::Set("download_folder", "");
        QVERIFY(Trigger(Downloads(), "Open Download Folder"));
        // Restored before the last compare, because a failed compare leaves the function at once
        // and later tests would run with an empty folder.
        Settings::Set("download_folder", folder);
        QCOMPARE(desktop.m_opened.size(), 1);
    }

    void clearCompleteDownloads()
    {
        NewDownload("eve", "F", "a", 10, "complete");
        NewDownload("fay", "F", "b", 10, "complete");
        const ItemSet kept = {NewDownload("eve", "F", "c", 10), NewDownload("eve", "G", "d", 10, "paused"),
                              NewDownload("eve", "G", "e", 10, "aborted")};
        QVERIFY(Trigger(Downloads(), "Clear Complete"));
        QCOMPARE(d.GetType("download_entry")->GetItems(), kept);
        // The only download of "fay" was complete, so her user row goes with it, while "eve" keeps
        // hers for the three entries left.
        QCOMPARE(Downloads()->topLevelItemCount(), 1);
        QCOMPARE(Downloads()->topLevelItem(0)->text(0), QString("eve"));
    }

    // Everything ended goes at once; a queued upload only when its user has
    // been offline for more than 299 s, however recently the entry changed.
    void clearCompleteAndAbortedUploads()
    {
        Settings::Set("clear_complete_aborted_uploads", "yes");
        QVERIFY(GoOffline("gus"));
        m_clock.AdvanceSecs(1000);
        QVERIFY(GoOffline("hal"));
        m_clock.AdvanceSecs(80);
        // Counted from the first report, "gus" went offline at 0 s and "hal" at 1000 s, and the
        // entries are created at 1080 s.
        const std::vector<Item> gus = NewUploads("gus", "F", {"q", "c", "a", "d"}, 10,
                                                 {"queued", "complete", "aborted", "denied"});
        const Item halQueued = NewUpload("hal", "G", "q", 10);
        const Item running = NewUpload("ida", "H", "r", 10, "uploading");
        const Item idaQueued = NewUpload("ida", "H", "s", 10);
        m_clock.AdvanceSecs(120);
        // At 1200 s the entries are only 120 s old. The tick therefore removes none of the seven
        // (four of "gus", one of "hal", two of "ida"), although the box's setting is on.
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QCOMPARE(d.GetType("upload_entry")->GetItems().size(), size_t(7));
        QVERIFY(Trigger(Uploads(), "Clear Complete and Aborted"));
        // The action ignores the age of the entries: "gus" has been offline for 1200 s and loses
        // his queued upload too. "hal" has been offline for 200 s and keeps his, and "ida" was
        // never reported offline.
        QCOMPARE(d.GetType("upload_entry")->GetItems(), ItemSet({halQueued, running, idaQueued}));
    }

    // With the box ticked, each tick removes what has been quiet for more
    // than 299 whole seconds.
    void halfMinuteCleanUp_data()
    {
        QTest::addColumn<QString>("status");
        // Seconds from the user going offline to the tick; -1 means that the user is never
        // reported at all.
        QTest::addColumn<int>("offlineFor");
        QTest::addColumn<int>("quietFor");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("stays");
        // The limit is exclusive: 299 s of quiet keeps the entry and 300 s removes it.
        QTest::newRow("complete 299 s") << "complete" << -1 << 299 << true << true;
        QTest::newRow("complete 300 s") << "complete" << -1 << 300 << true << false;
        QTest::newRow("aborted 300 s") << "aborted" << -1 << 300 << true << false;
        QTest::newRow("denied 3000 s") << "denied" << -1 << 3000 << true << false;
        QTest::newRow("box clear") << "complete" << -1 << 3000 << false << true;
        // A queued upload needs both times to have passed. Here the user has been gone for 600 s,
        // but the entry is only 120 s old and stays.
        QTest::newRow("queued, user offline long, entry 2 min") << "queued" << 600 << 120 << true << true;
        QTest::newRow("queued, user offline long, entry 300 s") << "queued" << 600 << 300 << true << false;
        QTest::newRow("queued, user offline 299 s") << "queued" << 299 << 299 << true << true;
        // Without a report of going offline there is no offline time to measure, so even 3000 s do
        // not remove the entry.
        QTest::newRow("queued, user never seen") << "queued" << -1 << 3000 << true << true;
    }

    void halfMinuteCleanUp()
    {
        QFETCH(QString, status);
        QFETCH(int, offlineFor);
        QFETCH(int, quietFor);
        QFETCH(bool, ticked);
        // The row's name becomes part of the user name, so an offline time reported for one row
        // cannot affect another.
        const QString user = QString("user%1").arg(QTest::currentDataTag()).remove(' ');
        if (offlineFor >= 0)
            QVERIFY(GoOffline(user));
        // Places the creation of the entry inside the offline time. For 600 and 120 the clock
        // moves 480 s here and 120 s later, 600 s in all; with -1 it does not move.
        m_clock.AdvanceSecs(qMax(0, offlineFor - quietFor));
        const Item entry = NewUpload(user, "F", "a", 10, status);
        if (ticked) {
            Show(Uploads());
            QTest::mouseClick(Control<QCheckBox>("clearUploadsCheckBox"), Qt::LeftButton);
        }
        m_clock.AdvanceSecs(quietFor);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        // The set is asked for this entry, so the result does not depend on other uploads.
        QTEST(d.GetType("upload_entry")->GetItems().count(entry) == 1, "stays");
    }

    // Data received late counts, and an unreadable status time counts as
    // none: the receipt time alone decides.
    void cleanUpTakesTheLaterTime_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("receivedAfter");
        QTest::addColumn<int>("tickAfter");
        QTest::addColumn<bool>("stays");
        // The status changed at 0 s, data came at 200 s and the tick is at 499 s. Counted from the
        // status that is too long, but from the receipt it is 299 s, so the entry stays; one
        // second later it goes.
        QTest::newRow("received 299 s before the tick") << true << 200 << 499 << true;
        QTest::newRow("received 300 s before the tick") << true << 200 << 500 << false;
        QTest::newRow("unreadable change, received 299 s before") << false << 200 << 499 << true;
        QTest::newRow("unreadable change, received 300 s before") << false << 200 << 500 << false;
    }

    void cleanUpTakesTheLaterTime()
    {
        QFETCH(bool, readable);
        QFETCH(int, receivedAfter);
        QFETCH(int, tickAfter);
        Settings::Set("clear_complete_aborted_uploads", "yes");
        // The status is "uploading", so an unfinished upload is also removed once it has been
        // quiet for long enough.
        const Item entry = NewUpload("jo", "F", "a", 10, "uploading");
        if (!readable)
            entry += d.GetType("last_status_change_time")->GetItem(Value("not a time"));
        m_clock.AdvanceSecs(receivedAfter);
        // Attached after the clock has moved, so the receipt time is later than the status change.
        ProgressValues::Attach(TransferDirection::Upload, entry, 0);
        // Without a transfer thread nothing detaches the values when the
        // entry goes: the test frees them itself, whichever way it went.
        const Item values[] = {entry["read_position"], entry["bytes_per_second"], entry["last_receipt_time"]};
        // The rest of the way to the tick: 499 - 200 = 299 s or 500 - 200 = 300 s.
        m_clock.AdvanceSecs(tickAfter - receivedAfter);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QTEST(d.GetType("upload_entry")->GetItems().count(entry) == 1, "stays");
        for (const Item& value : values)
            value.Remove();
    }

    // A user row and one of its transfer rows, in either order, with any
    // modifier: every entry of the user goes once, the other user's stays.
    void deleteKey_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("userRowFirst");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("downloads, user row first") << true << true << int(Qt::NoModifier);
        QTest::newRow("downloads, transfer row first, shift") << true << false << int(Qt::ShiftModifier);
        QTest::newRow("uploads, user row first") << false << true << int(Qt::ControlModifier);
        QTest::newRow("uploads, transfer row first") << false << false << int(Qt::NoModifier);
    }

    void deleteKey()
    {
        QFETCH(bool, download);
        QFETCH(bool, userRowFirst);
        // The table stores the modifiers as a plain int; they are turned back into Qt's flags for
        // the key press.
        QFETCH(int, modifiers);
        QTreeWidget* tree = download ? Downloads() : Uploads();
        const char* entryType = download ? "download_entry" : "upload_entry";
        const char* node = download ? "download_list_node" : "upload_list_node";
        std::vector<Item> kim = download ? std::vector<Item>{NewDownload("kim", "F", "a", 1),
                                                             NewDownload("kim", "G", "b", 1, "complete")}
                                         : NewUploads("kim", "F", {"a", "b"}, 1, {"queued", "complete"});
        const Item other = download ? NewDownload("lou", "F", "c", 1) : NewUpload("lou", "F", "c", 1);
        // Watching starts after the entries are created. The recorder counts each removal, which
        // the final content of the store could not show.
        EventRecorder removals;
        removals.WatchType(d.GetType(entryType));
        // The transfer row of the last entry is selected together with its user row, so this entry
        // is covered twice by the selection.
        QTreeWidgetItem* transferRow = RowOf(kim.back(), node);
        QTreeWidgetItem* userRow = transferRow->parent()->parent();
        Show(tree);
        tree->clearSelection();
        for (QTreeWidgetItem* row : userRowFirst ? QList<QTreeWidgetItem*>{userRow, transferRow} : QList<QTreeWidgetItem*>{transferRow, userRow})
            row->setSelected(true);
        QCOMPARE(tree->selectedItems().size(), 2);
        QTest::keyClick(tree, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        // Two removals for two entries: the one selected twice is not removed a second time.
        QCOMPARE(removals.m_lines.filter("removed ").size(), 2);
        QCOMPARE(d.GetType(entryType)->GetItems(), ItemSet({other}));
        QCOMPARE(tree->topLevelItemCount(), 1);
        // Other keys are left to the tree.
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_Backspace);
        QCOMPARE(d.GetType(entryType)->GetItems(), ItemSet({other}));
    }

    // A folder alert waits for every download of the user in that folder,
    // a paused one among them; the folder's name is its last component.
    void folderAlert()
    {
        const Item a = NewDownload("max", "Music\\Album", "a", 1);
        const Item b = NewDownload("max", "Music\\Album", "b", 1);
        const Item c = NewDownload("max", "Music\\Album", "c", 1, "paused");
        // An unfinished download of the same user in another folder, which must not hold back the
        // alert for "Album".
        NewDownload("max", "Music\\Other", "x", 1);
        QTreeWidgetItem* folderRow = RowOf(a)->parent();
        AlertOn({Item("user", "max"), a["remote_folder"]});
        folderRow->setIcon(1, QIcon(kAlertIcon));
        // With the chat tab in front the alerts appear as balloons, which the fake tray records.
        ShowChats();
        for (const Item& entry : {a, b}) {
            transferQueueManager->SetDownloadEntryStatus(entry, "complete");
            QCoreApplication::processEvents();
        }
        // Two of three are complete and the paused one is not, so no balloon has come and the
        // folder row keeps its mark.
        QCOMPARE(Balloons(), QStringList());
        QVERIFY(HasIcon(folderRow->icon(1), kAlertIcon));
        transferQueueManager->ResumeDownload(c);
        transferQueueManager->SetDownloadEntryStatus(c, "complete");
        QCoreApplication::processEvents();
        // The remote path uses backslashes, and "Music\Album" is announced as "Album".
        QCOMPARE(Balloons(), QStringList({"Download of folder Album complete"}));
        QVERIFY(folderRow->icon(1).isNull());
        QVERIFY(d.GetType("complete_download_alert")->GetItems().empty());
    }

    // All three on the user's last download: file, folder, user, in that
    // order, each mark cleared and each alert gone.
    void alertsInOrder()
    {
        // Already complete, so the next download is the last one open for this user and can
        // satisfy all three alerts at once.
        NewDownload("ned", "Music\\Done", "d", 1, "complete");
        const Item last = NewDownload("ned", "Music\\Album", "last.mp3", 1);
        QTreeWidgetItem* row = RowOf(last);
        last.NewItem("complete_download_alert");
        row->setIcon(2, QIcon(kAlertIcon));
        AlertOn({Item("user", "ned"), last["remote_folder"]});
        row->parent()->setIcon(1, QIcon(kAlertIcon));
        AlertOn({Item("user", "ned")});
        row->parent()->parent()->setIcon(0, QIcon(kAlertIcon));
        ShowChats();
        transferQueueManager->SetDownloadEntryStatus(last, "complete");
        // Setting the status does not raise the alerts directly. They come when the event loop
        // runs, which is why the balloons are empty before processEvents and complete after it.
        QCOMPARE(Balloons(), QStringList());
        QCoreApplication::processEvents();
        QCOMPARE(Balloons(), QStringList({"Download of file last.mp3 complete", "Download of folder Album complete",
                                          "All download from user ned complete"}));
        QVERIFY(row->icon(2).isNull());
        QVERIFY(row->parent()->icon(1).isNull());
        QVERIFY(row->parent()->parent()->icon(0).isNull());
        QVERIFY(d.GetType("complete_download_alert")->GetItems().empty());
    }

    // With the box ticked the entry goes right after its alerts fired.
    void clearAfterAlerts()
    {
        const Item entry = NewDownload("oli", "F", "a.mp3", 1);
        // A second, unfinished download keeps the user row in the tree, so its remaining folder
        // can be counted at the end.
        NewDownload("oli", "G", "b.mp3", 1);
        entry.NewItem("complete_download_alert");
        Show(Downloads());
        QTest::mouseClick(Control<QCheckBox>("clearDownloadsCheckBox"), Qt::LeftButton);
        ShowChats();
        EventRecorder removals;
        removals.WatchType(d.GetType("download_entry"));
        QStringList balloonsAtRemoval;
        // Takes a copy of the balloons at the moment the entry is removed. The final lists alone
        // could not show that the alert came before the removal.
        removals.m_onLine = [&](const QString& i_line) {
            if (i_line.startsWith("removed "))
                balloonsAtRemoval = Balloons();
        };
        transferQueueManager->SetDownloadEntryStatus(entry, "complete");
        // The removal waits for the event loop too, so the entry is still there right after its
        // status was set.
        QVERIFY(removals.m_lines.filter("removed ").isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(balloonsAtRemoval, QStringList({"Download of file a.mp3 complete"}));
        QCOMPARE(d.GetType("download_entry")->GetItems().size(), size_t(1));
        // Folder "F" has gone with its only entry, and "G" is left.
        QCOMPARE(Downloads()->topLevelItem(0)->childCount(), 1);
    }

    // An entry removed before its completion is handled is left alone.
    void removedBeforeHandled()
    {
        const Item entry = NewDownload("pia", "F", "a.mp3", 1);
        entry.NewItem("complete_download_alert");
        AlertOn({Item("user", "pia")});
        // Set directly in the store without the box; cleanup takes the value away again.
        Settings::Set("clear_complete_downloads", "yes");
        ShowChats();
        transferQueueManager->SetDownloadEntryStatus(entry, "complete");
        // Removed between the status change and the event loop, so the waiting completion finds
        // its entry gone.
        transferQueueManager->RemoveDownload(entry);
        QCoreApplication::processEvents();
        QCOMPARE(Balloons(), QStringList());
        // Both the file alert and the user alert remain, neither fired nor removed; cleanup
        // deletes them.
        QCOMPARE(d.GetType("complete_download_alert")->GetItems().size(), size_t(2));
    }
};

// Provides main() with a full QApplication, which the widgets need. The .moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestTransferActions)
#include "tst_transferactions.moc"

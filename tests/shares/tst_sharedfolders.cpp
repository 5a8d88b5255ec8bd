/*
 * Runs SharedFoldersManager on a settings store kept in a temporary directory and drives the
 * permissions dialog through its child widgets. init() deletes the saved files and calls Start(),
 * which builds saver and manager and loads; Restart() saves first and then goes the same way, so a
 * test can compare a folder's access before and after. SetLinks() and Links() write and read that
 * access as words, and RunDialog() fills in the dialog and presses OK. The tests share saver,
 * manager and the global store d, so each depends on init() for its starting state.
 */
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/FakePrompts.h"
#include "support/SettingsStore.h"
#include "views/browse/AddSharedFolderDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Looks the share up without creating it and gives a null item if there is none, which the tests
// for removed folders rely on. The path must be spelled exactly.
Item Folder(const QString& i_path)
{
    return d.GetType("shared_folder")->HasItem(Value(i_path));
}

// A folder's access as sorted words: "public", "userlist", "visible" and
// "group:<name>" for each linked group.
const std::pair<const char*, const char*> kFlags[] = {
    {"public", "shared_public"},
    {"userlist", "shared_userlist"},
    {"visible", "visible_to_non_shared"},
};

// The words are sorted so that expected lists can be compared directly, whatever order the store
// returns the groups in. The "group:" prefix keeps a group named "public" apart from the flag.
QStringList Links(const Item& i_folder)
{
    QStringList links;
    for (const auto& flag : kFlags)
        if (i_folder.IsConnected(flag.second))
            links << flag.first;
    for (const Item& group : i_folder.GetItems("user_list_group"))
        links << "group:" + group.AsString();
    links.sort();
    return links;
}

// Adds links and removes none, so it suits a folder just shared. mid(6) cuts off "group:", and a
// group that does not exist yet is created. A word that fits neither form is ignored.
void SetLinks(const Item& i_folder, const QStringList& i_links)
{
    for (const QString& link : i_links) {
        if (link.startsWith("group:"))
            i_folder.Connect(d.GetType("user_list_group")->GetItem(Value(link.mid(6))));
        for (const auto& flag : kFlags)
            if (link == flag.first)
                i_folder.NewItem(flag.second);
    }
}

template <class T>
T* Child(QWidget* ip_dialog, const char* i_name)
{
    // A wrong name or widget type ends the run with the name in the message, so callers can use
    // the result without checking it.
    T* child = ip_dialog->findChild<T*>(i_name);
    if (!child)
        qFatal("no child %s", i_name);
    return child;
}

// Ticks or unticks the group rows named.
void CheckGroups(QWidget* ip_dialog, const QStringList& i_checked)
{
    auto* groups = Child<QListWidget>(ip_dialog, "groupsListWidget");
    // Rows not named are unticked too, so the outcome does not depend on what the dialog ticked at
    // the start.
    for (int row = 0; row < groups->count(); ++row)
        groups->item(row)->setCheckState(i_checked.contains(groups->item(row)->text()) ? Qt::Checked
                                                                                        : Qt::Unchecked);
}

} // namespace

class TestSharedFolders : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<SharedFoldersManager> m_manager;

    // The leading dot makes the saved files hidden, which is why init() lists hidden files as
    // well.
    QString Prefix() const { return m_dir.path() + "/.Larkspur"; }
    // A share path that does not exist, so that adding it scans nothing.
    QString Absent(const char* i_path) const { return m_dir.path() + "/absent" + i_path; }

    // The start-up order of the main window for the parts the shares need.
    void Start()
    {
        // The old manager has to go before a new one is made: its destruction leaves the global
        // sharedFoldersManager null, which could otherwise wipe out the pointer to the new
        // instance. The saver follows, as the manager may not outlive it here. Init() comes after
        // Load() so that it works on the loaded data.
        m_manager.reset();
        m_saver.reset();
        m_saver = StartSettingsStore();
        m_manager.reset(new SharedFoldersManager(nullptr));
        dataSaver->Load(Prefix());
        m_manager->Init();
    }

    void Restart()
    {
        // Items without links are dropped before saving, so they do not come back with the load in
        // Start().
        d.RemoveDisconnectedItems();
        dataSaver->Save(Prefix());
        Start();
    }

    // Runs the dialog for a folder (null: a new one, answered with i_path)
    // with the given boxes, and presses OK.
    void RunDialog(const Item& i_folder, const QString& i_path, bool i_everyone, bool i_userList,
                   const QStringList& i_groups, bool i_visible)
    {
        FakePrompts prompts;
        prompts.m_directories << i_path;
        QPointer<AddSharedFolderDialog> dialog = new AddSharedFolderDialog(i_folder, nullptr);
        if (i_folder.IsNull())
            Child<QPushButton>(dialog, "selectFolderButton")->click();
        // The order matters: ticking "everyone" ticks the user list box too, so i_userList is
        // applied afterwards and has the last word.
        Child<QCheckBox>(dialog, "everyoneCheckBox")->setChecked(i_everyone);
        Child<QCheckBox>(dialog, "userListCheckBox")->setChecked(i_userList);
        CheckGroups(dialog, i_groups);
        Child<QCheckBox>(dialog, "visibleCheckBox")->setChecked(i_visible);
        dialog->accept();
        QTest::qWait(0);
        // The dialog is expected to delete itself after OK. No application event loop is running
        // here, so the pending deletion is delivered by hand before the pointer is checked. A
        // failed QVERIFY leaves only this helper; the calling test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // The files must be gone before Start(), which loads whatever it finds. Each test and data
        // row thus begins without shares and with the counter at 1.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.path() + "/" + name);
        Start();
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_saver.reset();
        d.Reset();
    }

    void globalPointerFollowsTheInstance()
    {
        QCOMPARE(sharedFoldersManager, m_manager.get());
        m_manager.reset();
        QCOMPARE(sharedFoldersManager, nullptr);
    }

    // Each new share takes the next number; the path is kept exactly, so a
    // trailing separator makes another share.
    void addingNumbersEachNewShare()
    {
        QSignalSpy started(m_manager.get(), &SharedFoldersManager::FolderScanningStarted);
        QSignalSpy finished(m_manager.get(), &SharedFoldersManager::FolderScanningFinished);
        const Item first = m_manager->AddSharedFolder(Absent("/music/rock"));
        // The number comes from the counter, which holds the next one to give out: the first share
        // takes 1 and leaves 2.
        QCOMPARE(first["shared_folder_id"].AsString(), QString("[1]rock"));
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("2"));
        // Adding a known path returns the existing item, takes no number and starts no scan, as
        // the signal counts of 1 confirm.
        QCOMPARE(m_manager->AddSharedFolder(Absent("/music/rock")), first);
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("2"));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        // The name in the id is the last part of the path that is not empty, so the trailing
        // separator changes the share but not its name.
        QCOMPARE(m_manager->AddSharedFolder(Absent("/music/rock/"))["shared_folder_id"].AsString(), QString("[2]rock"));
        QCOMPARE(d.GetType("shared_folder")->ItemCount(), size_t(2));
    }

    void rescanReportsInOrderWithNothingChanged()
    {
        QStringList order;
        connect(m_manager.get(), &SharedFoldersManager::FolderScanningStarted, [&] { order << "started"; });
        connect(m_manager.get(), &SharedFoldersManager::FolderScanningFinished, [&] { order << "finished"; });
        connect(m_manager.get(), &SharedFoldersManager::SharedFilesRescanned,
                [&](int i_added, int i_removed) { order << QString("rescanned %1 %2").arg(i_added).arg(i_removed); });
        m_manager->RescanShares();
        // Even without a share the scan signals come once each, and the totals follow after
        // "finished".
        QCOMPARE(order, QStringList({"started", "finished", "rescanned 0 0"}));
    }

    void newDialogStartsOpenToEveryone()
    {
        QPointer<AddSharedFolderDialog> dialog = new AddSharedFolderDialog(Item(), nullptr);
        QVERIFY(Child<QCheckBox>(dialog, "everyoneCheckBox")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "userListCheckBox")->isChecked());
        QVERIFY(!Child<QCheckBox>(dialog, "userListCheckBox")->isEnabled());
        QVERIFY(!Child<QListWidget>(dialog, "groupsListWidget")->isEnabled());
        // isHidden() reports an explicit hide, whereas isVisible() would also be false merely
        // because the test has not shown the dialog.
        QVERIFY(Child<QCheckBox>(dialog, "visibleCheckBox")->isHidden());
        Child<QCheckBox>(dialog, "everyoneCheckBox")->setChecked(false);
        QVERIFY(Child<QCheckBox>(dialog, "userListCheckBox")->isEnabled());
        // The group list opens only when both boxes above it are clear; here the user list box is
        // still ticked.
        QVERIFY(!Child<QListWidget>(dialog, "groupsListWidget")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "visibleCheckBox")->isHidden());
        Child<QCheckBox>(dialog, "userListCheckBox")->setChecked(false);
        QVERIFY(Child<QListWidget>(dialog, "groupsListWidget")->isEnabled());
        Child<QCheckBox>(dialog, "everyoneCheckBox")->setChecked(true);
        QVERIFY(Child<QCheckBox>(dialog, "userListCheckBox")->isChecked());
        QVERIFY(!Child<QListWidget>(dialog, "groupsListWidget")->isEnabled());
        QVERIFY(Child<QCheckBox>(dialog, "visibleCheckBox")->isHidden());
        delete dialog;
    }

    void editDialogShowsTheFolder()
    {
        const Item folder = m_manager->AddSharedFolder(Absent("/films"));
        // Group "b" is created first and left unlinked. The rows below expect "a" before it, so
        // the list goes by name, and "b" has to appear there unticked.
        d.GetType("user_list_group")->GetItem(Value(QString("b")));
        SetLinks(folder, {"userlist", "group:a", "visible"});
        QPointer<AddSharedFolderDialog> dialog = new AddSharedFolderDialog(folder, nullptr);
        QCOMPARE(Child<QLineEdit>(dialog, "selectedFolderEdit")->text(), QString(Absent("/films")));
        QVERIFY(!Child<QLineEdit>(dialog, "selectedFolderEdit")->isEnabled());
        QVERIFY(!Child<QPushButton>(dialog, "selectFolderButton")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "everyoneCheckBox")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "userListCheckBox")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "userListCheckBox")->isEnabled());
        QVERIFY(!Child<QListWidget>(dialog, "groupsListWidget")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "visibleCheckBox")->isHidden());
        QVERIFY(Child<QCheckBox>(dialog, "visibleCheckBox")->isChecked());
        auto* groups = Child<QListWidget>(dialog, "groupsListWidget");
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->item(0)->text(), QString("a"));
        QCOMPARE(groups->item(0)->checkState(), Qt::Checked);
        QCOMPARE(groups->item(1)->checkState(), Qt::Unchecked);
        dialog->reject();
        QCOMPARE(Links(folder), QStringList({"group:a", "userlist", "visible"}));
        delete dialog;
    }

    // What OK writes, for a new folder (no start links) or an existing one,
    // and that it comes back after a restart.
    void okWritesTheAccess_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("everyone");
        QTest::addColumn<bool>("userList");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("after");
        const QStringList none;
        // Ticking "everyone" also ticks the user list box, but for a new folder only "public" is
        // written.
        QTest::newRow("new, everyone") << false << none << true << true << none << false << QStringList({"public"});
        QTest::newRow("new, user list") << false << none << false << true << none << false
                                        << QStringList({"userlist"});
        QTest::newRow("new, groups") << false << none << false << false << QStringList({"a", "c"}) << false
                                     << QStringList({"group:a", "group:c"});
        QTest::newRow("new, nobody but visible") << false << none << false << false << none << true
                                                 << QStringList({"visible"});
        // With "everyone" or the user list ticked, the group list is disabled and its ticks are
        // not applied: group "a" stays linked although RunDialog() unticks it. The user list link
        // stays here as well.
        QTest::newRow("everyone keeps groups") << true << QStringList({"group:a", "userlist"}) << true << true << none
                                               << false << QStringList({"group:a", "public", "userlist"});
        QTest::newRow("user list keeps groups") << true << QStringList({"group:a", "public"}) << false << true << none
                                                << false << QStringList({"group:a", "userlist"});
        // With both boxes clear the group ticks do apply: "a" is unlinked, "b" linked, and the
        // public, user list and visible links are removed.
        QTest::newRow("groups replace the rest") << true << QStringList({"group:a", "public", "userlist", "visible"})
                                                 << false << false << QStringList({"b"}) << false
                                                 << QStringList({"group:b"});
        // The visible box is read even while "everyone" hides it, so an unticked one removes the
        // link.
        QTest::newRow("visible unchecked while hidden") << true << QStringList({"public", "visible"}) << true << true
                                                        << none << false << QStringList({"public"});
    }

    void okWritesTheAccess()
    {
        QFETCH(bool, existing);
        QFETCH(QStringList, before);
        QFETCH(bool, everyone);
        QFETCH(bool, userList);
        QFETCH(QStringList, groups);
        QFETCH(bool, visible);
        QFETCH(QStringList, after);
        // The groups must exist before the dialog opens, or it would have no rows for
        // CheckGroups() to tick.
        for (const char* group : {"a", "b", "c"})
            d.GetType("user_list_group")->GetItem(Value(group));
        Item folder;
        if (existing) {
            folder = m_manager->AddSharedFolder(Absent("/data/share"));
            SetLinks(folder, before);
        }
        RunDialog(folder, Absent("/data/share"), everyone, userList, groups, visible);
        QCOMPARE(Links(Folder(Absent("/data/share"))), after);
        Restart();
        // The folder is looked up by path again because the restart has loaded the store anew.
        QVERIFY(Folder(Absent("/data/share")).IsNotNull());
        QCOMPARE(Links(Folder(Absent("/data/share"))), after);
        QCOMPARE(Folder(Absent("/data/share"))["shared_folder_id"].AsString(), QString("[1]share"));
    }

    void cancelledChooserOrNoFolderSharesNothing()
    {
        // An empty answer stands for a cancelled chooser. OK must then close the dialog without
        // adding a share or using up a number.
        RunDialog(Item(), QString(), true, true, {}, false);
        QCOMPARE(d.GetType("shared_folder")->ItemCount(), size_t(0));
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("1"));
    }

    // The folder is unshared while its permissions dialog is open: OK then
    // writes nothing and does not share it again.
    void folderUnsharedWhileEditing()
    {
        const Item folder = m_manager->AddSharedFolder(Absent("/gone"));
        QPointer<AddSharedFolderDialog> dialog = new AddSharedFolderDialog(folder, nullptr);
        // The dialog still holds this item when OK is pressed. The boxes changed below would
        // normally write a link, so the checks would notice one made for the removed folder.
        folder.Remove();
        d.RemoveDisconnectedItems();
        Child<QCheckBox>(dialog, "everyoneCheckBox")->setChecked(false);
        Child<QCheckBox>(dialog, "visibleCheckBox")->setChecked(true);
        dialog->accept();
        QVERIFY(Folder(Absent("/gone")).IsNull());
        // Counted from the flag's side, because the removed folder can no longer be found by its
        // path.
        QCOMPARE(d.GetType("visible_to_non_shared")->GetGlobalNullItem().GetItemCount("shared_folder"), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Unsharing is the removal of the item; with the clean-up its number goes
    // too, and neither comes back after a restart, while the counter does.
    void unshareSurvivesARestart()
    {
        const Item kept = m_manager->AddSharedFolder(Absent("/kept"));
        SetLinks(kept, {"public"});
        const Item dropped = m_manager->AddSharedFolder(Absent("/dropped"));
        SetLinks(dropped, {"group:friends"});
        dropped.Remove();
        d.RemoveDisconnectedItems();
        Restart();
        QVERIFY(Folder(Absent("/dropped")).IsNull());
        QVERIFY(d.GetType("shared_folder_id")->HasItem(Value(QString("[2]dropped"))).IsNull());
        QCOMPARE(Links(Folder(Absent("/kept"))), QStringList({"public"}));
        // The group outlives the only folder it was linked to, even after the clean-up.
        QVERIFY(d.GetType("user_list_group")->HasItem(Value(QString("friends"))).IsNotNull());
        QCOMPARE(Settings::Get("shared_folder_counter"), QString("3"));
        // Number 2 is not given out again although its share is gone, so an id never comes to mean
        // another folder.
        QCOMPARE(m_manager->AddSharedFolder(Absent("/next"))["shared_folder_id"].AsString(), QString("[3]next"));
    }

    void ownUploadSpeedFromStatistics_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("own") << "me" << 5120 << "5120";
        // A speed of zero is stored as "0", which differs from the empty text read when nothing
        // was stored, as for another user's statistics.
        QTest::newRow("own, zero") << "me" << 0 << "0";
        QTest::newRow("another") << "you" << 5120 << "";
        QTest::newRow("case differs") << "Me" << 5120 << "";
    }

    void ownUploadSpeedFromStatistics()
    {
        QFETCH(QString, user);
        QFETCH(int, speed);
        QFETCH(QString, stored);
        // The name is compared with its letter case, so statistics for "Me" do not count as those
        // of "me".
        Settings::Set("username", "me");
        UserStats stats;
        stats.m_averageSpeed = speed;
        m_manager->OnReceivedUserStats(user, stats);
        QCOMPARE(Settings::Get("upload_speed"), stored);
    }
};

// The dialog tests create widgets, which need the full application object this macro sets up.
QTEST_MAIN(TestSharedFolders)
#include "tst_sharedfolders.moc"

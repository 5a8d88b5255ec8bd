// The user menu in the whole main window against the fake server: its
// entries as the store and the server's room lists stand, what each entry
// does to the store, the tabs and the server's frames, the menu opened from
// the User List, and the privilege gift dialog it opens.
#include "UserListWire.h"
#include "UserMenuEntries.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "ui_services/ItemLogDialog.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"
#include "views/browse/UploadForm.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/users/GiftPrivilegesDialog.h"
#include "views/users/UserGroupsDialog.h"
#include "views/users/UserInfoForm.h"
#include "views/users/UserMenuOptions.h"
#include "views/users/UserNoteDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <climits>
#include <functional>

using W = UserListWire;
using UserMenuEntries::Describe;

namespace {

// Removes the setting's value, as if it had never been written.
void Unset(TypeName i_key)
{
    // Cutting the connection leaves the key with no value at all, which differs from writing an
    // empty string. The rows marked "<absent>" rely on that state.
    Settings::Key(i_key).Disconnect("global_value");
}

// The texts of the top-level windows of that class that are shown.
template <class Window>
QList<Window*> Shown()
{
    // topLevelWidgets() also returns hidden windows, so the visibility check matters: a dialog
    // that is hidden but not yet deleted does not count as shown.
    QList<Window*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
            shown << found;
    return shown;
}

// Shown() builds its whole list before the first delete, so the loop does not walk Qt's list of
// top-level widgets while it shrinks. The windows are deleted at once, not through deleteLater(),
// so a following Shown() no longer finds them.
template <class Window>
void CloseAll()
{
    for (Window* window : Shown<Window>())
        delete window;
}

// Searches depth first and returns the first action with exactly this text, or nullptr. An action
// is compared before its submenu is entered, so a room's name finds the room's own action. Texts
// such as "Give User Membership" can occur under several rooms, and then the first room in the
// menu wins. The action belongs to the menu and must not be used after it.
QAction* Find(const QMenu* ip_menu, const QString& i_text)
{
    for (QAction* action : ip_menu->actions()) {
        if (action->text() == i_text)
            return action;
        if (action->menu())
            if (QAction* inner = Find(action->menu(), i_text))
                return inner;
    }
    return nullptr;
}

} // namespace

// Runs its tests against one main window and one logged-in session, started once in
// initTestCase(). A test typically puts the store in a known state, builds a menu for a user,
// triggers an entry, and then checks the store, the views or the frames the fake server received.
// Store, settings, frames and tabs outlive a single test, so init() and cleanup() reset what they
// can, and a test that opens tabs closes them itself. Using a different user name per test keeps
// leftovers of one from matching another.
class TestUserMenu : public QObject {
    Q_OBJECT

    FakeTrayIcon m_tray;
    // Declared after m_tray, whose address Start() receives, so the harness is destroyed first and
    // the tray icon outlives it.
    MainWindowHarness m_harness;
    // Can only be made once the harness is running and logged in, so it is a pointer filled at the
    // end of initTestCase().
    std::unique_ptr<UserListWire> mp_wire;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

    // Builds the menu of the user, as a view does, and triggers its entry.
    static void Choose(const QString& i_user, const QString& i_entry)
    {
        // The menu and its options live only for this call. trigger() runs the connected slots
        // before it returns, so the entry's effect has begun by then, and dialogs or tabs that it
        // opens have to outlive the menu.
        QMenu menu;
        UserMenuOptions options(&menu, i_user, nullptr);
        QAction* action = Find(&menu, i_entry);
        // On failure this returns from Choose() only: the test is marked as failed but its body
        // goes on. The return also keeps a null action from being triggered, and the message lists
        // what the menu did contain.
        QVERIFY2(action, qPrintable(i_entry + " in " + Describe(&menu).join("|")));
        action->trigger();
    }

    // Gives the texts alone, as the menu is gone on return. Tests that need the actions build
    // their own menu.
    static QStringList MenuOf(const QString& i_user)
    {
        QMenu menu;
        UserMenuOptions options(&menu, i_user, nullptr);
        return Describe(&menu);
    }

    // Each of the client's frames of that code read by i_read, in order.
    QStringList Sent(quint32 i_code, const std::function<QString(WireReader&)>& i_read) const
    {
        // Covers the frames since the last ClearFrames(), which init() calls before each test and
        // data row. Callers run mp_wire->Sync() first, so that frames still on their way are
        // counted and an empty result means something.
        QStringList sent;
        for (const FakeServer::Frame& frame : m_harness.m_fake.FramesWithCode(i_code)) {
            WireReader reader(frame.m_fields);
            sent << i_read(reader);
        }
        return sent;
    }
    // (room, user) of each room request of that code.
    QStringList RoomRequests(quint32 i_code) const
    {
        // The room is read in a statement of its own because reading moves the reader on, and C++
        // does not fix the order in which the operands of + are evaluated. Two reads in one
        // expression could swap room and user.
        return Sent(i_code, [](WireReader& io_reader) {
            const QString room = io_reader.Str();
            return room + "|" + io_reader.Str();
        });
    }
    // (user, days) of each gift.
    QStringList Gifts() const
    {
        // Reads the user before the number for the same reason as in RoomRequests(). A gift of 7
        // days to tia comes out as "tia|7".
        return Sent(123, [](WireReader& io_reader) {
            const QString user = io_reader.Str();
            return user + "|" + QString::number(io_reader.U32());
        });
    }

    // Private rooms as the server reports them: owned rooms, rooms where the
    // own account is a member, those of them it operates, then the user's
    // memberships and operator status.
    bool ReportRooms(const QStringList& i_owned, const QStringList& i_member, const QStringList& i_operated,
                     const QStringList& i_userMemberOf, const QStringList& i_userOperatorOf, const QString& i_user)
    {
        // Pairs each room with the count 1. The number only fills the frame; no expectation here
        // depends on it.
        const auto counts = [](const QStringList& i_rooms) {
            RoomSessionWire::RoomCounts rooms;
            for (const QString& room : i_rooms)
                rooms.push_back({room, 1});
            return rooms;
        };
        // The room list goes first, so the rooms are known before the frames about the user's part
        // in them arrive. For an owned room "own" with max as member and operator, the sequence is
        // 64 with the lists, 134 with own and max, then 143 with own and max.
        std::vector<std::pair<quint32, QByteArray>> frames{
            {64, RoomSessionWire::RoomList({}, counts(i_owned), counts(i_member), i_operated)}};
        for (const QString& room : i_userMemberOf)
            frames.push_back({134, Wire().Str(room).Str(i_user)});
        for (const QString& room : i_userOperatorOf)
            frames.push_back({143, Wire().Str(room).Str(i_user)});
        return mp_wire->Push(frames);
    }

    // Ends the own account's part in every room, as the server does when the
    // account leaves a private room.
    bool LeaveRooms()
    {
        // Takes the rooms from the store rather than from the last report, so rooms from any
        // earlier step are covered too. The names are copied into frames before Push() lets the
        // client change its rooms.
        std::vector<std::pair<quint32, QByteArray>> frames;
        for (const Item& room : d.GetType("room")->GetItems())
            frames.push_back({140, Wire().Str(room.AsString())});
        return mp_wire->Push(frames);
    }

private slots:
    void initTestCase()
    {
        // Set before Start(), so the window comes up with the long intervals already in place and
        // periodic work does not mix into the frames and the store that the tests compare.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start(&m_tray));
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<UserListWire>(m_harness.m_fake);
    }

    // Drops the wire while the harness and its fake server still exist.
    void cleanupTestCase() { mp_wire.reset(); }

    void init()
    {
        // Frames and prompts are compared as complete lists, so those of the login or of an
        // earlier test must go first.
        m_harness.m_fake.ClearFrames();
        m_harness.mp_prompts->m_records.clear();
        // The settings outlive a data row. Without this, the "5" of the row "privileges 5" would
        // still be there for "logging yes", whose menu must have no gift entry.
        for (TypeName key : {"privileges_time_left", "user_level_logging", "open_groups_on_user_add"})
            Unset(key);
    }

    void cleanup()
    {
        // The store is emptied of the test's users first, then the rooms are left through server
        // frames, and the records of who is member or operator are removed directly. A leftover
        // record would change the room entries of a later menu.
        W::Clear();
        QVERIFY(LeaveRooms());
        for (const char* record : {"room_members", "room_operators"})
            d.GetType(record)->GetItems().Remove();
        // Some tests leave dialogs open on purpose, such as the three of
        // severalGiftDialogsAtOnce(). They have to go because later tests count the shown ones.
        CloseAll<GiftPrivilegesDialog>();
        CloseAll<UserGroupsDialog>();
        CloseAll<UserNoteDialog>();
        CloseAll<ItemLogDialog>();
        QCoreApplication::processEvents();
    }

    void entriesFollowTheUserAndTheSettings_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("privileges");
        QTest::addColumn<QString>("logging");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("expected");

        const QStringList plain = UserMenuEntries::Plain();
        // Edits a copy, so plain stays the common base of the rows. The positions used below count
        // in that list: 1 is the list entry, 5 the note, 6 the alert, 8 unsharing and 9 ignoring.
        const auto with = [&plain](std::function<void(QStringList&)> i_change) {
            QStringList entries = plain;
            i_change(entries);
            return entries;
        };
        // Position 7 puts the gift directly after the alert entry and moves the rest down by one.
        const QStringList gift = with([](QStringList& io) { io.insert(7, "Gift Privileges"); });
        const QStringList log = plain + QStringList{"--", "See User Log"};
        // Stands for a setting that is not written at all, so that a row can tell this apart from
        // a written value such as "0" or "no".
        const QString absent = "<absent>";

        QTest::newRow("nothing kept") << QStringList() << absent << absent << false << plain;
        QTest::newRow("after the view's own entries")
            << QStringList() << absent << absent << true << QStringList{"Own entry", "--"} + plain;
        QTest::newRow("listed") << QStringList("in_user_list") << absent << absent << false
                                << with([](QStringList& io) {
                                       // The order of the two steps matters. The entry at 1 is
                                       // first replaced by the removal, then the groups entry is
                                       // inserted at 1 and pushes the removal to 2. A listed user
                                       // thus gets message, groups, remove, browse.
                                       io.replace(1, "Remove user from list");
                                       io.insert(1, "Set user's groups");
                                   });
        QTest::newRow("note, alert, unshared, ignored")
            << QStringList{"user_note", "user_online_alert", "unshared", "is_ignored"} << absent << absent << false
            << with([](QStringList& io) {
                   io.replace(5, "Edit user note");
                   io.replace(6, "Remove online status alert");
                   io.replace(8, "Re-share files with user");
                   io.replace(9, "Unignore user");
               });
        // Zero, a negative number and text that is no number must all give the same menu as a
        // missing setting.
        QTest::newRow("privileges 0") << QStringList() << "0" << absent << false << plain;
        QTest::newRow("privileges -3") << QStringList() << "-3" << absent << false << plain;
        QTest::newRow("privileges abc") << QStringList() << "abc" << absent << false << plain;
        QTest::newRow("privileges 5") << QStringList() << "5" << absent << false << gift;
        QTest::newRow("logging yes") << QStringList() << absent << "yes" << false << log;
        QTest::newRow("logging Yes") << QStringList() << absent << "Yes" << false << plain;
        QTest::newRow("logging no") << QStringList() << absent << "no" << false << plain;
    }

    // The entries as the store stands when the menu is built; only the exact
    // "yes" shows the log, only a positive number of seconds the gift.
    void entriesFollowTheUserAndTheSettings()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, privileges);
        QFETCH(QString, logging);
        QFETCH(bool, filled);
        QFETCH(QStringList, expected);

        // List membership and the note are not plain flags: one goes through AddToList(), the
        // other connects the user to a note item. The remaining names are set as flags on the user
        // directly.
        for (const QString& flag : flags) {
            if (flag == "in_user_list")
                W::AddToList("kim");
            else if (flag == "user_note")
                W::User("kim") += d.GetType("user_note")->GetItem(Value("a note"));
            else
                W::Flag("kim", qPrintable(flag));
        }
        if (privileges != "<absent>")
            Settings::Set("privileges_time_left", privileges);
        if (logging != "<absent>")
            Settings::Set("user_level_logging", logging);
        // Built only after the store is set up, because the entries are chosen while
        // UserMenuOptions is constructed. An entry already in the menu must stay in front,
        // followed by a separator.
        QMenu menu;
        if (filled)
            menu.addAction("Own entry");
        UserMenuOptions options(&menu, "kim", nullptr);
        QCOMPARE(Describe(&menu), expected);
    }

    // Every entry with its icon; the log entry and the rooms' submenu have none.
    void entriesCarryTheirIcons()
    {
        W::AddToList("lou");
        Settings::Set("privileges_time_left", "86400");
        Settings::Set("user_level_logging", "yes");
        // The optional entries need their conditions met first: the list entry for "Set user's
        // groups", the seconds for the gift, "yes" for the log, and an owned room for the submenu.
        QVERIFY(ReportRooms({"den"}, {}, {}, {}, {}, "lou"));
        const QList<QPair<QString, const char*>> icons{
            {"Message user", ":/icons/chat_icon"},          {"Set user's groups", ":/icons/users_icon"},
            {"Remove user from list", ":/icons/remove_user_icon"}, {"Browse user's files", ":/icons/browse_icon"},
            {"Upload to user", ":/icons/browse_icon"},      {"Get User Info", ":/icons/info_icon"},
            {"Add user note", ":/icons/note_icon"},         {"Alert when user goes online", ":/icons/alert_icon"},
            {"Gift Privileges", ":/icons/gift_icon"},       {"Unshare files from user", ":/icons/browse_icon"},
            {"Ignore user", ":/icons/chat_icon"},           {"den", ":/icons/chat_icon"},
        };
        QMenu menu;
        UserMenuOptions options(&menu, "lou", nullptr);
        for (const auto& icon : icons) {
            // "den" is not at the top level; Find() reaches it through the "Private Rooms"
            // submenu.
            QAction* action = Find(&menu, icon.first);
            QVERIFY2(action && !action->icon().isNull(), qPrintable(icon.first));
            QVERIFY2(W::HasIcon(action->icon(), icon.second), qPrintable(icon.first));
        }
        for (const char* bare : {"See User Log", "Private Rooms"})
            QVERIFY2(Find(&menu, bare)->icon().isNull(), bare);
    }

    void privateRooms_data()
    {
        QTest::addColumn<QStringList>("owned");
        QTest::addColumn<QStringList>("member");
        QTest::addColumn<QStringList>("operated");
        QTest::addColumn<QStringList>("userMemberOf");
        QTest::addColumn<QStringList>("userOperatorOf");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << QStringList() << QStringList() << QStringList() << QStringList() << QStringList()
                              << "";
        // The room is in both the member and the operated list, as an operated room is one the
        // account belongs to. Operating it allows changing memberships, but the operator entry
        // appears for owners only.
        QTest::newRow("one operated room")
            << QStringList() << QStringList("ops") << QStringList("ops") << QStringList() << QStringList()
            << "Private Rooms{ops{Give User Membership}}";
        QTest::newRow("operated room of a member")
            << QStringList() << QStringList("ops") << QStringList("ops") << QStringList("ops") << QStringList("ops")
            << "Private Rooms{ops{Remove User's Membership}}";
        // Membership alone gives no right over others, so there is no submenu and no separator
        // before it.
        QTest::newRow("a member room not operated")
            << QStringList() << QStringList("mem") << QStringList() << QStringList() << QStringList() << "";
        // A room reported as owned and operated must appear once, with the owner's entries.
        QTest::newRow("owned and operated, user a member")
            << QStringList("both") << QStringList("both") << QStringList("both") << QStringList("both")
            << QStringList() << "Private Rooms{both{Remove User's Membership,--,Make User Operator}}";
        // Membership and operator status are looked up separately: an operator who is no member is
        // offered membership and the removal of the status at the same time.
        QTest::newRow("owned, user an operator but no member")
            << QStringList("own") << QStringList() << QStringList() << QStringList() << QStringList("own")
            << "Private Rooms{own{Give User Membership,--,Remove User's Operator Status}}";
        QTest::newRow("owned, user a member and operator")
            << QStringList("own") << QStringList() << QStringList() << QStringList("own") << QStringList("own")
            << "Private Rooms{own{Remove User's Membership,--,Remove User's Operator Status}}";
        // Names are compared by character code within each group, so "B" comes before "a" and "b".
        // "A" still follows "b", because the operated rooms form a second group after the owned
        // ones.
        QTest::newRow("owned first, each by name as written")
            << QStringList{"b", "a", "B"} << QStringList{"z", "A"} << QStringList{"z", "A"} << QStringList()
            << QStringList()
            << "Private Rooms{B{Give User Membership},a{Give User Membership},b{Give User Membership},"
               "A{Give User Membership},z{Give User Membership}}";
    }

    // The rooms the own account owns or operates, as the server reported
    // them, after a separator; the user's part in each as the server said.
    void privateRooms()
    {
        QFETCH(QStringList, owned);
        QFETCH(QStringList, member);
        QFETCH(QStringList, operated);
        QFETCH(QStringList, userMemberOf);
        QFETCH(QStringList, userOperatorOf);
        QFETCH(QString, expected);

        QVERIFY(ReportRooms(owned, member, operated, userMemberOf, userOperatorOf, "max"));
        QStringList entries = MenuOf("max");
        const QStringList plain = UserMenuEntries::Plain();
        QCOMPARE(entries.mid(0, plain.size()), plain);
        // Describe() puts a submenu with all its content into one string, so what remains after
        // the plain entries is either nothing or exactly two items: the separator and the "Private
        // Rooms{...}" text.
        entries = entries.mid(plain.size());
        QCOMPARE(entries, expected.isEmpty() ? QStringList() : (QStringList{"--", expected}));
    }

    // Owned rooms stand out in bold, underlined type; operated ones do not.
    // Each room entry sends its request with the room and then the user.
    void roomEntriesSendTheirRequests()
    {
        // Gives ned an opposite part in the two rooms: operator but no member in the owned one,
        // member in the operated one. The first menu thereby offers three different requests.
        QVERIFY(ReportRooms({"own"}, {"ops"}, {"ops"}, {"ops"}, {"own"}, "ned"));
        QMenu menu;
        UserMenuOptions options(&menu, "ned", nullptr);
        QAction* ownedRoom = Find(&menu, "own")->menu()->menuAction();
        QVERIFY(ownedRoom->font().bold() && ownedRoom->font().underline());
        // 75 is QFont::Bold on the weight scale from 0 to 99.
        QCOMPARE(ownedRoom->font().weight(), 75);
        QAction* operatedRoom = Find(&menu, "ops")->menu()->menuAction();
        QVERIFY(!operatedRoom->font().bold() && !operatedRoom->font().underline());
        QVERIFY(operatedRoom->icon().isNull());

        const QList<QAction*> ownActions = Find(&menu, "own")->menu()->actions();
        // The entry's text is the same under each room, so the room's name travels in the action's
        // data.
        QCOMPARE(ownActions.first()->data().toString(), QString("own"));
        // The owned room's actions are giving membership, a separator and removing the operator
        // status, so first() and last() pick the two requests.
        ownActions.first()->trigger();                            // Give User Membership
        ownActions.last()->trigger();                             // Remove User's Operator Status
        Find(&menu, "ops")->menu()->actions().first()->trigger(); // Remove User's Membership
        QVERIFY(mp_wire->Sync());
        // The codes pair up: 134 gives and 135 takes membership, 143 gives and 144 takes operator
        // status. Each list holds exactly one request, so no entry may send twice or send another
        // entry's code.
        QCOMPARE(RoomRequests(134), QStringList("own|ned"));
        QCOMPARE(RoomRequests(144), QStringList("own|ned"));
        QCOMPARE(RoomRequests(135), QStringList("ops|ned"));

        // The server's answers change the next menu: now a member, no operator.
        QVERIFY(mp_wire->Push({{134, Wire().Str("own").Str("ned")}, {144, Wire().Str("own").Str("ned")}}));
        // This entry exists only once both answers are in the store, so Choose() fails if either
        // was not applied. "ops" is not owned and has no such entry, which leaves "own" as the
        // only match.
        Choose("ned", "Make User Operator");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(RoomRequests(143), QStringList("own|ned"));
    }

    // A room the own account no longer owns or operates by the time its
    // entry is chosen is left alone.
    void aRoomGoneBeforeTheChoiceSendsNothing()
    {
        QVERIFY(ReportRooms({"gone"}, {}, {}, {}, {}, "oz"));
        QMenu menu;
        UserMenuOptions options(&menu, "oz", nullptr);
        // The menu was built while the room was owned and keeps its entry after the room is gone.
        // The check therefore has to happen when the entry is triggered, not only when the menu is
        // built.
        QVERIFY(mp_wire->Push(140, Wire().Str("gone")));
        Find(&menu, "Give User Membership")->trigger();
        QVERIFY(mp_wire->Sync());
        QCOMPARE(RoomRequests(134), QStringList());
    }

    // The list and side-list entries change the store at once, and the
    // Users tab's lists follow; adding asks the server nothing.
    void listEntriesChangeTheStore()
    {
        Choose("pia", "Add user to list");
        QVERIFY(W::Row("userList", "pia"));
        // The groups dialog follows an addition only if open_groups_on_user_add is exactly "yes".
        // init() has removed the setting, so nothing opens here; further down "Yes" must not open
        // it either.
        QCOMPARE(Shown<UserGroupsDialog>().size(), 0);
        Choose("pia", "Set user's groups");
        QCOMPARE(Shown<UserGroupsDialog>().size(), 1);
        CloseAll<UserGroupsDialog>();
        // Entries switch their text with the store, so choosing the opposite one also proves that
        // the last change arrived. The user must be removed again before "Add user to list" can be
        // found once more.
        Choose("pia", "Remove user from list");
        QCOMPARE(W::Row("userList", "pia"), nullptr);
        QVERIFY(!W::User("pia").IsConnected("in_user_list"));

        Settings::Set("open_groups_on_user_add", "yes");
        Choose("pia", "Add user to list");
        QCOMPARE(Shown<UserGroupsDialog>().size(), 1);
        CloseAll<UserGroupsDialog>();
        Choose("pia", "Remove user from list");
        Settings::Set("open_groups_on_user_add", "Yes");
        Choose("pia", "Add user to list");
        QCOMPARE(Shown<UserGroupsDialog>().size(), 0);

        Choose("pia", "Unshare files from user");
        QVERIFY(W::User("pia").IsConnected("unshared"));
        QVERIFY(W::Row("unsharedList", "pia"));
        Choose("pia", "Re-share files with user");
        QCOMPARE(W::Row("unsharedList", "pia"), nullptr);

        Choose("pia", "Ignore user");
        QVERIFY(W::User("pia").IsConnected("is_ignored"));
        QVERIFY(W::Row("ignoredList", "pia"));
        Choose("pia", "Unignore user");
        QCOMPARE(W::Row("ignoredList", "pia"), nullptr);
    }

    // Adding the alert has the server watch the user; removing it leaves the
    // watching in place.
    void onlineAlertWatchesTheUser()
    {
        Choose("quin", "Alert when user goes online");
        QVERIFY(W::User("quin").IsConnected("user_online_alert"));
        QVERIFY(W::Row("onlineAlertList", "quin"));
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->Named(5), QStringList("quin"));
        Choose("quin", "Remove online status alert");
        QVERIFY(!W::User("quin").IsConnected("user_online_alert"));
        QCOMPARE(W::Row("onlineAlertList", "quin"), nullptr);
        QVERIFY(W::User("quin").IsConnected("is_tracked"));
        QVERIFY(mp_wire->Sync());
        // The frames were not cleared in between, so the same single name means that removing the
        // alert caused no second watch request.
        QCOMPARE(mp_wire->Named(5), QStringList("quin"));
    }

    // Chat, browsing, offering files, information, note and log each open
    // their window or tab for the user.
    void openingEntriesReachTheirViews()
    {
        // Without this the menu has no "See User Log" entry and the last choice would fail.
        Settings::Set("user_level_logging", "yes");
        Choose("rae", "Message user");
        QVERIFY(chatsForm->GetChatForm("rae"));
        QCOMPARE(Form().tabControl->currentWidget(), Form().chatTab);

        // The search starts at sharesForm because the main window's own tab widget is also reached
        // as tabControl. New tabs are expected at the end, hence the index count() - 1.
        auto* browse = sharesForm->findChild<QTabWidget*>("tabControl");
        Choose("rae", "Browse user's files");
        QVERIFY(qobject_cast<ShareForm*>(browse->widget(browse->count() - 1)));
        QCOMPARE(browse->tabText(browse->count() - 1), QString("rae"));
        Choose("rae", "Upload to user");
        QVERIFY(qobject_cast<UploadForm*>(browse->widget(browse->count() - 1)));
        QCOMPARE(browse->tabText(browse->count() - 1), QString("Upload to rae"));

        Choose("rae", "Get User Info");
        auto* infoTabs = userListForm->findChild<QTabWidget*>("userInfoTabs");
        QVERIFY(qobject_cast<UserInfoForm*>(infoTabs->currentWidget()));
        QCOMPARE(infoTabs->tabText(infoTabs->currentIndex()), QString("rae"));
        QCOMPARE(Form().tabControl->currentWidget(), Form().tab_2);
        // Asking for the same user again must reuse the open tab. The note dialog below is held to
        // the same rule: a second choice leaves one dialog.
        const int infoCount = infoTabs->count();
        Choose("rae", "Get User Info");
        QCOMPARE(infoTabs->count(), infoCount);

        Choose("rae", "Add user note");
        QCOMPARE(Shown<UserNoteDialog>().size(), 1);
        QCOMPARE(Shown<UserNoteDialog>().first()->windowTitle(), QString("rae"));
        Choose("rae", "Add user note");
        QCOMPARE(Shown<UserNoteDialog>().size(), 1);

        Choose("rae", "See User Log");
        QCOMPARE(Shown<ItemLogDialog>().size(), 1);

        // cleanup() closes dialogs but no tabs, so the tabs opened here are closed by hand. They
        // go through tabCloseRequested, the signal of a tab's close button, and from the last to
        // the first, since closing one shifts the index of those after it.
        delete chatsForm->GetChatForm("rae");
        for (int tab = browse->count() - 1; tab >= 0; --tab)
            emit browse->tabCloseRequested(tab);
        QCOMPARE(browse->count(), 0);
        emit infoTabs->tabCloseRequested(infoTabs->currentIndex());
    }

    // The menu of a row of the User List, opened by a right click, acts on
    // that row's user.
    void theUserListsMenuActsOnItsRow()
    {
        W::AddToList("sam");
        // The tab is brought to the front so that the list is laid out and visualItemRect() gives
        // the row's real place.
        Form().tabControl->setCurrentWidget(Form().tab_2);
        QTreeWidget* list = W::List("userList");
        const QPoint point = list->visualItemRect(W::Row("userList", "sam")).center();
        QStringList entries;
        // Has to be queued before the signal is emitted: the menu is expected to hold the emit in
        // its own event loop, where this timer then runs. Closing the menu ends that loop. If no
        // menu pops up, entries stays empty and the first comparison after the emit fails.
        QTimer::singleShot(0, [&entries] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                entries = Describe(menu);
                Find(menu, "Ignore user")->trigger();
                menu->close();
            }
        });
        emit list->customContextMenuRequested(point);
        QCOMPARE(entries.value(0), QString("Message user"));
        QVERIFY(W::User("sam").IsConnected("is_ignored"));
        QVERIFY(W::Row("ignoredList", "sam"));
    }

    void giftSendsWholeDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("gifts");

        QTest::newRow("0") << "0" << QStringList();
        QTest::newRow("00") << "00" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        // Leading zeros fill up the four places of the field but do not count: "0007" is sent as
        // 7.
        QTest::newRow("0007") << "0007" << QStringList("tia|7");
        QTest::newRow("9999") << "9999" << QStringList("tia|9999");
        // The limits apply while typing. The fifth digit of "12345" is dropped, giving 1234, and
        // the "a" of "1a2" never enters the field, giving 12.
        QTest::newRow("five digits stop at four") << "12345" << QStringList("tia|1234");
        QTest::newRow("letters are refused") << "1a2" << QStringList("tia|12");
    }

    // "Gift Privileges" in the menu opens the dialog; no days send nothing and
    // keep it open, any other number sends the gift and closes it.
    void giftSendsWholeDays()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, gifts);

        Settings::Set("privileges_time_left", "5");
        Choose("tia", "Gift Privileges");
        QCOMPARE(Shown<GiftPrivilegesDialog>().size(), 1);
        // A QPointer turns null when the dialog is deleted, which is how the test sees whether it
        // closed for good.
        QPointer<GiftPrivilegesDialog> dialog = Shown<GiftPrivilegesDialog>().first();
        QCOMPARE(dialog->windowTitle(), QString("Gift Privileges to tia"));
        auto* days = dialog->findChild<QLineEdit*>("daysEdit");
        QCOMPARE(days->maximumWidth(), 60);
        days->setFocus();
        QTest::keyClicks(days, typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>("giftButton"), Qt::LeftButton);
        // deleteLater() normally waits for the event loop. Sending the deferred deletes now makes
        // the null check below reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(mp_wire->Sync());
        QCOMPARE(Gifts(), gifts);
        // The dialog must be gone exactly when a gift was sent: "0" sends nothing and leaves it
        // open, "9999" sends one and deletes it.
        QCOMPARE(dialog.isNull(), !gifts.isEmpty());
        QVERIFY(m_harness.mp_prompts->m_records.isEmpty());
    }

    // While logged out nothing is sent: the dialog says so and stays open
    // with the number, and sends it once the login is back.
    void aGiftWhileLoggedOutIsNotSent()
    {
        // Created directly rather than through the menu, without a parent. It is deleted after a
        // successful gift, or by cleanup() if the test stops early while it is shown.
        QPointer<GiftPrivilegesDialog> dialog = new GiftPrivilegesDialog("uma", nullptr);
        dialog->show();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("daysEdit"), "3");
        gp_server->Disconnect();
        QTest::mouseClick(dialog->findChild<QPushButton*>("giftButton"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(m_harness.mp_prompts->m_records.size(), 1);
        QCOMPARE(m_harness.mp_prompts->m_records.first().m_title, QString("Privileges Not Gifted"));
        QVERIFY(m_harness.mp_prompts->m_records.first().m_text.contains("nothing was sent"));

        // Clearing before the new login shows that logging in does not send the refused gift by
        // itself; only the second click does. The login also restores the session that the
        // following tests share.
        m_harness.m_fake.ClearFrames();
        QVERIFY(m_harness.LogIn());
        QVERIFY(mp_wire->Sync());
        QCOMPARE(Gifts(), QStringList());
        QTest::mouseClick(dialog->findChild<QPushButton*>("giftButton"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(mp_wire->Sync());
        QCOMPARE(Gifts(), QStringList("uma|3"));
        QVERIFY(dialog.isNull());
    }

    // Several gift dialogs can be open at once, also for the same user.
    void severalGiftDialogsAtOnce()
    {
        Settings::Set("privileges_time_left", "5");
        Choose("val", "Gift Privileges");
        Choose("val", "Gift Privileges");
        Choose("wes", "Gift Privileges");
        QStringList titles;
        for (GiftPrivilegesDialog* dialog : Shown<GiftPrivilegesDialog>())
            titles << dialog->windowTitle();
        // The order of top-level widgets is not defined, so the titles are sorted before
        // comparing. Two equal titles show that a second dialog for val was opened instead of the
        // first being reused.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Gift Privileges to val", "Gift Privileges to val", "Gift Privileges to wes"}));
    }
};

QTEST_MAIN(TestUserMenu)
#include "tst_usermenu.moc"

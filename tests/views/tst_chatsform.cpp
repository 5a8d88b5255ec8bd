// The Chat tab in the whole main window against the fake server: a tab per
// user made by the first message, where it goes, its presence icon from the
// server's status reports (also after the tabs were dragged), one tab per
// user whoever asks, a closed tab coming back fresh, and names that differ
// in case.
#include "PrivateChatWire.h"
#include "UserMenuEntries.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/users/UserMenuOptions.h"

#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QtTest>
#include <climits>

namespace {

const char* const kOnline = ":/icons/online_icon";
const char* const kOffline = ":/icons/offline_icon";

} // namespace

class TestChatsForm : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    MainWindowHarness m_harness;
    std::unique_ptr<PrivateChatWire> mp_wire;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<PrivateChatWire>(m_harness.m_fake);
        Settings::Set("chat_timestamps", "no_timestamps");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init() { m_harness.m_fake.ClearFrames(); }

    void cleanup() { PrivateChatWire::CloseAll(); }

    // The first message makes a tab at the end, behind the current one and
    // with the offline icon, and tracks the user once; the server's status
    // turns the icon online and offline again.
    void theFirstMessageMakesATabThatFollowsPresence()
    {
        Form().tabControl->setCurrentWidget(Form().chatTab);
        chatsForm->GetChatForm("zed");
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(mp_wire->Say("bob", "hi"));
        QCOMPARE(PrivateChatWire::Tabs()->count(), 2);
        QCOMPARE(PrivateChatWire::TabOf("bob"), 1);
        QCOMPARE(PrivateChatWire::Tabs()->tabText(1), QString("bob"));
        QCOMPARE(PrivateChatWire::Tabs()->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(PrivateChatWire::Lines("bob"), QStringList("[bob] hi"));
        QVERIFY(PrivateChatWire::HasIcon(1, kOffline));
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->Tracked(), QStringList({"zed", "bob"}));

        QVERIFY(mp_wire->SetStatus("bob", PrivateChatWire::Online));
        QVERIFY(PrivateChatWire::HasIcon(1, kOnline));
        QVERIFY(PrivateChatWire::HasIcon(0, kOffline));
        QVERIFY(mp_wire->SetStatus("bob", PrivateChatWire::Offline));
        QVERIFY(PrivateChatWire::HasIcon(1, kOffline));

        // Dragged to the front: the icon still goes to bob's tab.
        PrivateChatWire::Tabs()->tabBar()->moveTab(1, 0);
        QCOMPARE(PrivateChatWire::TabOf("bob"), 0);
        QVERIFY(mp_wire->SetStatus("bob", PrivateChatWire::Online));
        QVERIFY(PrivateChatWire::HasIcon(0, kOnline));
        QVERIFY(PrivateChatWire::HasIcon(1, kOffline));

        // A second message, closing and opening again: tracked once only.
        QVERIFY(mp_wire->Say("bob", "again"));
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->Tracked(), QStringList({"zed", "bob"}));
    }

    // An online user's new tab starts with the online icon.
    void aTabOfAnOnlineUserStartsOnline()
    {
        QVERIFY(mp_wire->SetStatus("carol", PrivateChatWire::Online));
        QVERIFY(mp_wire->Say("carol", "hey"));
        QVERIFY(PrivateChatWire::HasIcon(PrivateChatWire::TabOf("carol"), kOnline));
    }

    // A message, the user menu's entry and the "message_user" action all
    // reach the one tab of the user; the menu entry brings it forward.
    void everyCallerReachesTheOneTabOfTheUser()
    {
        QVERIFY(mp_wire->Say("dave", "one"));
        Form().tabControl->setCurrentIndex(0);

        QMenu menu;
        menu.addAction("Something else");
        UserMenuOptions options(&menu, "dave", nullptr);
        QCOMPARE(UserMenuEntries::Describe(&menu), QStringList({"Something else", "--"}) + UserMenuEntries::Plain());
        menu.actions().at(2)->trigger();
        QCOMPARE(PrivateChatWire::Tabs()->count(), 1);
        QCOMPARE(Form().tabControl->currentWidget(), Form().chatTab);
        QCOMPARE(PrivateChatWire::Tabs()->currentWidget(), PrivateChatWire::Window("dave"));

        // The tool bar's "message_user" for a widget whose key names dave.
        actionBar->AddSetAction("test_users", "message_user", "Message User", kOnline, false);
        QLineEdit keyed(Form().chatTab);
        actionBar->RegisterWidget(&keyed, "test_users");
        actionBar->AddWidgetKey(&keyed, "user", "dave");
        keyed.show();
        keyed.setFocus();
        QTRY_COMPARE(actionBar->GetKey("user"), QString("dave"));
        QAction* messageUser = nullptr;
        for (QAction* action : actionBar->actions()) {
            if (action->text() == "Message User")
                messageUser = action;
        }
        QVERIFY(messageUser);
        messageUser->trigger();
        QCOMPARE(PrivateChatWire::Tabs()->count(), 1);
        QCOMPARE(PrivateChatWire::Lines("dave"), QStringList("[dave] one"));
    }

    // A closed tab holds nothing of the earlier talk when it comes back.
    void aClosedTabComesBackFresh()
    {
        QVERIFY(mp_wire->Say("erin", "first"));
        const int tab = PrivateChatWire::TabOf("erin");
        QTest::mouseClick(PrivateChatWire::Tabs()->tabBar()->tabButton(tab, QTabBar::RightSide), Qt::LeftButton);
        QCOMPARE(PrivateChatWire::TabOf("erin"), -1);
        QVERIFY(d.GetType("user")->GetItem(Value("erin"))["user_chat_widget"].IsNull());
        QVERIFY(mp_wire->Say("erin", "second"));
        QCOMPARE(PrivateChatWire::Lines("erin"), QStringList("[erin] second"));
    }

    void namesThatDifferInCaseGetTwoTabs()
    {
        QVERIFY(mp_wire->Say("Frank", "upper"));
        QVERIFY(mp_wire->Say("frank", "lower"));
        QCOMPARE(PrivateChatWire::Tabs()->count(), 2);
        QCOMPARE(PrivateChatWire::Lines("Frank"), QStringList("[Frank] upper"));
        QCOMPARE(PrivateChatWire::Lines("frank"), QStringList("[frank] lower"));
    }

    // A name holding a right-to-left override shows it as a mark in the
    // tab; the window keeps the real name.
    void aSpoofedNameShowsItsControlInTheTab()
    {
        const QString user = "eve" + QString(QChar(0x202e)) + "gpj.exe";
        QVERIFY(mp_wire->Say(user, "hi"));
        const int tab = PrivateChatWire::TabOf(user);
        QVERIFY(tab >= 0);
        QCOMPARE(PrivateChatWire::Tabs()->tabText(tab), QString("eve[U+202E]gpj.exe"));
    }
};

QTEST_MAIN(TestChatsForm)
#include "tst_chatsform.moc"

// A room marked for auto-join from its window's tool bar is entered again
// after the login of the next start; its activity alert, switched on from the
// same tool bar, lasts only for the run.
#include "RoomSessionWire.h"
#include "SearchViewsTest.h"

#include "app/MainWindow.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "support/RestartFixture.h"
#include "ui_MainWindow.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"

#include <QtTest>
#include <climits>

namespace {

RoomForm* RoomWindow(MainWindow& i_window, const QString& i_room)
{
    for (RoomForm* form : i_window.Form().roomsForm->findChildren<RoomForm*>())
        if (form->Room() == i_room)
            return form;
    return nullptr;
}

Item Room(const QString& i_room)
{
    return d.GetType("room")->HasItem(Value(i_room));
}

// Starts a run with the window on the screen, aimed at the fake server.
MainWindow& ShownRun(RestartFixture& io_runs)
{
    MainWindow& window = io_runs.NextRun(false);
    window.show();
    window.Init();
    StoreTestLogin();
    return window;
}

} // namespace

class TestRoomAutoJoinRestart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX}); }

    void autoJoinSetFromTheToolBarJoinsAfterTheNextLogin()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        FakeServer fake;
        QVERIFY(fake.Listen());
        AimAtFakeServer(fake);
        RoomSessionWire wire(fake);
        {
            MainWindow& window = ShownRun(runs);
            window.Form().tabControl->setCurrentWidget(window.Form().roomsTab);
            QVERIFY(LogInTo(fake));
            QVERIFY(wire.Push(14, RoomSessionWire::Joined("club")));
            RoomForm* club = RoomWindow(window, "club");
            QVERIFY(club);
            QVERIFY(searchtest::Trigger(club, "Auto-Join [off]"));
            QVERIFY(searchtest::Trigger(club, "Activity Alert [off]"));
            QVERIFY(Room("club").IsConnected("room_autojoin"));
            QVERIFY(Room("club").IsConnected("room_activity_alert"));
            const QStringList shown = searchtest::ShownActions(club);
            QVERIFY(shown.contains("Auto-Join [on]"));
            QVERIFY(shown.contains("Activity Alert [on]"));
        }
        fake.ClearFrames();

        // The stored login connects at the start.
        MainWindow& window = ShownRun(runs);
        QVERIFY(fake.WaitForFrames(14, 1, 30000));
        QCOMPARE(wire.RequestedRooms(14), QStringList("club"));
        QVERIFY(wire.Push(14, RoomSessionWire::Joined("club")));
        QVERIFY(Room("club").IsConnected("room_autojoin"));
        QVERIFY(!Room("club").IsConnected("room_activity_alert"));
        window.Form().tabControl->setCurrentWidget(window.Form().roomsTab);
        RoomForm* club = RoomWindow(window, "club");
        QVERIFY(club);
        const QStringList shown = searchtest::ShownActions(club);
        QVERIFY(shown.contains("Auto-Join [on]"));
        QVERIFY(shown.contains("Activity Alert [off]"));
        // Switched off, the room is no longer kept.
        QVERIFY(searchtest::Trigger(club, "Auto-Join [on]"));
        QVERIFY(!Room("club").IsConnected("room_autojoin"));
    }
};

QTEST_MAIN(TestRoomAutoJoinRestart)
#include "tst_roomautojoin_restart.moc"

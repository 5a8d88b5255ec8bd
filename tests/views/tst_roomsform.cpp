// The Rooms tab in the whole main window against the fake server: the room
// list from the server's list (counts, role order), entering a room by a
// double click, the list's menu or the Create Room dialog, and one tab per
// stay in a room.
#include "RoomSessionWire.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "ui_services/TabWidget.h"
#include "views/rooms/CreateRoomDialog.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <climits>

// Drives one logged-in main window from both ends: tests push server messages through mp_wire and
// read the widgets back, or act on the widgets and read the frames the fake server received. The
// helpers look widgets up by object name and reduce rows and tabs to strings for comparison. The
// window and its room list live through the whole run, so a later test sees the counts and roles
// an earlier one pushed. Around each test, init empties the recorded frames and cleanup ends the
// room stays.
class TestRoomsForm : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    // Made only after the login, from the harness's fake server, and released in cleanupTestCase
    // while the harness still exists.
    std::unique_ptr<RoomSessionWire> mp_wire;

    RoomsForm* Form() { return m_harness.Window().Form().roomsForm; }
    QTreeWidget* List() { return Form()->findChild<QTreeWidget*>("roomList"); }
    TabWidget* Tabs() { return Form()->findChild<TabWidget*>("roomsTabControl"); }

    // The rows as "name|users", top to bottom.
    QStringList Rows()
    {
        QStringList rows;
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            rows << List()->topLevelItem(row)->text(0) + "|" + List()->topLevelItem(row)->text(1);
        return rows;
    }

    QTreeWidgetItem* Row(const QString& i_name)
    {
        // The exact match respects case, so "B" does not find "b". A null result is how tests
        // prove that a room is absent.
        const QList<QTreeWidgetItem*> rows = List()->findItems(i_name, Qt::MatchExactly, 0);
        return rows.isEmpty() ? nullptr : rows.first();
    }

    // A point on the row in the column, in the list's viewport.
    QPoint PointOn(const QString& i_name, int i_column)
    {
        // Five pixels past the column's left edge falls inside the cell. The row must be listed
        // and scrolled into view for the point to hit it.
        const QRect row = List()->visualItemRect(Row(i_name));
        return QPoint(List()->header()->sectionViewportPosition(i_column) + 5, row.center().y());
    }

    QStringList TabTexts()
    {
        QStringList texts;
        for (int tab = 0; tab < Tabs()->count(); ++tab)
            texts << Tabs()->tabText(tab);
        return texts;
    }

    bool Sent14(const QString& i_room, bool i_private)
    {
        // Syncing first lets frames still on their way be counted. No frame, a second one, or
        // other fields all give false.
        if (!mp_wire->Sync())
            return false;
        const QList<FakeServer::Frame> frames = m_harness.m_fake.FramesWithCode(14);
        return frames.size() == 1 && frames.first().m_fields == QByteArray(Wire().Str(i_room).U32(i_private ? 1 : 0));
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<RoomSessionWire>(m_harness.m_fake);
        // The tab must be showing, since the mouse tests need a list that is laid out.
        m_harness.Window().Form().tabControl->setCurrentWidget(m_harness.Window().Form().roomsTab);
        // The arguments are the other rooms, the owned ones, the memberships and the names of
        // operated rooms. Thus xo is owned and operated, zown only owned, ymem operated and wm a
        // plain membership.
        QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"c", 0}, {"a", 5}, {"B", 12}, {" ", 1}},
                                                             {{"zown", 1}, {"xo", 3}}, {{"wm", 2}, {"xo", 3}, {"ymem", 4}},
                                                             {"ymem", "xo"})));
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init() { m_harness.m_fake.ClearFrames(); }

    void cleanup()
    {
        QVERIFY(mp_wire->EndStays(Tabs()));
    }

    // Owned before operated before member rooms before the others; a room
    // owned and operated before one owned only; names without regard to case.
    void roomsAreListedInRoleOrderWithTheirCounts()
    {
        // B between a and c shows that case is ignored, and c's count of 0 appears as an empty
        // cell.
        QCOMPARE(Rows(), QStringList({"xo|3", "zown|1", "ymem|4", "wm|2", " |1", "a|5", "B|12", "c|"}));
        QCOMPARE(List()->headerItem()->text(0), QString("Room Name"));
        QCOMPARE(List()->headerItem()->text(1), QString("Users"));
    }

    // A later list only updates known rooms, and a lost role moves a room
    // back among the others.
    void laterListsUpdateCountsAndRoles()
    {
        // The rooms zown and wm are missing here, so they lose their roles but keep counts 1 and
        // 2. B keeps 12, and xo stays first because it is still owned.
        QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"c", 7}, {"new", 3}, {"a", 0}}, {{"xo", 2}},
                                                             {{"xo", 2}, {"ymem", 4}}, {"ymem"})));
        QCOMPARE(Rows(), QStringList({"xo|2", "ymem|4", " |1", "a|", "B|12", "c|7", "wm|2", "zown|1"}));
        QVERIFY(!Row("new"));
        // Counts compare as numbers, since as text "7" would come before "12". The blank cell of a
        // sorts as zero.
        List()->sortItems(1, Qt::DescendingOrder);
        QCOMPARE(Rows().first(), QString("B|12"));
        QCOMPARE(Rows().last(), QString("a|"));
        // Later tests share this list, so the order by name is put back.
        List()->sortItems(0, Qt::AscendingOrder);
    }

    void aDoubleClickOnTheNameEntersTheRoom_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("sent");
        QTest::newRow("name") << 0 << true;
        QTest::newRow("users") << 1 << false;
    }

    void aDoubleClickOnTheNameEntersTheRoom()
    {
        QFETCH(int, column);
        QFETCH(bool, sent);
        // The first click of the two is a press and release of its own.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, PointOn("B", column));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, PointOn("B", column));
        // Exactly one frame on the name column also shows that the single click before it sent
        // nothing.
        QCOMPARE(Sent14("B", false), sent);
    }

    void theMenuEntersTheRoomOfTheRow()
    {
        List()->setCurrentItem(Row("c"));
        QStringList entries;
        // The menu runs its own event loop inside sendEvent, so the reader is queued beforehand
        // and fires within that loop. Closing the menu lets sendEvent return.
        QTimer::singleShot(0, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                entries << action->text();
            menu->actions().first()->trigger();
            menu->close();
        });
        QContextMenuEvent onRow(QContextMenuEvent::Mouse, PointOn("c", 0));
        QApplication::sendEvent(List()->viewport(), &onRow);
        QCOMPARE(entries, QStringList("Enter Room"));
        QVERIFY(Sent14("c", false));

        // Below the last row: no menu.
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = true;
                popup->close();
            }
        });
        const QPoint below(5, List()->visualItemRect(List()->topLevelItem(List()->topLevelItemCount() - 1)).bottom() + 10);
        // Without this check the test could pass for a point that lies outside the viewport or on
        // a row.
        QVERIFY(List()->viewport()->rect().contains(below) && !List()->itemAt(below));
        QContextMenuEvent offRows(QContextMenuEvent::Mouse, below);
        QApplication::sendEvent(List()->viewport(), &offRows);
        // With no menu loop to run it, the queued timer fires here, while shown is still in scope.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
    }

    void theCreateRoomDialogTrimsAndKeepsItsText()
    {
        auto* dialog = new CreateRoomDialog(Form());
        QCOMPARE(createRoomDialog, dialog);
        dialog->show();
        auto* name = dialog->findChild<QLineEdit*>("roomNameEdit");
        auto* button = dialog->findChild<QPushButton*>("createRoomButton");
        QTest::keyClicks(name, "   ");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(mp_wire->Sync());
        // A name of blanks sends nothing and leaves the dialog registered in createRoomDialog.
        QVERIFY(m_harness.m_fake.FramesWithCode(14).isEmpty());
        QCOMPARE(createRoomDialog, dialog);

        QTest::keyClicks(name, " my room ");
        dialog->close();
        QCOMPARE(createRoomDialog, dialog);
        dialog->show();
        // Closing keeps the object and its text: three blanks from before plus the newly typed one
        // make four.
        QCOMPARE(name->text(), QString("    my room "));
        QTest::mouseClick(dialog->findChild<QCheckBox*>("createPrivateCheckBox"), Qt::LeftButton);
        QPointer<CreateRoomDialog> watched = dialog;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(createRoomDialog, nullptr);
        QVERIFY(Sent14("my room", true));
        // The global pointer is cleared at once, but the dialog itself may be deleted later, so
        // the event loop is given time.
        QTRY_VERIFY(watched.isNull());
    }

    // One tab per stay, opened behind the current one, "&" shown as itself.
    void aJoinedRoomOpensOneTabBehind()
    {
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("first")));
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("R&B")));
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("R&B")));
        // The second join of R&B adds no tab. The ampersand is doubled because a tab bar takes a
        // single one as a shortcut mark.
        QCOMPARE(TabTexts(), QStringList({"first", "R&&B"}));
        QCOMPARE(Tabs()->currentIndex(), 0);
        // R&B was in no pushed list, so joining a room also adds its row.
        QVERIFY(Row("R&B"));
        QCOMPARE(qobject_cast<RoomForm*>(Tabs()->widget(1))->Room(), QString("R&B"));
    }

    void closingATabDeletesOnlyThatPage()
    {
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("first")));
        auto* other = new QWidget;
        Tabs()->addTab(other, "Log");
        QPointer<QWidget> room = Tabs()->widget(0);
        emit Tabs()->tabCloseRequested(1);
        QCOMPARE(TabTexts(), QStringList("first"));
        QVERIFY(!room.isNull());
        QVERIFY(mp_wire->Sync());
        // Closing a page that is not a room must not send code 15.
        QVERIFY(m_harness.m_fake.FramesWithCode(15).isEmpty());
    }
};

// Qt Test runs the slots in the order they are declared, which the tests on the shared list depend
// on.
QTEST_MAIN(TestRoomsForm)
#include "tst_roomsform.moc"

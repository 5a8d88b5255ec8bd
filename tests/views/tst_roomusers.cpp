// Inside a room, in the whole main window against the fake server: the
// room's user list (cells, icons, fonts, counts, order, clicks), the room
// list's role fonts, the room and room-list commands with their
// confirmations, and the room wall.
#include "RoomSessionWire.h"
#include "ShownCells.h"
#include "UserMenuEntries.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabWidget.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatLog.h"
#include "views/rooms/ChatLogForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"
#include "views/rooms/RoomWallForm.h"
#include "views/users/UserNoteDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Builds server messages field by field, pushes them into one logged-in main window and compares
// what the room's widgets show, or triggers tool-bar actions and compares the frames sent. A
// Joiner holds what a join message tells about one user, and the free functions turn such users
// into bytes and icons, fonts and wall rows into comparable values. The tests share a room list in
// which lobby is an ordinary room, xo is owned and operated, and mem is a membership. Tests that
// change these roles push the list again, and cleanup ends the stays between tests.
struct Joiner {
    QString m_name;
    qint32 m_speed;
    qint32 m_files;
    QString m_country;
};

// Appends in place and returns the same wire, so a call can sit inside a chain and its position
// decides where the fields land. The two zeros fill fields these tests do not vary.
Wire& Stats(Wire& io_wire, const Joiner& i_user)
{
    return io_wire.I32(i_user.m_speed).I64(0).I32(i_user.m_files).I32(0);
}

// A join answer (14) listing the users, with an owner and operators.
QByteArray Joined(const QString& i_room, const QList<Joiner>& i_users, const QString& i_owner,
                  const QStringList& i_operators)
{
    // The message is made of parallel blocks, each with its own count: names, ones, stats, zeros
    // and countries. Entry n of every block belongs to the same user, so all the loops must keep
    // the order of i_users. For four users the count 4 is written five times, before the owner and
    // the operators.
    Wire fields;
    fields.Str(i_room).U32(quint32(i_users.size()));
    for (const Joiner& user : i_users)
        fields.Str(user.m_name);
    fields.U32(quint32(i_users.size()));
    for (int n = 0; n < i_users.size(); ++n)
        fields.I32(1);
    fields.U32(quint32(i_users.size()));
    for (const Joiner& user : i_users)
        Stats(fields, user);
    fields.U32(quint32(i_users.size()));
    for (int n = 0; n < i_users.size(); ++n)
        fields.I32(0);
    fields.U32(quint32(i_users.size()));
    for (const Joiner& user : i_users)
        fields.Str(user.m_country);
    fields.Str(i_owner).U32(quint32(i_operators.size()));
    for (const QString& name : i_operators)
        fields.Str(name);
    return fields;
}

QByteArray UserJoined(const QString& i_room, const Joiner& i_user)
{
    // A single arrival carries the same parts without counts: the 1 comes before the stats, and
    // the 0 and the country after them.
    Wire fields;
    fields.Str(i_room).Str(i_user.m_name).I32(1);
    return Stats(fields, i_user).I32(0).Str(i_user.m_country);
}

QImage ImageOf(const QIcon& i_icon)
{
    // Icons have no comparison of their own, so they are rendered at one fixed size and compared
    // by pixels. Two icons that fail to load give equal null images, so tests also check that the
    // expected picture exists.
    return i_icon.pixmap(16, 16).toImage();
}

// The font of a cell as "italic|underline|bold" flags, e.g. "-u b".
QString FontFlags(const QFont& i_font)
{
    // An upright font that is underlined and bold gives "-ub".
    return QString(i_font.italic() ? "i" : "-") + (i_font.underline() ? "u" : "-") + (i_font.bold() ? "b" : "-");
}

// The wall's rows as "background|text", top to bottom.
QStringList Cells(QTextBrowser* ip_view)
{
    // Walks the document's blocks and keeps those with text inside a table. Text outside a table
    // and empty cells are skipped, so a wall without posts gives an empty list.
    QStringList cells;
    for (QTextBlock block = ip_view->document()->begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        if (!table || block.text().isEmpty())
            continue;
        const QTextTableCell cell = table->cellAt(QTextCursor(block));
        // Kept double spaces come as a space and a no-break space.
        cells << cell.format().background().color().name() + "|" + block.text().replace(QChar(0xa0), ' ');
    }
    return cells;
}

} // namespace

// The slots run in declared order on one window. The helpers fetch widgets anew on each call,
// because room windows come and go between tests while the main window stays.
class TestRoomUsers : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    std::unique_ptr<RoomSessionWire> mp_wire;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }
    RoomsForm* Rooms() { return Form().roomsForm; }
    QTreeWidget* RoomList() { return Rooms()->findChild<QTreeWidget*>("roomList"); }
    TabWidget* Tabs() { return Rooms()->findChild<TabWidget*>("roomsTabControl"); }

    RoomForm* Window(const QString& i_room)
    {
        // Compares the room's own name and not the tab text, which may be escaped or marked. Null
        // means that no window is open for the room.
        for (RoomForm* form : Rooms()->findChildren<RoomForm*>()) {
            if (form->Room() == i_room)
                return form;
        }
        return nullptr;
    }
    // The room must have an open window, since the result is used directly.
    QTreeWidget* Users(const QString& i_room) { return Window(i_room)->findChild<QTreeWidget*>("userList"); }

    QTreeWidgetItem* Find(QTreeWidget* ip_list, const QString& i_text, int i_column)
    {
        // Matches the item's stored text exactly, including case and control characters, and gives
        // null when no row fits.
        const QList<QTreeWidgetItem*> rows = ip_list->findItems(i_text, Qt::MatchExactly, i_column);
        return rows.isEmpty() ? nullptr : rows.first();
    }

    QStringList Names(const QString& i_room)
    {
        QStringList names;
        // Column 2 holds the user name, and the row order is the list's current sort order.
        for (int row = 0; row < Users(i_room)->topLevelItemCount(); ++row)
            names << Users(i_room)->topLevelItem(row)->text(2);
        return names;
    }

    QString RoomCount(const QString& i_room) { return Find(RoomList(), i_room, 0)->text(1); }

    bool FocusOn(QWidget* ip_widget)
    {
        // A widget has the focus only while its window is active, so activation is awaited first.
        // Events are then processed so that whatever follows the focus can settle before the
        // caller goes on.
        m_harness.Window().activateWindow();
        if (!QTest::qWaitForWindowActive(&m_harness.Window()))
            return false;
        ip_widget->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        return ip_widget->hasFocus();
    }

    // Triggers the tool-bar action shown with that text while the widget has the focus.
    bool Trigger(QWidget* ip_focus, const QString& i_text)
    {
        if (!FocusOn(ip_focus))
            return false;
        // The bar can hold actions that are hidden for the focused widget, so a matching text is
        // not enough. False means that the focus failed or the action is not on offer.
        for (QAction* action : actionBar->actions()) {
            if (action->text() == i_text && action->isVisible()) {
                action->trigger();
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }
    bool TriggerInRoom(const QString& i_room, const QString& i_text)
    {
        // The room's page must be in front before its line edit can take the focus.
        Tabs()->setCurrentWidget(Window(i_room));
        return Trigger(Window(i_room)->findChild<QLineEdit*>("chatEdit"), i_text);
    }

    QList<QByteArray> Sent(quint32 i_code)
    {
        QList<QByteArray> fields;
        // Syncing lets frames under way arrive. A failed sync returns a made-up entry, so that it
        // cannot pass for an expected empty list.
        if (!mp_wire->Sync())
            return {QByteArray("no sync")};
        for (const FakeServer::Frame& frame : m_harness.m_fake.FramesWithCode(i_code))
            fields << frame.m_fields;
        return fields;
    }

private slots:
    void initTestCase()
    {
        // The largest intervals keep these timers from firing amid the tests and adding traffic of
        // their own.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<RoomSessionWire>(m_harness.m_fake);
        Form().tabControl->setCurrentWidget(Form().roomsTab);
        // The room xo appears among both the owned rooms and the memberships and is named as
        // operated, so it carries all three roles. The room mem carries one.
        QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"lobby", 9}}, {{"xo", 3}}, {{"xo", 3}, {"mem", 2}},
                                                             {"xo"})));
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init()
    {
        m_harness.m_fake.ClearFrames();
        // Answers a test did not use up must not be given to the next test's prompts.
        m_harness.mp_prompts->m_answers.clear();
    }

    void cleanup() { QVERIFY(mp_wire->EndStays(Tabs())); }

    // Cells, icons and fonts of a join, then arrivals, departures and
    // operator changes, with the room's count following in the room list.
    void theUserListFollowsTheRoom()
    {
        QVERIFY(mp_wire->Push(14, Joined("lobby",
                                         {{"ann", 1536, 1234567, "US"}, {"zed", 0, 0, ""}, {"Own", 2048, 3, "de"},
                                          {"op", 100, -5, "fr"}},
                                         "Own", {"op", "Own"})));
        QTreeWidget* users = Users("lobby");
        // Case is ignored: "op" sorts before "Own" because p comes before w.
        QCOMPARE(Names("lobby"), QStringList({"ann", "op", "Own", "zed"}));
        QTreeWidgetItem* ann = Find(users, "ann", 2);
        // The speed is shown in units of 1024 with one decimal, so 1536 becomes 1.5, and the file
        // count gets group separators.
        QCOMPARE(QStringList({ann->text(4), ann->text(5)}), QStringList({"1,234,567", "1.5"}));
        QCOMPARE(ImageOf(ann->icon(1)), ImageOf(QIcon(":/resources/flags/us.png")));
        // Proves that the two flags are different pictures; otherwise the comparison above would
        // say nothing.
        QVERIFY(ImageOf(QIcon(":/resources/flags/us.png")) != ImageOf(QIcon(":/resources/flags/de.png")));
        QTreeWidgetItem* zed = Find(users, "zed", 2);
        // Zero files and zero speed leave the cells empty instead of showing "0". The negative
        // count of op is left empty further down as well.
        QCOMPARE(QStringList({zed->text(4), zed->text(5)}), QStringList({"", ""}));
        QCOMPARE(ImageOf(zed->icon(1)), ImageOf(QIcon(":/icons/cat_icon")));
        QVERIFY(!ImageOf(QIcon(":/icons/cat_icon")).isNull());
        QCOMPARE(Find(users, "op", 2)->text(4), QString());
        // The owner is underlined and an operator is bold. Own is listed as both and gets both.
        QCOMPARE(FontFlags(Find(users, "Own", 2)->font(2)), QString("-ub"));
        QCOMPARE(FontFlags(Find(users, "op", 2)->font(2)), QString("--b"));
        QCOMPARE(FontFlags(ann->font(2)), QString("---"));
        // The four users of the join replace the 9 that the room list had announced.
        QCOMPARE(RoomCount("lobby"), QString("4"));

        QVERIFY(mp_wire->Push(16, UserJoined("lobby", {"bob", 512, 20, "it"})));
        QCOMPARE(Names("lobby"), QStringList({"ann", "bob", "op", "Own", "zed"}));
        QCOMPARE(Find(users, "bob", 2)->text(5), QString("0.5"));
        QCOMPARE(RoomCount("lobby"), QString("5"));
        // The departure of zed takes the count from 5 to 4. The name nobody is not in the room, so
        // its departure must change neither the rows nor the count.
        QVERIFY(mp_wire->Push(17, Wire().Str("lobby").Str("zed")));
        QVERIFY(mp_wire->Push(17, Wire().Str("lobby").Str("nobody")));
        QCOMPARE(Names("lobby"), QStringList({"ann", "bob", "op", "Own"}));
        QCOMPARE(RoomCount("lobby"), QString("4"));

        // Code 144 takes the operator role and 143 grants it. Own loses the bold but stays
        // underlined, because ownership is a role apart.
        QVERIFY(mp_wire->Push({{144, Wire().Str("lobby").Str("Own")}, {144, Wire().Str("lobby").Str("op")},
                               {143, Wire().Str("lobby").Str("ann")}}));
        QCOMPARE(FontFlags(Find(users, "Own", 2)->font(2)), QString("-u-"));
        QCOMPARE(FontFlags(Find(users, "op", 2)->font(2)), QString("---"));
        QCOMPARE(FontFlags(ann->font(2)), QString("--b"));
    }

    // Files ascending puts the larger count first; K/s follows the newest
    // speed even where the cell was written earlier.
    void sortingReadsTheStore()
    {
        QVERIFY(mp_wire->Push(14, Joined("lobby", {{"a", 10, 20, "us"}, {"b", 30, 500, "fr"}, {"c", 20, 7, "de"}},
                                         "", {})));
        QTreeWidget* users = Users("lobby");
        users->sortItems(4, Qt::AscendingOrder);
        // Ascending order gives 500, 20, 7 and descending the reverse, which also shows that
        // counts compare as numbers.
        QCOMPARE(Names("lobby"), QStringList({"b", "a", "c"}));
        users->sortItems(4, Qt::DescendingOrder);
        QCOMPARE(Names("lobby"), QStringList({"c", "a", "b"}));
        users->sortItems(1, Qt::AscendingOrder);
        // The flag column has no text to read here but still sorts by country code: de, fr, us.
        QCOMPARE(Names("lobby"), QStringList({"c", "b", "a"}));
        // A new speed arrives through a second join notice of a listed user.
        QVERIFY(mp_wire->Push(16, UserJoined("lobby", {"c", 9000, 7, "de"})));
        // A second notice for a listed user updates that user and adds no row.
        QCOMPARE(Names("lobby").size(), 3);
        users->sortItems(5, Qt::AscendingOrder);
        // The larger speed comes first here too. With the old speed of 20, c would stand between b
        // with 30 and a with 10, so its first place proves that 9000 is used.
        QCOMPARE(Names("lobby"), QStringList({"c", "b", "a"}));
        // 9000 / 1024 is about 8.79, rounded to one decimal.
        QCOMPARE(Find(users, "c", 2)->text(5), QString("8.8"));
        users->sortItems(2, Qt::AscendingOrder);
    }

    // The note mark follows the user's note; a click on it opens the note, a
    // click elsewhere or on a user without a note does not; a double click
    // anywhere opens the private chat; a right click on a row offers the
    // user's menu, and there is no menu below the last row.
    void notesAndClicks()
    {
        QVERIFY(mp_wire->Push(14, Joined("lobby", {{"ann", 1, 1, "us"}, {"bob", 1, 1, "us"}}, "", {})));
        QTreeWidget* users = Users("lobby");
        const Item note = d.GetType("user_note")->GetItem(Value("remember"));
        // The mark depends on a link in the store between the user's item and a note item, so the
        // test makes the link directly without any dialog.
        d.GetType("user")->GetItem(Value("ann")).Connect(note);
        d.GetType("user")->GetItem(Value("outsider")).Connect(d.GetType("user_note")->GetItem(Value("x")));
        QCOMPARE(ImageOf(Find(users, "ann", 2)->icon(3)), ImageOf(QIcon(":/icons/note_icon")));
        QVERIFY(Find(users, "bob", 2)->icon(3).isNull());
        // The outsider got a note too but is not in the room, so that link must not bring in a
        // row.
        QCOMPARE(Names("lobby"), QStringList({"ann", "bob"}));

        // Looks the row up again on each click, so the point stays right even if the rows have
        // moved.
        const auto clickOn = [&](const QString& i_name, int i_column) {
            const QRect rect = users->visualItemRect(Find(users, i_name, 2));
            QTest::mouseClick(users->viewport(), Qt::LeftButton, {},
                              QPoint(users->header()->sectionViewportPosition(i_column) + 5, rect.center().y()));
        };
        // Of these three clicks only the first is on the note mark of a user with a note. The
        // second hits the name and the third an empty note cell, so exactly one dialog may result.
        clickOn("ann", 3);
        clickOn("ann", 2);
        clickOn("bob", 3);
        QStringList noteDialogs;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Hidden dialogs are passed over, as only one that was really opened to the user
            // counts.
            if (auto* dialog = qobject_cast<UserNoteDialog*>(window); dialog && dialog->isVisible())
                noteDialogs << dialog->windowTitle();
        }
        QCOMPARE(noteDialogs, QStringList({"ann"}));
        // Removed by hand so that the dialog does not stay open into later tests.
        delete UserNoteDialog::GetDialog("ann");
        // Breaking the link must take the mark away again, without a new join or a reload of the
        // list.
        d.GetType("user")->GetItem(Value("ann")).Disconnect(note);
        QVERIFY(Find(users, "ann", 2)->icon(3).isNull());

        // Chats are counted relative to this number, so chat forms that already exist do not
        // disturb the check.
        const int chats = chatsForm->findChildren<ChatForm*>().size();
        const QRect bob = users->visualItemRect(Find(users, "bob", 2));
        // The first click of the two is a press and release of its own.
        QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, QPoint(60, bob.center().y()));
        QTest::mouseDClick(users->viewport(), Qt::LeftButton, {}, QPoint(60, bob.center().y()));
        QCOMPARE(chatsForm->findChildren<ChatForm*>().size(), chats + 1);
        QCOMPARE(chatsForm->GetChatForm("bob"), chatsForm->findChildren<ChatForm*>().last());

        QStringList entries;
        // Queued before the request because the menu blocks in its own event loop. The reader
        // fires inside that loop, notes the entries and closes the menu so that the emit returns.
        QTimer::singleShot(0, [&entries] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                entries = UserMenuEntries::Describe(menu);
                menu->close();
            }
        });
        emit users->customContextMenuRequested(QPoint(60, bob.center().y()));
        // Only the leading entries are compared; what follows them in a room's menu is left open.
        QCOMPARE(entries.mid(0, UserMenuEntries::Plain().size()), UserMenuEntries::Plain());

        QSignalSpy menus(users, &QTreeWidget::customContextMenuRequested);
        // If a menu did open, this would close it and keep the test from hanging. It captures
        // nothing, so it may also run after the test has returned.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // The row of bob is the last one, so 40 pixels below its bottom edge there is no user.
        emit users->customContextMenuRequested(QPoint(5, bob.bottom() + 40));
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // Role fonts in the room list as the server grants and takes roles.
    void roleFontsFollowTheServer()
    {
        // Membership shows as italic, ownership as underlined and the operator role as bold. The
        // room xo has all three and lobby none.
        QCOMPARE(FontFlags(Find(RoomList(), "xo", 0)->font(0)), QString("iub"));
        QCOMPARE(FontFlags(Find(RoomList(), "mem", 0)->font(0)), QString("i--"));
        QCOMPARE(FontFlags(Find(RoomList(), "lobby", 0)->font(0)), QString("---"));
        // Code 146 takes the operator role from xo and 145 gives it to mem, so the bold moves from
        // one to the other while the italics stay.
        QVERIFY(mp_wire->Push({{146, Wire().Str("xo")}, {145, Wire().Str("mem")}}));
        QCOMPARE(FontFlags(Find(RoomList(), "xo", 0)->font(0)), QString("iu-"));
        QCOMPARE(FontFlags(Find(RoomList(), "mem", 0)->font(0)), QString("i-b"));
        // An owned room still precedes an operated one, even after losing the operator role
        // itself.
        QCOMPARE(RoomList()->topLevelItem(0)->text(0), QString("xo"));
        QVERIFY(mp_wire->Push(146, Wire().Str("mem")));
        QCOMPARE(FontFlags(Find(RoomList(), "mem", 0)->font(0)), QString("i--"));
        // Code 140 ends the membership, so mem loses its italics and falls back among the other
        // rooms, behind lobby by name.
        QVERIFY(mp_wire->Push(140, Wire().Str("mem")));
        QCOMPARE(FontFlags(Find(RoomList(), "mem", 0)->font(0)), QString("---"));
        QCOMPARE(RoomList()->topLevelItem(RoomList()->topLevelItemCount() - 1)->text(0), QString("mem"));
        // Puts the starting roles back for the tests that follow.
        QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"lobby", 9}}, {{"xo", 3}}, {{"xo", 3}, {"mem", 2}},
                                                             {"xo"})));
        QCOMPARE(FontFlags(Find(RoomList(), "xo", 0)->font(0)), QString("iub"));
    }

    // Right after the login, before the server's report, the request asks
    // to accept; the report flips the text and the next request asks for the
    // opposite of the report.
    void invitationsAskForTheOppositeOfTheReport()
    {
        QVERIFY(Trigger(RoomList(), "Accept Private Room Invitations"));
        // The request is a single byte, 1 to accept and 0 to reject.
        QCOMPARE(Sent(141), QList<QByteArray>({QByteArray(1, '\1')}));
        QVERIFY(mp_wire->Push(141, Wire().U8(1)));
        // Sent returns everything since the last clearing, so the first request must go before the
        // second is checked.
        m_harness.m_fake.ClearFrames();
        QVERIFY(Trigger(RoomList(), "Reject Private Room Invitations"));
        // Built from a length and a character, since a plain literal would end at the zero byte
        // and give an empty array.
        QCOMPARE(Sent(141), QList<QByteArray>({QByteArray(1, '\0')}));
        QVERIFY(mp_wire->Push(141, Wire().U8(0)));
        QVERIFY(Trigger(RoomList(), "Accept Private Room Invitations"));
    }

    void givingUpAskedAndSent_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("action");
        // One letter per prompt, in the order the prompts appear.
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("sent");
        QTest::newRow("ownership, yes yes") << "xo" << "Give Up Room" << "yy" << 2 << true;
        QTest::newRow("ownership, yes no") << "xo" << "Give Up Room" << "yn" << 2 << false;
        // The second answer stays unused: asked is 1 because a no to the first question ends the
        // matter.
        QTest::newRow("ownership, no") << "xo" << "Give Up Room" << "ny" << 1 << false;
        QTest::newRow("membership, yes") << "mem" << "Give Up Membership" << "y" << 1 << true;
        QTest::newRow("membership, no") << "mem" << "Give Up Membership" << "n" << 1 << false;
    }

    void givingUpAskedAndSent()
    {
        QFETCH(QString, room);
        QFETCH(QString, action);
        QFETCH(QString, answers);
        QFETCH(int, asked);
        QFETCH(bool, sent);
        // An earlier row may have given the room up, so the roles are set anew for each row.
        QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"lobby", 9}}, {{"xo", 3}}, {{"xo", 3}, {"mem", 2}},
                                                             {"xo"})));
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined(room)));
        m_harness.m_fake.ClearFrames();
        // The prompts are answered while the action runs, so the answers must be queued before it
        // is triggered.
        for (QChar answer : answers)
            m_harness.mp_prompts->m_answers << (answer == 'y' ? QMessageBox::Yes : QMessageBox::No);
        // The harness keeps its records across tests, so only those added after this point belong
        // to the row.
        const int before = m_harness.mp_prompts->m_records.size();
        QVERIFY(TriggerInRoom(room, action));
        QCOMPARE(m_harness.mp_prompts->m_records.size() - before, asked);
        const QByteArray name = Wire().Str(room);
        if (room == "xo") {
            // The expected texts are cut to the number of questions asked, so a no to the first
            // question expects the first text alone.
            QCOMPARE(PromptTexts(*m_harness.mp_prompts).mid(before),
                     (QStringList{"Give up membership?|Are you SURE you want to give up your ownership of the xo "
                                  "private room?",
                                  "REALLY?|REALLY?"})
                         .mid(0, asked));
            // Giving up ownership sends two messages, 137 and then a check for 15, each holding
            // just the room name. Without full consent neither may go out.
            QCOMPARE(Sent(137), sent ? QList<QByteArray>{name} : QList<QByteArray>{});
            QCOMPARE(Sent(15), sent ? QList<QByteArray>{name} : QList<QByteArray>{});
        } else {
            QCOMPARE(PromptTexts(*m_harness.mp_prompts).mid(before),
                     QStringList{"Give up membership?|Are you sure you want to give up your membership to the mem "
                                 "private room?"});
            // Membership takes one question and uses code 136 instead.
            QCOMPARE(Sent(136), sent ? QList<QByteArray>{name} : QList<QByteArray>{});
        }
    }

    // The owner of a room is not offered to give up membership.
    void anOwnedRoomOffersNoMembershipToGiveUp()
    {
        // The room list names xo as a membership as well as owned, so ownership has to win when
        // the actions are chosen.
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("xo")));
        Tabs()->setCurrentWidget(Window("xo"));
        QVERIFY(FocusOn(Window("xo")->findChild<QLineEdit*>("chatEdit")));
        QStringList shown;
        // Hidden actions may still sit in the bar, so only the visible ones are gathered.
        for (QAction* action : actionBar->actions()) {
            if (action->isVisible())
                shown << action->text();
        }
        QVERIFY(shown.contains("Give Up Room"));
        QVERIFY(!shown.contains("Give Up Membership"));
    }

    // The room's chat log and wall each open once, in a tab named after the
    // room as it is; asked again, the open view comes to the front; once its
    // tab is closed, the next request makes a new one.
    void theRoomViewsOpenOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("viewClass");
        QTest::newRow("chat log") << "Chat Log" << "ChatLogForm";
        QTest::newRow("wall") << "Room Wall" << "RoomWallForm";
    }
    void theRoomViewsOpenOnce()
    {
        QFETCH(QString, command);
        QFETCH(QString, viewClass);
        // The ampersand tests how the tab is named, and the command makes the name different for
        // each data row.
        const QString room = "r&d " + command;
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined(room)));
        QVERIFY(TriggerInRoom(room, command));
        QWidget* view = Tabs()->currentWidget();
        QCOMPARE(QString(view->metaObject()->className()), viewClass);
        // The ampersand stays single here, unlike on the room's own tab, where it is doubled.
        QCOMPARE(Tabs()->tabText(Tabs()->currentIndex()), room);
        // This first brings the room's tab to the front, so finding the view in front again shows
        // that the command raised it. The count of 2 is the room and its one view.
        QVERIFY(TriggerInRoom(room, command));
        QCOMPARE(Tabs()->currentWidget(), view);
        QCOMPARE(Tabs()->count(), 2);

        QPointer<QWidget> closed = view;
        // Closes through the tab's own button, as a user would. The check below stops the test if
        // the tab has no button on that side.
        auto* close =
            qobject_cast<QAbstractButton*>(Tabs()->tabBar()->tabButton(Tabs()->indexOf(view), QTabBar::RightSide));
        QVERIFY(close);
        close->click();
        // The page must be gone as soon as the click returns, without another turn of the event
        // loop.
        QVERIFY(closed.isNull());
        QVERIFY(TriggerInRoom(room, command));
        QCOMPARE(QString(Tabs()->currentWidget()->metaObject()->className()), viewClass);
        QCOMPARE(Tabs()->count(), 2);
    }

    // The room's chat log viewer shows the log as it was, then the room's
    // lines as they are logged.
    void theRoomChatLogFollowsTheRoom()
    {
        // The file has to exist before the viewer opens. Opening for writing empties it, which
        // removes lobby lines logged by earlier tests, and closing it flushes the text to disk.
        QFile log(ChatLog::FilePath(ChatLog::Kind::Room, "lobby"));
        QVERIFY(QDir().mkpath(QFileInfo(log).path()));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("  [earlier][ann] before  \n");
        log.close();
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("lobby")));
        QVERIFY(TriggerInRoom("lobby", "Chat Log"));
        auto* viewer = qobject_cast<ChatLogForm*>(Tabs()->currentWidget());
        QVERIFY(viewer);
        auto* text = viewer->findChild<QPlainTextEdit*>("logEdit");
        // Blanks around the line and the final line break are not shown.
        QCOMPARE(text->toPlainText(), QString("[earlier][ann] before"));
        QVERIFY(mp_wire->Push(13, RoomSessionWire::Say("lobby", "bob", "after <b>")));
        const QStringList lines = text->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        // The line begins with a time that changes from run to run, so only its end is compared.
        // The tag must appear as typed.
        QVERIFY2(lines.last().endsWith("[bob] after <b>"), qPrintable(lines.last()));
    }

    // The wall: newest first on white and grey rows; texts and names
    // literal; posts sent trimmed, blanks not.
    void theRoomWall()
    {
        QVERIFY(mp_wire->Push(14, RoomSessionWire::Joined("lobby")));
        QVERIFY(TriggerInRoom("lobby", "Room Wall"));
        auto* wall = qobject_cast<RoomWallForm*>(Tabs()->currentWidget());
        QVERIFY(wall);

        // After the room and a count come pairs of author and text, oldest first, which the view
        // turns round.
        QVERIFY(mp_wire->Push(113, Wire().Str("lobby").U32(3).Str("A").Str("first").Str("<b>B</b>").Str(
                                        "a < b  &c").Str("C").Str("third")));
        auto* view = wall->findChild<QTextBrowser*>("textBrowser");
        QCOMPARE(Cells(view), QStringList({"#ffffff|third -C", "#d3d3d3|a < b  &c -<b>B</b>", "#ffffff|first -A"}));

        QVERIFY(mp_wire->Push(114, Wire().Str("lobby").Str("A").Str("again")));
        // The new post by A replaces the older "first", so there is one row per author. Colours go
        // by position: "third" was white at the top and is now grey in second place.
        QCOMPARE(Cells(view), QStringList({"#ffffff|again -A", "#d3d3d3|third -C", "#ffffff|a < b  &c -<b>B</b>"}));
        // Code 113 replaces the whole wall, so a count of 0 empties it.
        QVERIFY(mp_wire->Push(113, Wire().Str("lobby").U32(0)));
        QCOMPARE(Cells(view), QStringList());

        auto* line = wall->findChild<QLineEdit*>("lineEdit");
        line->setText("   ");
        QTest::keyClick(line, Qt::Key_Return);
        // Blank input is left in the field and sends nothing; the single 116 frame checked below
        // confirms it.
        QCOMPARE(line->text(), QString("   "));
        line->setText("  hello <wall>  ");
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(line->text(), QString());
        QCOMPARE(Sent(116), QList<QByteArray>({Wire().Str("lobby").Str("hello <wall>")}));
        // Posting does not add a row by itself, since the server has sent no notice of the post.
        QVERIFY(Cells(view).isEmpty());
    }

    // A large room's join is applied over several turns of the event loop;
    // what the server sends after it (a departure, an arrival, a line) is
    // applied only once every user of the join is in, so the window ends
    // as it would have after one long handling: with every user but the
    // one who left, their cells, the owner's and operator's fonts and the
    // count.
    void aLargeJoinIsListedInTurnsBeforeLaterMessages()
    {
        const int kJoiners = 600;
        QList<Joiner> joiners;
        // Padding to four digits makes the order by name equal the order by number. User 599 is
        // odd and so gets "de", has 600 files and a speed of 1024, shown as 1.0.
        for (int n = 0; n < kJoiners; ++n)
            joiners.append({QString("user%1").arg(n, 4, 10, QChar('0')), 1024, n + 1, n % 2 ? "de" : ""});
        // The users in the room at each turn, and when the line comes.
        const Item room = d.GetType("room")->GetItem(Value("lobby"));
        std::vector<qint64> inRoomAtTurns;
        // Stays at -1 if the line never arrives, which fails the check below.
        qint64 inRoomAtLine = -1;
        QTimer probe;
        // A timer of 0 fires on each pass of the event loop, so it samples the store between
        // slices of the join. The sampled variables are declared before the probe and so outlive
        // it.
        connect(&probe, &QTimer::timeout, [&] { inRoomAtTurns.push_back(room.GetItemCount("user")); });
        // The probe is the context object, so this connection ends with it and cannot reach the
        // locals after the test.
        connect(gp_server, &Server::RoomChat, &probe, [&](const QString& i_room) {
            if (i_room == "lobby")
                inRoomAtLine = room.GetItemCount("user");
        });
        // One step per turn makes the slices as small as they get, so that half-finished states
        // can be seen.
        SlicedQueue::SetStepsPerTurnForTests(1);
        probe.start(0);
        const bool pushed = mp_wire->Push({{14, Joined("lobby", joiners, "user0007", {"user0042"})},
                                           {17, Wire().Str("lobby").Str("user0003")},
                                           {16, UserJoined("lobby", {"late", 2048, 9, "fr"})},
                                           {13, RoomSessionWire::Say("lobby", "user0005", "hello")}});
        probe.stop();
        // Reset before the first check, because a failing QVERIFY returns at once and would leave
        // the setting on for later tests.
        SlicedQueue::SetStepsPerTurnForTests(0);
        QVERIFY(pushed);

        // 600 joined, one left and one arrived, which is 600 again when the line is handled.
        QCOMPARE(inRoomAtLine, qint64(kJoiners));
        // At least one turn must have seen between 1 and 299 users, which proves that the join was
        // really spread out.
        QVERIFY(std::any_of(inRoomAtTurns.begin(), inRoomAtTurns.end(),
                            [&](qint64 i_count) { return i_count > 0 && i_count < kJoiners / 2; }));
        QTreeWidget* users = Users("lobby");
        QCOMPARE(users->topLevelItemCount(), kJoiners);
        QVERIFY(!Find(users, "user0003", 2));
        QCOMPARE(Find(users, "late", 2)->text(5), QString("2.0"));
        QTreeWidgetItem* last = Find(users, "user0599", 2);
        QCOMPARE(QStringList({last->text(4), last->text(5)}), QStringList({"600", "1.0"}));
        QCOMPARE(ImageOf(last->icon(1)), ImageOf(QIcon(":/resources/flags/de.png")));
        QCOMPARE(FontFlags(Find(users, "user0007", 2)->font(2)), QString("-ub"));
        QCOMPARE(FontFlags(Find(users, "user0042", 2)->font(2)), QString("--b"));
        QStringList names = Names("lobby");
        // The late arrival is sorted in by name and not put at the end.
        QCOMPARE(names.first(), QString("late"));
        QCOMPARE(names.last(), QString("user0599"));
        QCOMPARE(RoomCount("lobby"), QString::number(kJoiners));
        QVERIFY(Window("lobby")->findChild<QTextBrowser*>("chatView")->toPlainText().contains("hello"));
    }

    // A room or user name holding a right-to-left override shows it as a
    // mark in the room's tab and the room's user list.
    void spoofedNamesShowTheirControlsAsMarks()
    {
        // This character makes the text after it run from right to left, so "gpj.exe" would be
        // read as "exe.jpg".
        const QString rlo(QChar(0x202e));
        const QString room = "moor" + rlo + "lobby";
        const QString user = "eve" + rlo + "gpj.exe";
        QVERIFY(mp_wire->Push(14, Joined(room, {{user, 1, 1, "us"}}, "", {})));
        QVERIFY(Window(room));
        // The row is found by the raw name, so the item keeps the control character and the mark
        // appears only in what is shown.
        QTreeWidgetItem* member = Find(Users(room), user, 2);
        QVERIFY(member);
        QCOMPARE(ShownText(member, 2), QString("eve[U+202E]gpj.exe"));
        QCOMPARE(Tabs()->tabText(Tabs()->indexOf(Window(room))), QString("moor[U+202E]lobby"));
    }
};

QTEST_MAIN(TestRoomUsers)
#include "tst_roomusers.moc"

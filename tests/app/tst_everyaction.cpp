// Every tool-bar button and every context-menu entry of every view, chosen
// through the real main window as a user would, in the states a user
// reaches: logged out with nothing to show, then logged in and out with a
// room, private chat, listed user, downloads, uploads, search results, a
// browsed share and an upload view to act on, each list without a selection
// and with one. The client must live through all of it and stay usable.
#include "../views/RoomSessionWire.h"
#include "../views/SearchViewsTest.h"
#include "../views/ShareViewDriver.h"
#include "../views/TransferEntries.h"

#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingDesktopServices.h"
#include "support/RecordingSoundPlayer.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabFocus.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"

#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <climits>
#include <functional>

namespace {

// A room join answer (14) with one other user in the room.
QByteArray JoinedWith(const QString& i_room, const QString& i_user)
{
    Wire fields;
    fields.Str(i_room).U32(1).Str(i_user).U32(1).I32(1).U32(1);
    fields.I32(100).I64(0).I32(5).I32(0);
    fields.U32(1).I32(0).U32(1).Str("us").Str("").U32(0);
    return fields;
}

// Real modal dialogs and stray pop-up menus are closed as soon as they show:
// every question of the program goes through the prompts seam, so one that
// does not would block the run; it is recorded instead.
class ModalCloser : public QObject {
public:
    ModalCloser()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalCloser::CloseWhatBlocks);
        m_timer.start();
    }

    void CloseWhatBlocks()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            m_closed << modal->metaObject()->className() + QString(" ") + modal->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && !m_menuOwned) {
            m_closed << popup->metaObject()->className() + QString(" pop-up");
            popup->close();
        }
    }

    QStringList m_closed;
    // While the sweep works a context menu of its own.
    bool m_menuOwned = false;

private:
    QTimer m_timer;
};

// One entry of a context menu: its position in each menu level.
using EntryPath = QList<int>;

void CollectEntries(QMenu* ip_menu, const EntryPath& i_prefix, QList<EntryPath>& o_paths)
{
    const QList<QAction*> actions = ip_menu->actions();
    for (int n = 0; n < actions.size(); ++n) {
        QAction* action = actions[n];
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
            continue;
        if (action->menu())
            CollectEntries(action->menu(), i_prefix + EntryPath{n}, o_paths);
        else
            o_paths << (i_prefix + EntryPath{n});
    }
}

// The entry at the path, or null when the menu has changed since.
QAction* EntryAt(QMenu* ip_menu, const EntryPath& i_path)
{
    QAction* action = nullptr;
    for (int index : i_path) {
        if (!ip_menu || index >= ip_menu->actions().size())
            return nullptr;
        action = ip_menu->actions().at(index);
        ip_menu = action->menu();
    }
    return action && action->isEnabled() && !action->menu() ? action : nullptr;
}

QTreeWidgetItem* DeepestFirstRow(QTreeWidget* ip_tree)
{
    QTreeWidgetItem* row = ip_tree->topLevelItem(0);
    while (row && row->childCount() > 0)
        row = row->child(0);
    return row;
}

// The points of a list's viewport a user right-clicks: the first row, its
// first child, the deepest first row and the empty space below the rows.
QList<QPoint> MenuPoints(QAbstractScrollArea* ip_view)
{
    QList<QPoint> points;
    const QRect area = ip_view->viewport()->rect();
    if (auto* tree = qobject_cast<QTreeWidget*>(ip_view)) {
        QTreeWidgetItem* first = tree->topLevelItem(0);
        if (first) {
            tree->expandAll();
            points << tree->visualItemRect(first).center();
            if (first->childCount() > 0)
                points << tree->visualItemRect(first->child(0)).center();
            if (DeepestFirstRow(tree) != first)
                points << tree->visualItemRect(DeepestFirstRow(tree)).center();
        }
    } else if (auto* list = qobject_cast<QListWidget*>(ip_view)) {
        if (list->count() > 0)
            points << list->visualItemRect(list->item(0)).center();
    } else {
        points << area.center();
    }
    points << QPoint(area.left() + 3, area.bottom() - 3);
    return points;
}

} // namespace

class TestEveryAction : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    RecordingDesktopServices m_desktop;
    RecordingSoundPlayer m_sounds;
    std::unique_ptr<RoomSessionWire> mp_wire;
    std::unique_ptr<ShareListWire::Peer> mp_sharer;
    SearchReplies m_replies;
    std::unique_ptr<ModalCloser> mp_closer;
    // Whether the state swept is logged in, and has things to act on.
    bool m_loggedIn = false;
    bool m_stocked = false;
    QString m_uploadFolder;
    int m_uploadUsers = 0;
    int m_chosen = 0;

    MainWindow& Window() { return m_harness.Window(); }

    bool FocusOn(QWidget* ip_widget)
    {
        FocusWidgetAndParents(ip_widget);
        Window().activateWindow();
        if (!QTest::qWaitForWindowActive(&Window()))
            return false;
        ip_widget->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        return true;
    }

    // Back to the state being swept after an action changed it: the login
    // as it was, and the room, the chat and the transfers there again.
    void Restore()
    {
        if (!m_loggedIn && gp_server->IsConnected()) {
            gp_server->Disconnect();
            QTRY_VERIFY_WITH_TIMEOUT(!gp_server->IsConnected(), 30000);
        }
        if (m_loggedIn && !gp_server->IsConnected()) {
            QVERIFY(m_harness.LogIn());
            QVERIFY(mp_wire->Push(64, RoomSessionWire::RoomList({{"lobby", 2}}, {}, {}, {})));
        }
        if (!m_stocked)
            return;
        if (m_loggedIn && !d.GetType("room")->GetItem(Value("lobby")).IsConnected("in_room"))
            QVERIFY(mp_wire->Push(14, JoinedWith("lobby", "bob")));
        chatsForm->GetChatForm("bob");
        if (d.GetType("download_entry")->GetItems().empty())
            NewDownload("bob", "Music\\Rock", "song.mp3", 1000, "queued");
        if (!d.GetType("upload_entry")->GetItems().empty())
            return;
        // Unshared from its menu, the folder is shared again.
        if (d.GetType("shared_folder")->HasItem(Value(m_uploadFolder)).IsNull())
            m_uploadFolder = ShareFiles("Up", {"up.txt"}, 10);
        QVERIFY(QueueUpload());
    }

    bool QueueUpload()
    {
        // A user whom an earlier entry unshared or ignored is refused: each
        // upload goes to a user of its own.
        transferQueueManager->AddUpload(QString("carol%1").arg(++m_uploadUsers), m_uploadFolder + "/up.txt");
        return !d.GetType("upload_entry")->GetItems().empty();
    }

    // Clicks the tool-bar button of every action the bar shows while the
    // widget has the focus, one after the other, the focus given back before each.
    void ClickEveryShownAction(const QPointer<QWidget>& ip_focus, const std::function<void()>& i_select)
    {
        for (int n = 0;; ++n) {
            Restore();
            if (QTest::currentTestFailed() || !ip_focus || !FocusOn(ip_focus))
                return;
            if (i_select)
                i_select();
            QList<QAction*> shown;
            for (QAction* action : actionBar->actions())
                if (action->isVisible() && !action->isSeparator() && !action->text().isEmpty() &&
                    actionBar->widgetForAction(action))
                    shown << action;
            if (n >= shown.size())
                return;
            QTest::mouseClick(actionBar->widgetForAction(shown[n]), Qt::LeftButton);
            ++m_chosen;
            QCoreApplication::processEvents();
        }
    }

    // Every widget registered with the tool bar, and every list inside it,
    // with the focus; a list without a selection, then with its first row,
    // then with its deepest first row selected.
    void SweepToolBar()
    {
        QList<QPointer<QWidget>> registered;
        for (const Item& widget : d.GetType("toolbar_action_widget")->GetItems())
            registered << widget.AsPtr<QWidget>();
        for (const QPointer<QWidget>& widget : registered) {
            if (!widget)
                continue;
            QList<QPointer<QWidget>> targets{widget.data()};
            for (QTreeWidget* tree : widget->findChildren<QTreeWidget*>())
                targets << tree;
            for (const QPointer<QWidget>& target : targets) {
                auto* tree = qobject_cast<QTreeWidget*>(target.data());
                if (!tree) {
                    ClickEveryShownAction(target, {});
                    continue;
                }
                const QPointer<QTreeWidget> list(tree);
                ClickEveryShownAction(target, [list] {
                    if (list)
                        list->clearSelection();
                });
                ClickEveryShownAction(target, [list] {
                    if (list)
                        list->setCurrentItem(list->topLevelItem(0));
                });
                ClickEveryShownAction(target, [list] {
                    if (list)
                        list->setCurrentItem(DeepestFirstRow(list));
                });
            }
        }
    }

    // The buttons at the ends of the context bar and those of the other tool
    // bars (the events).
    void SweepOtherButtons()
    {
        Restore();
        for (QPushButton* button : actionBar->findChildren<QPushButton*>()) {
            QTest::mouseClick(button, Qt::LeftButton);
            ++m_chosen;
            Restore();
        }
        for (QToolBar* bar : Window().findChildren<QToolBar*>()) {
            if (bar == actionBar)
                continue;
            for (QAction* action : bar->actions()) {
                if (!action->isVisible() || !bar->widgetForAction(action))
                    continue;
                QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
                ++m_chosen;
                Restore();
            }
        }
    }

    // Right-clicks the view at the point and hands its menu to i_use, which
    // closes it. False when no menu showed.
    bool OpenMenu(QAbstractScrollArea* ip_view, QPoint i_point, const std::function<void(QMenu*)>& i_use)
    {
        bool shown = false;
        mp_closer->m_menuOwned = true;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            i_use(menu);
            menu->close();
        });
        QTest::mouseClick(ip_view->viewport(), Qt::RightButton, {}, i_point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, i_point, ip_view->viewport()->mapToGlobal(i_point));
        QApplication::sendEvent(ip_view->viewport(), &event);
        QCoreApplication::processEvents();
        mp_closer->m_menuOwned = false;
        return shown;
    }

    // Chooses every entry of the view's menu at each point a user right-clicks.
    void ChooseEveryEntry(const QPointer<QAbstractScrollArea>& i_view)
    {
        Restore();
        if (!i_view || !FocusOn(i_view))
            return;
        const int points = MenuPoints(i_view).size();
        for (int p = 0; p < points; ++p) {
            QList<EntryPath> paths;
            Restore();
            if (!i_view || !FocusOn(i_view) || p >= MenuPoints(i_view).size())
                return;
            OpenMenu(i_view, MenuPoints(i_view)[p], [&](QMenu* ip_menu) { CollectEntries(ip_menu, {}, paths); });
            for (const EntryPath& path : paths) {
                Restore();
                if (QTest::currentTestFailed() || !i_view || !FocusOn(i_view) || p >= MenuPoints(i_view).size())
                    return;
                OpenMenu(i_view, MenuPoints(i_view)[p], [&](QMenu* ip_menu) {
                    if (QAction* entry = EntryAt(ip_menu, path)) {
                        ++m_chosen;
                        entry->trigger();
                    }
                });
            }
        }
    }

    // Every view of the program's windows that has a context menu of its own.
    void SweepContextMenus()
    {
        QList<QPointer<QAbstractScrollArea>> views;
        if (QTest::currentTestFailed())
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &Window() && !top->isVisible())
                continue;
            for (QAbstractScrollArea* view : top->findChildren<QAbstractScrollArea*>())
                if (view->contextMenuPolicy() == Qt::CustomContextMenu)
                    views << view;
        }
        for (const QPointer<QAbstractScrollArea>& view : views)
            if (!QTest::currentTestFailed())
                ChooseEveryEntry(view);
    }

    void Sweep()
    {
        m_chosen = 0;
        SweepContextMenus();
        SweepToolBar();
        SweepOtherButtons();
        Restore();
        // Nothing stays open that a user could not get past.
        QCOMPARE(mp_closer->m_closed, QStringList());
        QVERIFY(m_chosen > 0);
    }

    // The client still works: the server hears it, a room line shows, and
    // the session saves.
    void CheckSane()
    {
        Restore();
        if (m_loggedIn) {
            QVERIFY(mp_wire->Sync());
            QVERIFY(mp_wire->Push(13, RoomSessionWire::Say("lobby", "bob", "still here")));
        }
        QDir home(m_harness.m_home.path());
        for (const QString& snapshot : home.entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden))
            QVERIFY(home.remove(snapshot));
        Window().SaveData();
        QCOMPARE(home.entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(Window().isVisible());
        QVERIFY(searchtest::FocusOn(Window().Form().roomsForm->findChild<QTreeWidget*>("roomList")));
        QVERIFY(searchtest::ShownActions(Window().Form().roomsForm->findChild<QTreeWidget*>("roomList"))
                    .contains("Create Room"));
    }

    // What a logged-in user has to act on: the room, the chat, a listed
    // user, transfers, results of a search and a browsed share, and an
    // upload view.
    void Stock()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!sharedFoldersManager->IsMergePending(), 60000);
        m_stocked = true;
        Restore();
        d.GetType("user")->GetItem(Value("bob")).NewItem("in_user_list");
        SearchResultsForm* results = searchtest::Open("song");
        QVERIFY(results);
        ReplyFile file = searchtest::File("music\\rock", "song.mp3", 1000);
        QVERIFY(m_replies.Deliver(results->Token(), searchtest::From("dan", true, 1000, 0, {file})).IsNotNull());
        mp_sharer = std::make_unique<ShareListWire::Peer>(m_harness.m_fake, "eve");
        QVERIFY(ShareViewDriver::Show(*mp_sharer, {{"C:\\Music", {{"a.mp3", 10, {}}}},
                                                   {"C:\\Music\\Rock", {{"b.mp3", 20, {}}}}}));
        QVERIFY(sharesForm->OpenUploadBrowse("fay"));
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        mp_closer = std::make_unique<ModalCloser>();
        mp_wire = std::make_unique<RoomSessionWire>(m_harness.m_fake);
        Settings::Set("show_event_buttons", "yes");
    }

    void cleanupTestCase()
    {
        mp_sharer.reset();
        mp_wire.reset();
        mp_closer.reset();
    }

    void loggedOutWithNothingToShow()
    {
        m_loggedIn = false;
        Sweep();
    }

    void loggedInWithSomethingEverywhere()
    {
        m_loggedIn = true;
        Stock();
        Sweep();
        CheckSane();
    }

    void loggedOutAgain()
    {
        m_loggedIn = false;
        Sweep();
        CheckSane();
        m_loggedIn = true;
        CheckSane();
    }
};

QTEST_MAIN(TestEveryAction)
#include "tst_everyaction.moc"

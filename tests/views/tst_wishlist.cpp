#include "SearchViewsTest.h"
#include "app/MainWindow.h"
#include "server/Server.h"
#include "server/WishListSearcher.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "support/Wire.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/TabFocus.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

using namespace searchtest;

namespace {

constexpr quint32 kFileSearch = 26;
constexpr quint32 kWishListSearch = 103;
constexpr quint32 kWishListWait = 104;

QTreeWidget* List()
{
    return searchForm->findChild<QTreeWidget*>("wishList");
}

QTreeWidgetItem* WishRow(const QString& i_text)
{
    return List()->findItems(i_text, Qt::MatchExactly, 1).value(0);
}

QCheckBox* BoxOf(QTreeWidgetItem* ip_row)
{
    return qobject_cast<QCheckBox*>(List()->itemWidget(ip_row, 0));
}

Item Wish(const QString& i_text)
{
    return d.GetType("wish_list_item")->HasItem(Value(i_text));
}

bool IsEnabled(const QString& i_text)
{
    return Wish(i_text).IsConnected("wish_list_item_enabled");
}

// The least width of a results view's filter field.
const int kFilterFieldWidth = 200;

void ShowWishPage()
{
    auto* pages = searchForm->findChild<QTabWidget*>("tabWidget");
    pages->setCurrentWidget(searchForm->findChild<QWidget*>("wishListSearchesTab"));
}

void ShowManualPage()
{
    auto* pages = searchForm->findChild<QTabWidget*>("tabWidget");
    pages->setCurrentWidget(searchForm->findChild<QWidget*>("manualSearchesTab"));
}

// Edits the row's text in place as a user does: the edit key, the new
// text, Return.
bool EditRow(QTreeWidgetItem* ip_row, const QString& i_text)
{
    ShowWishPage();
    if (!FocusOn(List()))
        return false;
    List()->setCurrentItem(ip_row, 1);
    QTest::keyClick(List(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, i_text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn; only its own call is run here,
    // so that what the edit queued stays pending.
    QCoreApplication::sendPostedEvents(List()->itemDelegate(), QEvent::MetaCall);
    return true;
}

SearchResultsForm* WishView(const QString& i_text)
{
    QTabWidget* tabs = Tabs("wishListTabControl");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == i_text)
            return qobject_cast<SearchResultsForm*>(tabs->widget(i));
    return nullptr;
}

} // namespace

// The wish list: rows added from a results view, edited in place, switched
// by their boxes and the tool bar, their menu, the wishes' results tabs and
// the timed searches.
class TestWishList : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    SearchReplies m_replies;

    // A wish added from a new results view of the text, as the user does.
    QTreeWidgetItem* AddWish(const QString& i_text)
    {
        ShowManualPage();
        SearchResultsForm* view = Open(i_text);
        if (!view || !Trigger(view->searchResults(), "Add to Wishlist"))
            return nullptr;
        return WishRow(i_text);
    }

    QStringList WishSearchesSent(int i_from)
    {
        QStringList texts;
        const QList<FakeServer::Frame> frames = m_harness.m_fake.FramesWithCode(kWishListSearch);
        for (int i = i_from; i < frames.size(); ++i) {
            WireReader fields(frames[i].m_fields);
            fields.U32();
            texts << fields.Str();
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        Settings::Set("show_event_buttons", "yes");
        FocusWidgetAndParents(searchForm);
    }

    void cleanup()
    {
        ShowManualPage();
        RunPendingSort();
    }

    // Only once the server gave the pace; then the enabled wishes in turn,
    // in case-sensitive order of their texts.
    void timedSearchesFollowTheServersPace()
    {
        for (const char* text : {"b wish", "B wish", "a wish", "off wish"})
            QVERIFY(AddWish(text));
        QTest::mouseClick(BoxOf(WishRow("off wish")), Qt::LeftButton);
        QVERIFY(!IsEnabled("off wish"));
        QVERIFY(!wishListSearcher->SearchTimer().isActive());
        m_harness.m_fake.Send(m_harness.m_fake.SessionCount() - 1, kWishListWait, Wire().U32(60));
        QTRY_VERIFY(wishListSearcher->SearchTimer().isActive());
        QCOMPARE(wishListSearcher->SearchTimer().interval(), 60000);
        for (int i = 0; i < 4; ++i)
            FireTimer(&wishListSearcher->SearchTimer());
        QVERIFY(m_harness.m_fake.WaitForFrames(kWishListSearch, 4));
        QCOMPARE(WishSearchesSent(0), QStringList({"B wish", "a wish", "b wish", "B wish"}));
    }

    // Added once from an ordinary view, enabled, with its row and box.
    void addingFromAView()
    {
        QTreeWidgetItem* row = AddWish("alpha");
        QVERIFY(row);
        QVERIFY(IsEnabled("alpha"));
        QCOMPARE(row->text(0), QString("Y"));
        QVERIFY(BoxOf(row)->isChecked());
        SearchResultsForm* view = qobject_cast<SearchResultsForm*>(Tabs("searchTabControl")->currentWidget());
        QVERIFY(Trigger(view->searchResults(), "Add to Wishlist"));
        QCOMPARE(List()->findItems("alpha", Qt::MatchExactly, 1).size(), 1);
        // The box switches the wish, the tool bar every box.
        QTest::mouseClick(BoxOf(row), Qt::LeftButton);
        QVERIFY(!IsEnabled("alpha"));
        QCOMPARE(row->text(0), QString());
        QVERIFY(Trigger(List(), "Enable All Wish List Searches"));
        QVERIFY(IsEnabled("alpha") && BoxOf(row)->isChecked());
        QSignalSpy changes(BoxOf(row), &QCheckBox::stateChanged);
        QVERIFY(Trigger(List(), "Enable All Wish List Searches"));
        QCOMPARE(changes.size(), 0);
        QVERIFY(Trigger(List(), "Disable All Wish List Searches"));
        QVERIFY(!IsEnabled("alpha") && !IsEnabled("a wish"));
        QVERIFY(Trigger(List(), "Enable All Wish List Searches"));
    }

    // Renaming makes a new wish from the row (enabled as its box), without
    // the old wish's flags, record and filter.
    void renaming()
    {
        QVERIFY(AddWish("old name"));
        const Item old = Wish("old name");
        old.Connect(d.GetType("discard_repeated_results")->GetGlobalNullItem());
        old.NewItem("received_results_from_users");
        old.Connect(d.GetType("wish_list_item_filter_text")->GetItem(Value("flac")));
        QVERIFY(EditRow(WishRow("old name"), "new name"));
        QVERIFY(Wish("old name").IsNull());
        const Item renamed = Wish("new name");
        QVERIFY(renamed.IsConnected("wish_list_item_enabled"));
        QVERIFY(!renamed.IsConnected("discard_repeated_results"));
        QVERIFY(renamed.HasItem("received_results_from_users").IsNull());
        QVERIFY(renamed.HasItem("wish_list_item_filter_text").IsNull());
        QCoreApplication::processEvents();
        QVERIFY(WishRow("new name"));
    }

    // Cleared: the wish goes at once, its row on the next turn; made equal
    // to another row: the two merge.
    void clearingAndMerging()
    {
        QTreeWidgetItem* gone = AddWish("to clear");
        QVERIFY(EditRow(gone, ""));
        QVERIFY(Wish("to clear").IsNull());
        QCOMPARE(List()->indexOfTopLevelItem(gone) >= 0, true);
        QCoreApplication::processEvents();
        QCOMPARE(List()->findItems("", Qt::MatchExactly, 1).size(), 0);

        QVERIFY(AddWish("merge a"));
        QVERIFY(AddWish("merge b"));
        const int rows = List()->topLevelItemCount();
        QVERIFY(EditRow(WishRow("merge b"), "merge a"));
        QVERIFY(Wish("merge b").IsNull() && Wish("merge a").IsNotNull());
        QCoreApplication::processEvents();
        QCOMPARE(List()->topLevelItemCount(), rows - 1);
        QCOMPARE(List()->findItems("merge a", Qt::MatchExactly, 1).size(), 1);
    }

    // A text typed with blanks keeps its wish, flags included, when another
    // row is edited; texts differing in case are different wishes.
    void blanksAndCase()
    {
        QVERIFY(AddWish("spaced"));
        QVERIFY(EditRow(WishRow("spaced"), "  spaced  "));
        QCoreApplication::processEvents();
        QVERIFY(Wish("spaced").IsNotNull());
        Wish("spaced").Connect(d.GetType("discard_repeated_results")->GetGlobalNullItem());
        QVERIFY(AddWish("Upper"));
        QVERIFY(EditRow(WishRow("Upper"), "upper"));
        QCoreApplication::processEvents();
        QVERIFY(Wish("spaced").IsConnected("discard_repeated_results"));
        QVERIFY(AddWish("Upper"));
        QVERIFY(Wish("Upper").IsNotNull() && Wish("upper").IsNotNull());
        QVERIFY(WishRow("Upper") && WishRow("upper"));
    }

    // Two clearing edits before the event loop turns queue the same row
    // twice; it is deleted once.
    void quickRepeatedEdits()
    {
        QTreeWidgetItem* first = AddWish("quick one");
        QVERIFY(AddWish("quick two"));
        const int rows = List()->topLevelItemCount();
        QVERIFY(EditRow(first, ""));
        QVERIFY(EditRow(WishRow("quick two"), "quick three"));
        QCoreApplication::processEvents();
        QCOMPARE(List()->topLevelItemCount(), rows - 1);
        QCOMPARE(d.GetType("wish_list_node")->ItemCount(), size_t(rows - 1));
        QVERIFY(EditRow(WishRow("quick three"), "quick three"));
        QCoreApplication::processEvents();
        QVERIFY(Wish("quick three").IsNotNull());
    }

    // The row menu: a manual search of the text, the repeated-results switch
    // and the removal.
    void rowMenu()
    {
        QTreeWidgetItem* row = AddWish("menu wish");
        ShowWishPage();
        QVERIFY(FocusOn(List()));
        List()->setCurrentItem(row, 1);
        const QPoint point = PointOf(List(), row);
        QCOMPARE(RunContextMenu(List(), point),
                 QStringList({"Manual Search", "Discard Repeated Results", "Remove Wish List Search"}));
        RunContextMenu(List(), point, [](QMenu* ip_menu) { Choose(ip_menu, "Discard Repeated Results"); });
        const Item wish = Wish("menu wish");
        QVERIFY(wish.IsConnected("discard_repeated_results"));
        QVERIFY(wish.HasItem("received_results_from_users").IsNotNull());
        QVERIFY(wish.HasItem("received_results_from_users").GetItems("user").empty());
        QCOMPARE(RunContextMenu(List(), point).value(1), QString("Show Repeated Results"));
        RunContextMenu(List(), point, [](QMenu* ip_menu) { Choose(ip_menu, "Show Repeated Results"); });
        QVERIFY(!wish.IsConnected("discard_repeated_results"));
        QVERIFY(wish.HasItem("received_results_from_users").IsNull());

        const int searches = m_harness.m_fake.FramesWithCode(kFileSearch).size();
        const int history = searchForm->findChild<QComboBox*>("searchEdit")->count();
        RunContextMenu(List(), point, [](QMenu* ip_menu) { Choose(ip_menu, "Manual Search"); });
        QVERIFY(m_harness.m_fake.WaitForFrames(kFileSearch, searches + 1));
        QTabWidget* manual = Tabs("searchTabControl");
        QCOMPARE(manual->tabText(manual->currentIndex()), QString("menu wish"));
        QCOMPARE(searchForm->findChild<QComboBox*>("searchEdit")->count(), history);

        RunContextMenu(List(), point, [](QMenu* ip_menu) { Choose(ip_menu, "Remove Wish List Search"); });
        QVERIFY(Wish("menu wish").IsNull());
        QVERIFY(!WishRow("menu wish"));
        QCOMPARE(RunContextMenu(List(), QPoint(5, List()->viewport()->height() - 2)), QStringList());
    }

    // A wish's tab opens in the background with the wish's filter; removing
    // the wish leaves it open and fed; closing it forgets the searches; the
    // next reply of an enabled wish opens it again with the last filter.
    void wishTabs()
    {
        QVERIFY(AddWish("rare"));
        Wish("rare").Connect(d.GetType("wish_list_item_filter_text")->GetItem(Value("mp3")));
        const unsigned int first = gp_server->FileSearch("rare", "rare");
        QWidget* current = Tabs("searchTabControl")->currentWidget();
        m_replies.Deliver(first, From("ann", true, 0, 0, {File("x", "rare.mp3"), File("x", "rare.ogg")}));
        SearchResultsForm* view = WishView("rare");
        QVERIFY(view);
        QCOMPARE(Tabs("searchTabControl")->currentWidget(), current);
        QCOMPARE(view->filterEdit()->text(), QString("mp3"));
        QCOMPARE(Shown(view), 1);
        int events = 0;
        for (QAction* action : eventToolBar->actions())
            events += action->text() == "rare" ? 1 : 0;
        QCOMPARE(events, 1);

        // Shown, even in a window made as narrow as it goes, the filter
        // field keeps room for a filter beside the wish page's check box.
        ShowWishPage();
        Tabs("wishListTabControl")->setCurrentWidget(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QSize size = m_harness.Window().size();
        m_harness.Window().resize(1, size.height());
        QCoreApplication::processEvents();
        QVERIFY(view->filterEdit()->width() >= kFilterFieldWidth);
        m_harness.Window().resize(size);

        QTest::keyClick(view->filterEdit(), Qt::Key_Backspace);
        QCOMPARE(Wish("rare").HasItem("wish_list_item_filter_text").AsString(), QString("mp"));
        QTabWidget* wishTabs = Tabs("wishListTabControl");
        emit wishTabs->tabCloseRequested(wishTabs->indexOf(view));
        QVERIFY(!WishView("rare"));
        QVERIFY(d.GetType("search_request")->HasItem(Value(first)).IsNull());
        QVERIFY(m_replies.Deliver(first, From("bob", true, 0, 0, {File("y", "rare.mp3")})).IsNull());
        QVERIFY(IsEnabled("rare"));

        const unsigned int second = gp_server->FileSearch("rare", "rare");
        m_replies.Deliver(second, From("bob", true, 0, 0, {File("y", "rare.mp3")}));
        SearchResultsForm* again = WishView("rare");
        QVERIFY(again);
        QCOMPARE(again->filterEdit()->text(), QString("mp"));

        // Removed from its own tab: the tab stays and is still fed.
        ShowWishPage();
        wishTabs->setCurrentWidget(again);
        QVERIFY(ShownActions(again->searchResults()).contains("Remove from Wish List"));
        QVERIFY(!ShownActions(again->searchResults()).contains("Stop Search"));
        QVERIFY(Trigger(again->searchResults(), "Remove from Wish List"));
        QVERIFY(Wish("rare").IsNull() && !WishRow("rare"));
        QCOMPARE(WishView("rare"), again);
        m_replies.Deliver(second, From("cy", true, 0, 0, {File("z", "rare.mp3")}));
        QVERIFY(UserRow(again->searchResults(), "cy"));
    }

private:
    static int Shown(SearchResultsForm* ip_view)
    {
        int shown = 0;
        QTreeWidgetItemIterator it(ip_view->searchResults(), QTreeWidgetItemIterator::NotHidden | QTreeWidgetItemIterator::NoChildren);
        for (; *it; ++it)
            ++shown;
        return shown;
    }
};

QTEST_MAIN(TestWishList)
#include "tst_wishlist.moc"

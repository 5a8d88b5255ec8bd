/*
 * Feeds made-up replies to the search results views of a running main window and checks what the
 * trees show and what the store holds. Most tests open a view, deliver replies under its token so
 * that they reach that view, fire the delayed sort and read the rows back. The window, the store
 * and the reply sender serve the whole class, so one test can leave items behind for the next, and
 * counts of stored items are compared with a baseline taken inside the test. The cleanup between
 * tests restores the grouped layout and empties the queue of pending sorts, which the sort test
 * relies on.
 */
#include "server/Server.h"
#include "store/Data.h"
#include "store/DelayedInvoker.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "SearchViewsTest.h"
#include "ShownCells.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/TabFocus.h"
#include "views/search/FilterHelpDialog.h"
#include "views/search/SearchForm.h"
#include "views/search/SearchResultsForm.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace searchtest;

namespace {

// Gives the absolute number of items of a type in the shared store, including what earlier tests
// left there, so callers compare it with an earlier count.
size_t Count(const char* i_type)
{
    return d.GetType(i_type)->ItemCount();
}

} // namespace

// Results views fed with stored replies: rows, cells, the arrival filter,
// the orders, the delayed sort, closing, wishes and download marks.
class TestSearchResults : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    SearchReplies m_replies;

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        Settings::Set("show_event_buttons", "yes");
        // The grouped test delivers a private file and expects a row for it.
        Settings::Set("show_private_search_results", "yes");
        FocusWidgetAndParents(searchForm);
    }

    // Qt Test calls this after every test and every data row, also after a failed one. A flat
    // layout or a pending sort left behind would otherwise change what the next test sees:
    // aBurstSortsOnce expects exactly one pending call after its first reply.
    void cleanup()
    {
        Settings::Set("use_old_style_search_results", "no");
        RunPendingSort();
    }

    // One row per user, per folder of that user and per file, with the
    // cells as the user sees them once sorted by "Free".
    void groupedRowsAndTheirCells()
    {
        SearchResultsForm* view = Open("music");
        const unsigned int token = view->Token();
        // This size does not fit in 32 bits, so the cell "5,000,000,000" also shows that nothing
        // on the way cuts it short.
        ReplyFile big = File("music\\rock\\live", "song.mp3", 5000000000LL);
        big.m_bitrate = 320;
        big.m_vbr = 0;
        // 185 seconds are 3 * 60 + 5, shown as "3m5s".
        big.m_length = 185;
        ReplyFile locked = File("music\\rock\\live", "x.mp3", 10);
        locked.m_private = true;
        ReplyFile vbr = File("music\\share", "v.ogg", 999);
        vbr.m_bitrate = 192;
        vbr.m_vbr = 1;
        m_replies.Deliver(token, From("ann", true, 51200, 0, {big, File("music\\rock\\live", "b.mp3")}));
        m_replies.Deliver(token, From("bob", false, 1536, 3, {locked}));
        m_replies.Deliver(token, From("cy", false, 0, 12, {File("music\\rock\\live", "c.mp3", 1), vbr}));
        // A second reply of ann: same user row, first reply's cells kept.
        m_replies.Deliver(token, From("ann", false, 999999, 7, {File("music\\rock\\live", "a.mp3", 2)}));
        RunPendingSort();

        QTreeWidget* tree = view->searchResults();
        // bob comes last although his queue of 3 is shorter than cy's 12, so the expected order is
        // not simply that of the queue lengths.
        QCOMPARE(Column(tree, 0), QStringList({"ann", "cy", "bob"}));
        QCOMPARE(Column(tree, 1), QStringList({"Y", "12", "3"}));
        // Speeds are shown divided by 1024 with one decimal: 51200 gives 50.0 and 1536 gives 1.5,
        // while cy's speed of 0 leaves the cell empty. The 999999 of ann's second reply must not
        // replace her first value.
        QCOMPARE(Column(tree, 2), QStringList({"50.0", "", "1.5"}));
        QTreeWidgetItem* ann = UserRow(tree, "ann");
        QCOMPARE(ann->textAlignment(1), int(Qt::AlignHCenter));
        // The shown folder is the raw path with its parts reversed and joined by slashes, so
        // music\rock\live becomes live/rock/music. Both replies of ann name the same path and must
        // share this one row.
        QCOMPARE(ChildTexts(ann, 3), QStringList("live/rock/music"));
        QTreeWidgetItem* folder = ann->child(0);
        QCOMPARE(ChildTexts(folder, 4), QStringList({"a.mp3", "b.mp3", "song.mp3"}));
        // b.mp3 was made without a size and shows an empty cell, not a zero.
        QCOMPARE(ChildTexts(folder, 5), QStringList({"2", "", "5,000,000,000"}));
        QCOMPARE(ChildTexts(folder, 6), QStringList({"", "", "320 CBR, 3m5s"}));
        QVERIFY(ann->isExpanded() && folder->isExpanded());

        QTreeWidgetItem* cy = UserRow(tree, "cy");
        QCOMPARE(cy->childCount(), 2);
        QCOMPARE(ChildTexts(cy->child(0), 4) + ChildTexts(cy->child(1), 4), QStringList({"c.mp3", "v.ogg"}) );
        QTreeWidgetItem* share = cy->child(0)->text(3) == "share/music" ? cy->child(0) : cy->child(1);
        QCOMPARE(share->child(0)->text(6), QString("192 VBR"));

        QTreeWidgetItem* bob = UserRow(tree, "bob");
        // The private file marks its user too: the flag sits under Qt::UserRole in the "Free"
        // column, apart from the text "3" shown there.
        QVERIFY(bob->data(1, Qt::UserRole).toBool());
        QVERIFY(HasIcon(bob->child(0)->child(0), 4, ":/icons/lock_icon"));
        QVERIFY(!HasIcon(folder->child(0), 4, ":/icons/lock_icon"));
        // Same folder path, other user: a folder row of its own.
        QVERIFY(bob->child(0) != folder);
        QCOMPARE(bob->child(0)->text(3), QString("live/rock/music"));
    }

    // The speed column fits the speeds it shows; names holding a
    // right-to-left override show it as a mark in the user, folder and
    // file cells, while the rows keep the real characters.
    void speedsFitAndSpoofedNamesAreMarked()
    {
        // U+202E makes the text after it display right to left, so "x", the override and "gpj.exe"
        // would look like "xexe.jpg" and pass for a picture.
        const QString rlo(QChar(0x202e));
        SearchResultsForm* view = Open("pics");
        FocusWidgetAndParents(view);
        // 102399898 / 1024 is just over 99999.9, a seven-character cell that the speed column has
        // to be wide enough for. The other user's 194560 / 1024 is exactly 190.0.
        m_replies.Deliver(view->Token(), From("fast", true, 102399898, 0, {File("pics", "b.mp3")}));
        m_replies.Deliver(view->Token(), From("eve" + rlo + "gpj", true, 194560, 0,
                                              {File("pics" + rlo + "gpj", "x" + rlo + "gpj.exe")}));
        RunPendingSort();
        QTreeWidget* tree = view->searchResults();
        // Widths are compared further down, so the tree has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(tree));
        QTreeWidgetItem* eve = UserRow(tree, "eve" + rlo + "gpj");
        QTreeWidgetItem* fast = UserRow(tree, "fast");
        // Stops here with the list of names found if a row is missing, because the next lines use
        // both pointers.
        QVERIFY2(eve && fast, qPrintable(Column(tree, 0).join('|')));
        QCOMPARE(eve->text(2), QString("190.0"));
        QCOMPARE(fast->text(2), QString("99999.9"));
        QVERIFY2(tree->columnWidth(2) >= ContentWidth(tree, 2),
                 qPrintable(QString("%1 < %2").arg(tree->columnWidth(2)).arg(ContentWidth(tree, 2))));

        QCOMPARE(ShownText(eve, 0), QString("eve[U+202E]gpj"));
        QCOMPARE(ShownText(eve->child(0), 3), QString("pics[U+202E]gpj"));
        // The item's own text keeps the override character; only the text as drawn, read through
        // ShownText, has the mark in its place.
        QCOMPARE(eve->child(0)->child(0)->text(4), "x" + rlo + "gpj.exe");
        QCOMPARE(ShownText(eve->child(0)->child(0), 4), QString("x[U+202E]gpj.exe"));
    }

    // Under "Order by Available" a free slot beats any queue and the faster
    // of two free users comes first; "Order by Fastest" keeps ties in order.
    void ordersOfUsers()
    {
        SearchResultsForm* view = Open("order");
        const unsigned int token = view->Token();
        const QList<ReplyFile> files{File("f", "order.mp3")};
        // A queue of 0 without a free slot is not the same as a free slot: this user is by far the
        // fastest, yet has to come after "slow". The two tie users are equal in slot, speed and
        // queue, so only their order of arrival can separate them.
        m_replies.Deliver(token, From("queue0", false, 900000, 0, files));
        m_replies.Deliver(token, From("slow", true, 12800, 0, files));
        m_replies.Deliver(token, From("tie1", false, 4096, 5, files));
        m_replies.Deliver(token, From("fast", true, 30720, 0, files));
        m_replies.Deliver(token, From("tie2", false, 4096, 5, files));
        RunPendingSort();
        QTreeWidget* tree = view->searchResults();
        QCOMPARE(Column(tree, 0), QStringList({"fast", "slow", "queue0", "tie1", "tie2"}));

        // The signal is emitted directly, as if the action had been chosen for this view. No
        // pending sort is fired before the next check, so choosing an order has to sort at once.
        emit actionBar->ActionTriggered(view, "order_by_fastest");
        QCOMPARE(Column(tree, 0), QStringList({"queue0", "fast", "slow", "tie1", "tie2"}));
        emit actionBar->ActionTriggered(view, "order_by_available");
        QCOMPARE(Column(tree, 0), QStringList({"fast", "slow", "queue0", "tie1", "tie2"}));
    }

    // The filter typed before the replies hides what does not match, judged
    // on the shown folder immediately followed by the file name.
    void arrivalFilterGrouped_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("userHidden");
        QTest::addColumn<bool>("folderHidden");
        QTest::addColumn<QString>("shownFiles");
        QTest::newRow("no filter") << "" << false << false << "intro.mp3 song.mp3";
        // The tested text is live/rock/music followed directly by song.mp3, which contains
        // "musicsong" where the two meet. intro.mp3 gives "musicintro.mp3" there and is hidden.
        QTest::newRow("across the boundary") << "musicsong" << false << false << "song.mp3";
        // The raw path music\rock\live\song.mp3 would contain this text, but the grouped view
        // shows live/rock/music, so neither file matches.
        QTest::newRow("raw path is not tested") << "live\\song" << true << true << "";
        QTest::newRow("nothing matches") << "polka" << true << true << "";
        // Only song.mp3 matches, one short of the two required, so the folder and the user are
        // hidden. The file row itself is not marked hidden and still appears in the list, since
        // the test reads each row's own flag and not its parent's.
        QTest::newRow("one file, two needed") << "mfif:2 song" << true << true << "song.mp3";
        QTest::newRow("two files, two needed") << "mfif:2" << false << false << "intro.mp3 song.mp3";
        // song.mp3 is delivered with a size of 1000000 and stays, while intro.mp3, made without a
        // size, is filtered out.
        QTest::newRow("attribute on the result") << "mfs:1" << false << false << "song.mp3";
    }

    void arrivalFilterGrouped()
    {
        QFETCH(QString, filter);
        // The filter is in place before the reply is delivered, so this covers filtering on
        // arrival and not the refiltering of rows already there.
        SearchResultsForm* view = Open("music", filter);
        m_replies.Deliver(view->Token(),
                     From("ann", true, 0, 0, {File("music\\rock\\live", "song.mp3", 1000000), File("music\\rock\\live", "intro.mp3")}));
        QTreeWidgetItem* user = view->searchResults()->topLevelItem(0);
        QTreeWidgetItem* folder = user->child(0);
        QTEST(user->isHidden(), "userHidden");
        QTEST(folder->isHidden(), "folderHidden");
        // Which files show, not their order: the view's sort may or may not
        // have run yet, depending on how long the delivery took.
        QStringList shown;
        for (int i = 0; i < folder->childCount(); ++i)
            if (!folder->child(i)->isHidden())
                shown << folder->child(i)->text(4);
        shown.sort();
        QTEST(shown.join(' '), "shownFiles");
    }

    // The flat layout: all cells on one row, the raw path tested on arrival,
    // header clicks sort "Size" largest first, then smallest first.
    void flatLayout()
    {
        // Has to be set before the view is opened for it to come up flat; cleanup() sets it back.
        Settings::Set("use_old_style_search_results", "yes");
        // The same filter hides everything in the grouped layout. Here it matches both song.mp3
        // rows through music\rock\live\song.mp3, while "other" is hidden but still counts among
        // the three top-level rows.
        SearchResultsForm* view = Open("music", "live\\song");
        QVERIFY(view->IsFlatLayout());
        const unsigned int token = view->Token();
        m_replies.Deliver(token, From("ann", true, 2048, 0, {File("music\\rock\\live", "song.mp3", 50), File("music\\x", "other", 70)}));
        m_replies.Deliver(token, From("bob", true, 2048, 0, {File("music\\rock\\live", "song.mp3", 60)}));
        QTreeWidget* tree = view->searchResults();
        QCOMPARE(tree->topLevelItemCount(), 3);
        QStringList shown;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree->topLevelItem(i);
            if (!row->isHidden())
                shown << row->text(0) + " " + row->text(1) + " " + row->text(2) + " " + row->text(3) + " " +
                             row->text(4) + " " + row->text(5);
        }
        // Sorted here because the view's own delayed sort has not been asked to run, so the row
        // order is not fixed yet.
        shown.sort();
        QCOMPARE(shown, QStringList({"ann Y 2.0 live/rock/music song.mp3 50", "bob Y 2.0 live/rock/music song.mp3 60"}));

        // With the filter cleared, the size 70 of the row hidden until now is expected in the
        // column again.
        view->filterEdit()->clear();
        QHeaderView* header = tree->header();
        // A point five pixels inside the left edge of section 5, the "Size" column, in the
        // coordinates of the header's viewport, which is where the click is sent.
        const QPoint size(header->sectionViewportPosition(5) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size);
        QCOMPARE(Column(tree, 5), QStringList({"70", "60", "50"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size);
        QCOMPARE(Column(tree, 5), QStringList({"50", "60", "70"}));

        // Equal speeds of one user: file names in case-sensitive order.
        SearchResultsForm* names = Open("names");
        m_replies.Deliver(names->Token(), From("ann", true, 0, 0, {File("names", "apple"), File("names", "Banana")}));
        RunPendingSort();
        // Capital letters come before small ones in a case-sensitive comparison, so "Banana"
        // precedes "apple"; ignoring case would turn them round.
        QCOMPARE(Column(names->searchResults(), 4), QStringList({"Banana", "apple"}));
    }

    // A burst sorts once, one second after its first reply; a later reply
    // asks for the next sort.
    void aBurstSortsOnce()
    {
        SearchResultsForm* view = Open("burst");
        const unsigned int token = view->Token();
        const QList<ReplyFile> files{File("burst", "x")};
        m_replies.Deliver(token, From("slow", false, 0, 9, files));
        QCOMPARE(delayedInvoker->PendingCount(), 1);
        // The invoker may own several timers. Just one call is pending, so the active timer is
        // taken to be the one that will run it.
        QTimer* timer = nullptr;
        for (QTimer* candidate : delayedInvoker->findChildren<QTimer*>())
            if (candidate->isActive())
                timer = candidate;
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 1000);
        m_replies.Deliver(token, From("fast", true, 0, 0, files));
        m_replies.Deliver(token, From("mid", false, 0, 1, files));
        QCOMPARE(delayedInvoker->PendingCount(), 1);
        QVERIFY(timer->isActive());
        // The rows are still in order of arrival, which shows that the second and third replies
        // did not sort anything themselves.
        QCOMPARE(Column(view->searchResults(), 0), QStringList({"slow", "fast", "mid"}));
        // Fires the timer by hand, so the test does not have to wait out the second.
        FireTimer(timer);
        QCOMPARE(Column(view->searchResults(), 0), QStringList({"fast", "mid", "slow"}));
        QCOMPARE(delayedInvoker->PendingCount(), 0);
        m_replies.Deliver(token, From("late", true, 0, 0, files));
        QCOMPARE(delayedInvoker->PendingCount(), 1);
    }

    // Closing a tab with a sort pending forgets the search, its results and
    // its row bindings; later replies are dropped and new searches still sort.
    void closingATab()
    {
        SearchResultsForm* view = Open("closing");
        const unsigned int token = view->Token();
        // A result of another search, delivered before the baseline is taken, to prove that
        // closing one tab leaves the other's data alone.
        const Item kept = m_replies.Deliver(Open("kept")->Token(), From("zed", true, 0, 0, {File("kept", "keep")}));
        const size_t results = Count("search_result");
        m_replies.Deliver(token, From("ann", true, 0, 0, {File("closing\\a", "1"), File("closing\\a", "2"), File("closing\\b", "3")}));
        m_replies.Deliver(token, From("bob", true, 0, 0, {File("closing\\a", "1")}));
        QCOMPARE(Count("search_result"), results + 4);
        // Counted after the replies, unlike the results above: ann's three files and bob's one
        // made four bindings, which have to be gone after the close.
        const size_t nodes = Count("search_result_node");
        QTabWidget* tabs = Tabs("searchTabControl");
        // Takes the same path as a click on the tab's close button. The sort asked for by the
        // replies is still pending at this point and must do no harm when its view has gone.
        emit tabs->tabCloseRequested(tabs->indexOf(view));
        QCOMPARE(tabs->indexOf(view), -1);
        QCOMPARE(Count("search_result"), results);
        QCOMPARE(Count("search_result_node"), nodes - 4);
        QVERIFY(d.GetType("search_request")->HasItem(Value(token)).IsNull());
        QVERIFY(kept.HasItem("search_request").IsNotNull());
        // Deliver hands back a null item when the reply is not stored, which is how a dropped
        // reply is recognised.
        QVERIFY(m_replies.Deliver(token, From("late", true, 0, 0, {File("closing\\a", "1")})).IsNull());

        SearchResultsForm* next = Open("next");
        m_replies.Deliver(next->Token(), From("slow", false, 0, 4, {File("next", "x")}));
        m_replies.Deliver(next->Token(), From("fast", true, 0, 0, {File("next", "x")}));
        RunPendingSort();
        QCOMPARE(Column(next->searchResults(), 0), QStringList({"fast", "slow"}));
    }

    // Every row binding goes with its view; the results stay in the store.
    void deletingAViewRemovesItsBindings()
    {
        // Baselines in the order user, folder, file. The single reply then adds one user row and
        // two folder rows, as its files lie in different folders.
        const size_t before[] = {Count("search_results_user_node"), Count("search_results_folder_node"),
                                 Count("search_result_node")};
        SearchResultsForm* view = Open("bindings");
        const Item reply = m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("bindings\\a", "1"), File("bindings\\b", "2")}));
        QCOMPARE(Count("search_results_user_node"), before[0] + 1);
        QCOMPARE(Count("search_results_folder_node"), before[1] + 2);
        // Deletes the view itself without a close request from the tab, so only the row bindings
        // go; the search's two results are still attached to the reply afterwards.
        delete view;
        QCOMPARE(Count("search_results_user_node"), before[0]);
        QCOMPARE(Count("search_results_folder_node"), before[1]);
        QCOMPARE(Count("search_result_node"), before[2]);
        QCOMPARE(reply.GetItems("search_result").size(), size_t(2));
    }

    // A wish's reply opens its tab in the background while the wish is
    // enabled, raises one event, and later searches of it join that tab.
    void wishReplies()
    {
        const Item wish = d.GetType("wish_list_item")->GetItem(Value("rare"));
        const unsigned int first = gp_server->FileSearch("rare", "rare");
        // The wish is not enabled yet: the reply is stored, but no wish tab may open for it.
        QVERIFY(m_replies.Deliver(first, From("ann", true, 0, 0, {File("a", "rare.mp3")})).IsNotNull());
        QTabWidget* wishTabs = Tabs("wishListTabControl");
        QCOMPARE(wishTabs->count(), 0);

        wish.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
        // Remembered so that the check below can tell that opening the wish's tab did not change
        // the current search tab.
        const QString current = Tabs("searchTabControl")->tabText(Tabs("searchTabControl")->currentIndex());
        const unsigned int second = gp_server->FileSearch("rare", "rare");
        m_replies.Deliver(second, From("cy", true, 0, 0, {File("a", "rare.mp3")}));
        QCOMPARE(wishTabs->count(), 1);
        QCOMPARE(wishTabs->tabText(0), QString("rare"));
        QVERIFY(wishTabs->tabIcon(0).pixmap(16).toImage() == QIcon(":/icons/wishlist_icon").pixmap(16).toImage());
        QCOMPARE(Tabs("searchTabControl")->tabText(Tabs("searchTabControl")->currentIndex()), current);
        auto* view = qobject_cast<SearchResultsForm*>(wishTabs->widget(0));
        QVERIFY(view->CorrelationsWidget()->isHidden());

        // Counts the toolbar's actions titled with the wish's text, afresh at each call, so a
        // second event for the same wish would show up as 2.
        auto wishEvents = [] {
            int count = 0;
            for (QAction* action : eventToolBar->actions())
                count += action->text() == "rare" ? 1 : 0;
            return count;
        };
        QCOMPARE(wishEvents(), 1);
        const unsigned int third = gp_server->FileSearch("rare", "rare");
        m_replies.Deliver(third, From("dan", true, 0, 0, {File("b", "rare2.mp3")}));
        QCOMPARE(wishTabs->count(), 1);
        // The two rows are cy and dan. ann's reply came before the wish was enabled and is not
        // carried over into the tab.
        QCOMPARE(view->searchResults()->topLevelItemCount(), 2);
        QCOMPARE(wishEvents(), 1);
    }

    // A wish whose first reply shows nothing raises no event.
    void hiddenWishRowsRaiseNoEvent()
    {
        const Item wish = d.GetType("wish_list_item")->GetItem(Value("quiet"));
        wish.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
        // The filter has to be attached to the wish before the reply arrives, because that reply
        // creates the view, which takes its starting filter from the wish.
        wish.Connect(d.GetType("wish_list_item_filter_text")->GetItem(Value("nomatch")));
        m_replies.Deliver(gp_server->FileSearch("quiet", "quiet"), From("ann", true, 0, 0, {File("a", "quiet.mp3")}));
        QTabWidget* wishTabs = Tabs("wishListTabControl");
        // Earlier tests may have left wish tabs open, so the newest one, at the end, is taken.
        auto* view = qobject_cast<SearchResultsForm*>(wishTabs->widget(wishTabs->count() - 1));
        QCOMPARE(view->filterEdit()->text(), QString("nomatch"));
        QVERIFY(view->searchResults()->topLevelItem(0)->isHidden());
        // The store keeps an item for each results view, keyed by the view's pointer; an alert
        // would appear as a connection on it.
        const Item widget = d.GetType("search_results_widget")->HasItem(Value(view));
        QVERIFY(!widget.IsConnected("search_results_widget_alerted"));
    }

    // A queued download marks the same user's rows with that folder and name
    // in every tab, and no other rows.
    void aQueuedDownloadMarksItsRows()
    {
        SearchResultsForm* one = Open("mark");
        SearchResultsForm* two = Open("mark");
        for (SearchResultsForm* view : {one, two}) {
            // Each reply row but the first differs from the download in one respect: another
            // folder, another file name or, in bob's reply, another user. Only the first may be
            // marked.
            m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("mark\\a", "s.mp3"), File("mark\\b", "s.mp3"), File("mark\\a", "t.mp3")}));
            m_replies.Deliver(view->Token(), From("bob", true, 0, 0, {File("mark\\a", "s.mp3")}));
        }
        const Item queued = transferQueueManager->AddDownload("ann", "s.mp3", "mark\\a", 5, true, 0, std::string());
        QCOMPARE(queued.HasItem("download_entry_status").AsString(), QString("queued"));
        for (SearchResultsForm* view : {one, two}) {
            QStringList marked;
            QTreeWidget* tree = view->searchResults();
            for (int u = 0; u < tree->topLevelItemCount(); ++u)
                for (int f = 0; f < tree->topLevelItem(u)->childCount(); ++f) {
                    QTreeWidgetItem* folder = tree->topLevelItem(u)->child(f);
                    for (int i = 0; i < folder->childCount(); ++i)
                        if (HasIcon(folder->child(i), 4, ":/icons/download_icon"))
                            marked << tree->topLevelItem(u)->text(0) + " " + folder->text(3) + " " + folder->child(i)->text(4);
                }
            // Exactly one mark in each view; the raw folder mark\a is shown as a/mark.
            QCOMPARE(marked, QStringList("ann a/mark s.mp3"));
        }
    }

    // One help dialog at a time, modeless, gone once closed with "Ok".
    void filterHelp()
    {
        SearchResultsForm* view = Open("help");
        auto* button = view->findChild<QPushButton*>("pushButton");
        QCOMPARE(button->text(), QString("Filter Help"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click must not create another dialog while the first is open.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(filterHelpDialog);
        QCOMPARE(view->findChildren<FilterHelpDialog*>().size(), 1);
        QCOMPARE(filterHelpDialog->windowTitle(), QString("Filter Help"));
        QVERIFY(!filterHelpDialog->isModal());
        // Guarded pointer to this dialog, which turns null when the dialog is deleted. The
        // deletion may need the event loop, hence the retrying check after the click.
        QPointer<FilterHelpDialog> dialog = filterHelpDialog;
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(!filterHelpDialog);
    }

    // The setting is changed while the view is open, so the view has to follow it live: with
    // folder downloads on, a double click must no longer expand rows. The last change puts the
    // setting back to "no".
    void doubleClickSettingReachesOpenViews()
    {
        SearchResultsForm* view = Open("double click");
        QVERIFY(view->searchResults()->expandsOnDoubleClick());
        Settings::Set("download_folders_on_double_click", "yes");
        QVERIFY(!view->searchResults()->expandsOnDoubleClick());
        Settings::Set("download_folders_on_double_click", "no");
        QVERIFY(view->searchResults()->expandsOnDoubleClick());
    }
};

QTEST_MAIN(TestSearchResults)
#include "tst_searchresults.moc"

/*
 * Drives the tool bar of a search results view and checks the result tree after each press. A slot
 * opens its own view, delivers hand-made replies under that view's token, triggers an action by
 * its shown text and reads back rows, order or expansion. The texts carry state such as "[on]", so
 * a press must name the text current at that moment. The main window and the reply source are
 * shared by the slots, which is why a sort still pending is run after each one.
 */
#include "SearchViewsTest.h"
#include "store/Data.h"
#include "support/MainWindowHarness.h"
#include "ui_services/TabFocus.h"

#include <QtTest>

using namespace searchtest;

namespace {

// An empty list passes for either state, so the tree needs rows before a result means anything;
// expansionToggles delivers a reply before its first call.
bool AllExpanded(const QList<QTreeWidgetItem*>& i_rows, bool i_expanded)
{
    for (QTreeWidgetItem* row : i_rows)
        if (row->isExpanded() != i_expanded)
            return false;
    return true;
}

QList<QTreeWidgetItem*> UserRows(const QTreeWidget* ip_tree)
{
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        rows << ip_tree->topLevelItem(i);
    return rows;
}

// Takes the second level only, in tree order: the direct children of the user rows. Rows below a
// folder are left out.
QList<QTreeWidgetItem*> FolderRows(const QTreeWidget* ip_tree)
{
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* user : UserRows(ip_tree))
        for (int i = 0; i < user->childCount(); ++i)
            rows << user->child(i);
    return rows;
}

} // namespace

// The context tool bar of an ordinary results view, used through its actions.
class TestSearchToolBar : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    SearchReplies m_replies;

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        FocusWidgetAndParents(searchForm);
    }

    void cleanup() { RunPendingSort(); }

    // A new view shows its order and expansion; each order action marks
    // itself and sorts at once, also when triggered again.
    void ordersAndTheirTexts()
    {
        SearchResultsForm* view = Open("tools");
        QTreeWidget* tree = view->searchResults();
        const QStringList shown = ShownActions(tree);
        for (const char* text : {"Order by Available [on]", "Order by Fastest", "Expand Folders [on]",
                                    "Expand Users [on]", "Add to Wishlist", "Re-enter Search", "Stop Search"})
            QVERIFY2(shown.contains(text), text);
        // The two users differ in opposite ways: "free" is available at 1024, "fast" is not but
        // has 900000. Each order therefore puts another one first, and a press that did not sort
        // would show.
        m_replies.Deliver(view->Token(), From("free", true, 1024, 0, {File("tools", "a")}));
        m_replies.Deliver(view->Token(), From("fast", false, 900000, 3, {File("tools", "b")}));
        RunPendingSort();
        QCOMPARE(Column(tree, 0), QStringList({"free", "fast"}));

        QVERIFY(Trigger(tree, "Order by Fastest"));
        QCOMPARE(Column(tree, 0), QStringList({"fast", "free"}));
        QVERIFY(ShownActions(tree).contains("Order by Fastest [on]"));
        QVERIFY(ShownActions(tree).contains("Order by Available"));
        // No pending sort is run after this reply, so "faster" (990000 against 900000) can reach
        // the top only if pressing the already active order sorts again.
        m_replies.Deliver(view->Token(), From("faster", false, 990000, 3, {File("tools", "c")}));
        QVERIFY(Trigger(tree, "Order by Fastest [on]"));
        QCOMPARE(Column(tree, 0), QStringList({"faster", "fast", "free"}));
        QVERIFY(Trigger(tree, "Order by Available"));
        // Only the first row is compared, because the other two users are both unavailable and
        // this test does not fix their order.
        QCOMPARE(Column(tree, 0).first(), QString("free"));
        QVERIFY(ShownActions(tree).contains("Order by Available [on]"));
    }

    // Each toggle opens or closes one level and leaves the other alone.
    void expansionToggles()
    {
        SearchResultsForm* view = Open("expand");
        m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("expand\\a", "1"), File("expand\\b", "2")}));
        QTreeWidget* tree = view->searchResults();
        QVERIFY(Trigger(tree, "Expand Folders [on]"));
        QVERIFY(AllExpanded(FolderRows(tree), false) && AllExpanded(UserRows(tree), true));
        QVERIFY(ShownActions(tree).contains("Expand Folders [off]"));
        QVERIFY(Trigger(tree, "Expand Users [on]"));
        QVERIFY(AllExpanded(UserRows(tree), false) && AllExpanded(FolderRows(tree), false));
        QVERIFY(Trigger(tree, "Expand Folders [off]"));
        // An item keeps its expanded state while its parent is collapsed, so the folders count as
        // open although no folder row can be seen.
        QVERIFY(AllExpanded(FolderRows(tree), true) && AllExpanded(UserRows(tree), false));
        // A reply that comes later follows the stored states.
        m_replies.Deliver(view->Token(), From("bob", true, 0, 0, {File("expand\\c", "3")}));
        // The toggles left users closed and folders open, and a user who arrives now must get
        // exactly that mix.
        QTreeWidgetItem* bob = UserRow(tree, "bob");
        QVERIFY(!bob->isExpanded() && bob->child(0)->isExpanded());
    }

    // Stopped is final: later answers are dropped, the rows stay.
    void stopSearch()
    {
        SearchResultsForm* view = Open("stop");
        m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("stop", "1")}));
        QTreeWidget* tree = view->searchResults();
        QVERIFY(Trigger(tree, "Stop Search"));
        QVERIFY(ShownActions(tree).contains("Search Stopped"));
        // A null result is how Deliver reports that no row was made for the reply.
        QVERIFY(m_replies.Deliver(view->Token(), From("bob", true, 0, 0, {File("stop", "2")})).IsNull());
        QCOMPARE(Column(tree, 0), QStringList("ann"));
        // The action can still be triggered under its new text, but it must not start the search
        // again.
        QVERIFY(Trigger(tree, "Search Stopped"));
        QVERIFY(ShownActions(tree).contains("Search Stopped"));
    }

    // The view's text goes back into the search box, which takes the focus;
    // nothing is searched.
    void reenterSearch()
    {
        SearchResultsForm* view = Open("again and again");
        QTabWidget* tabs = Tabs("searchTabControl");
        // Counted before the press, since a search started by mistake would add a tab.
        const int count = tabs->count();
        QVERIFY(Trigger(view->searchResults(), "Re-enter Search"));
        auto* box = searchForm->findChild<QComboBox*>("searchEdit");
        QCOMPARE(box->lineEdit()->text(), QString("again and again"));
        QVERIFY(box->lineEdit()->hasFocus());
        QCOMPARE(tabs->count(), count);
    }
};

QTEST_MAIN(TestSearchToolBar)
#include "tst_searchtoolbar.moc"

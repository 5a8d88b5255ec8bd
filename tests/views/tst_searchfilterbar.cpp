/*
 * Types and clicks in the filter bar of results views inside a started main window, then checks
 * which tree rows stay shown and what the store keeps. A test opens a view by its search text,
 * delivers made-up replies under that view's token, changes the filter and reads the hidden flags
 * of the rows. Saved filters, the default filter and the layout setting live in the shared store
 * and so outlast a view. For that reason the tests and cleanup() put them back, or a later view
 * would start with a different filter or layout.
 */
#include "SearchViewsTest.h"
#include "server/Server.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "ui_services/SettingValue.h"
#include "ui_services/TabFocus.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace searchtest;

namespace {

// Every file row the user sees (itself and its rows above shown), as
// "user:folder:file", in tree order.
QStringList Shown(const QTreeWidget* ip_tree)
{
    QStringList shown;
    for (int u = 0; u < ip_tree->topLevelItemCount(); ++u) {
        const QTreeWidgetItem* user = ip_tree->topLevelItem(u);
        for (int f = 0; f < user->childCount(); ++f) {
            const QTreeWidgetItem* folder = user->child(f);
            for (int i = 0; i < folder->childCount(); ++i) {
                const QTreeWidgetItem* file = folder->child(i);
                // isHidden() tells only of the row's own flag, so a file under a hidden folder or
                // user still reports false; all three levels have to be asked.
                if (!user->isHidden() && !folder->isHidden() && !file->isHidden())
                    shown << user->text(0) + ":" + folder->text(3) + ":" + file->text(4);
            }
        }
    }
    return shown;
}

// Goes through key events, so the view sees the empty text first and then each longer prefix:
// "-live" passes through "-", "-l", "-li" and so on. Use setText() where those steps would disturb
// the state under test.
void TypeFilter(SearchResultsForm* ip_view, const QString& i_text)
{
    ip_view->filterEdit()->selectAll();
    QTest::keyClick(ip_view->filterEdit(), Qt::Key_Backspace);
    QTest::keyClicks(ip_view->filterEdit(), i_text);
}

// Works on its own copy, so a File(...) can be altered inline in a reply's list.
ReplyFile WithBitrate(ReplyFile i_file, int i_bitrate)
{
    i_file.m_bitrate = i_bitrate;
    return i_file;
}

// The name must be the object name of a T somewhere below the view; findChild() gives null
// otherwise, and callers use the result unchecked.
template <class T>
T* Child(SearchResultsForm* ip_view, const char* i_name)
{
    return ip_view->findChild<T*>(i_name);
}

// Includes the heading "-- saved filters" at index 0, so callers test with contains() instead of
// comparing whole lists.
QStringList SavedList(SearchResultsForm* ip_view)
{
    auto* box = Child<QComboBox>(ip_view, "savedFiltersBox");
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

// The folder column shows the path innermost first: "music\\rock\\live" reads "live/rock/music".
const QString kLive = "ann:live/rock/music:";

} // namespace

// The filter bar of a results view, typed and clicked as a user does.
class TestSearchFilterBar : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    // Deliver() returns a null item when the view's rules drop the reply, which
    // discardRepeatedResults() relies on.
    SearchReplies m_replies;

    // Two users; ann has a folder of five files and one of one file.
    SearchResultsForm* FilledView()
    {
        // Each call opens a further view; delivery by token keeps the rows of earlier ones out of
        // it. The replies make 5 + 1 + 1 = 7 file rows, the number twoStages() expects once the
        // filter is cleared.
        SearchResultsForm* view = Open("music");
        m_replies.Deliver(view->Token(),
                          From("ann", true, 0, 0,
                               {WithBitrate(File("music\\rock\\live", "1.mp3"), 320),
                                WithBitrate(File("music\\rock\\live", "2.mp3"), 128), File("music\\rock\\live", "3.ogg"),
                                File("music\\rock\\live", "4.mp3"), File("music\\rock\\live", "5.mp3"),
                                File("music\\jazz", "j.mp3")}));
        m_replies.Deliver(view->Token(), From("bob", true, 0, 0, {File("music\\pop", "p.mp3")}));
        return view;
    }

private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the test functions.
        QVERIFY(m_harness.Start());
        FocusWidgetAndParents(searchForm);
    }

    // Runs after every test and every data row, also when a failed check has left the test early,
    // so the flat layout can't leak into tests that expect user and folder rows.
    void cleanup()
    {
        Settings::Set("use_old_style_search_results", "no");
        RunPendingSort();
    }

    // The folder's text first, what it leaves of the filter then on each of
    // its files; a folder shows with enough shown files, a user with a folder.
    void twoStages_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        const QStringList live{kLive + "1.mp3", kLive + "2.mp3", kLive + "3.ogg", kLive + "4.mp3", kLive + "5.mp3"};
        const QString jazz = "ann:jazz/music:j.mp3";
        const QString pop = "bob:pop/music:p.mp3";
        QTest::newRow("empty") << "" << live + QStringList{jazz, pop};
        QTest::newRow("word in the folder") << "live" << live;
        // "rock" is met by the folder text, leaving "mp3" for the files: 3.ogg fails it. The jazz
        // and pop rows have "rock" in neither text.
        QTest::newRow("word across folder and file") << "rock mp3"
                                                     << QStringList{kLive + "1.mp3", kLive + "2.mp3", kLive + "4.mp3", kLive + "5.mp3"};
        QTest::newRow("word in a file") << "ogg" << QStringList{kLive + "3.ogg"};
        QTest::newRow("excluded word in a folder") << "-live" << QStringList{jazz, pop};
        QTest::newRow("excluded word in a file") << "-ogg live" << QStringList{kLive + "1.mp3", kLive + "2.mp3", kLive + "4.mp3", kLive + "5.mp3"};
        // The minimum is inclusive: five files meet 5, while the folders with one file go, and
        // their user with them if nothing else shows.
        QTest::newRow("five files reach five") << "mfif:5" << live;
        QTest::newRow("five files short of eight") << "mfif:8" << QStringList();
        // 320 reaches 192 and 128 does not; files given no bitrate fail as well.
        QTest::newRow("bitrate on the file") << "mbr:192" << QStringList{kLive + "1.mp3"};
        QTest::newRow("the user name is not matched") << "ann" << QStringList();
    }

    void twoStages()
    {
        QFETCH(QString, filter);
        SearchResultsForm* view = FilledView();
        TypeFilter(view, filter);
        // A reply's rows come in the order of its result items, which is no
        // particular one: compare which rows show.
        QFETCH(QStringList, shown);
        QStringList actual = Shown(view->searchResults());
        actual.sort();
        shown.sort();
        QCOMPARE(actual, shown);
        // Clearing shows every row again.
        QTest::mouseClick(Child<QPushButton>(view, "pushButton_2"), Qt::LeftButton);
        QVERIFY(view->filterEdit()->text().isEmpty());
        QCOMPARE(Shown(view->searchResults()).size(), 7);
    }

    // A folder hidden by an excluded word keeps its files' earlier states;
    // under "mfif:8" the user row without another shown folder goes too.
    void hiddenFoldersAndUsers()
    {
        SearchResultsForm* view = FilledView();
        QTreeWidgetItem* ann = UserRow(view->searchResults(), "ann");
        QTreeWidgetItem* live = FindRow(ann, 4, "1.mp3")->parent();
        // No folder text holds "1.mp3", so the word is left for the files and hides the other four
        // of this folder. Typing "-live" next would pass through an empty filter and show them
        // again.
        TypeFilter(view, "1.mp3");
        // Pasted in one change.
        view->filterEdit()->setText("-live");
        QVERIFY(live->isHidden());
        // Hiding leaves rows in the tree, so all five are still counted.
        QCOMPARE(ChildTexts(live, 4).size(), 5);
        QStringList kept;
        for (int i = 0; i < live->childCount(); ++i)
            if (!live->child(i)->isHidden())
                kept << live->child(i)->text(4);
        QCOMPARE(kept, QStringList("1.mp3"));
        // ann's folders hold five and one files, both short of 8, so no folder is left to keep the
        // user row shown.
        TypeFilter(view, "mfif:8");
        QVERIFY(ann->isHidden() && live->isHidden());
    }

    void flatLayoutIgnoresMinimumFiles()
    {
        Settings::Set("use_old_style_search_results", "yes");
        SearchResultsForm* view = Open("flat");
        m_replies.Deliver(view->Token(), From("ann", true, 0, 0, {File("flat", "a"), File("flat\\x", "b")}));
        TypeFilter(view, "mfif:3");
        QTreeWidget* tree = view->searchResults();
        // File rows are at the top level here, with no folder row to count under: two files in
        // all, yet a minimum of 3 hides neither.
        QVERIFY(!tree->topLevelItem(0)->isHidden() && !tree->topLevelItem(1)->isHidden());
        // The folder text keeps its backslashes and order in this layout, so "flat\\x" matches the
        // row of b but not that of a, whose folder is just "flat".
        TypeFilter(view, "flat\\x");
        QCOMPARE(Column(tree, 4).size(), 2);
        QVERIFY(tree->findItems("a", Qt::MatchExactly, 4).first()->isHidden());
        QVERIFY(!tree->findItems("b", Qt::MatchExactly, 4).first()->isHidden());
    }

    // Saved filters are shared by every view, kept simplified and in lower
    // case; a variant of a saved filter can remove it.
    void savedFilters()
    {
        SearchResultsForm* one = Open("saved one");
        SearchResultsForm* two = Open("saved two");
        auto* save = Child<QPushButton>(one, "saveFilterButton");
        // Compared with later instead of zero, as the store is shared. Neither an empty filter nor
        // one of spaces may add an item.
        const size_t before = d.GetType("saved_filter")->ItemCount();
        QTest::mouseClick(save, Qt::LeftButton);
        TypeFilter(one, "   ");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(d.GetType("saved_filter")->ItemCount(), before);

        TypeFilter(one, " Rock   Live");
        QCOMPARE(save->text(), QString("Save Filter"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(save->text(), QString("Remove Filter"));
        QVERIFY(SavedList(one).contains("rock live") && SavedList(two).contains("rock live"));

        // A later view lists it; choosing it fills the line and resets the list.
        SearchResultsForm* three = Open("saved three");
        auto* list = Child<QComboBox>(three, "savedFiltersBox");
        QVERIFY(SavedList(three).contains("rock live"));
        list->setCurrentIndex(list->findText("rock live"));
        QCOMPARE(three->filterEdit()->text(), QString("rock live"));
        // Back on the heading, choosing the same filter again is once more a change of index,
        // which is what QComboBox signals.
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->currentText(), QString("-- saved filters"));

        TypeFilter(two, "ROCK live ");
        auto* removeInTwo = Child<QPushButton>(two, "saveFilterButton");
        QCOMPARE(removeInTwo->text(), QString("Remove Filter"));
        QTest::mouseClick(removeInTwo, Qt::LeftButton);
        QCOMPARE(removeInTwo->text(), QString("Save Filter"));
        // The first view still holds " Rock   Live", a variant of the removed filter, so its
        // button has to follow a removal made in another view.
        QCOMPARE(save->text(), QString("Save Filter"));
        for (SearchResultsForm* view : {one, two, three})
            QVERIFY(!SavedList(view).contains("rock live"));
    }

    // The default filter is the raw text; new views start with it.
    void defaultFilter()
    {
        SearchResultsForm* view = Open("default");
        auto* box = Child<QCheckBox>(view, "defaultFilterBox");
        QTest::mouseClick(box, Qt::LeftButton);
        // The box starts checked because the empty text equals the empty default; unchecking it
        // leaves the default empty.
        QVERIFY(!box->isChecked());
        QVERIFY(SettingValue("default_search_filter").isEmpty());

        TypeFilter(view, "rock");
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(SettingValue("default_search_filter"), QString("rock"));
        SearchResultsForm* next = Open("default next");
        QCOMPARE(next->filterEdit()->text(), QString("rock"));
        QVERIFY(Child<QCheckBox>(next, "defaultFilterBox")->isChecked());
        // One added space is enough to differ from the default, unlike saved filters, which are
        // compared simplified.
        QTest::keyClick(next->filterEdit(), Qt::Key_Space);
        QVERIFY(!Child<QCheckBox>(next, "defaultFilterBox")->isChecked());

        // The first view still shows "rock", so its box is checked and this click clears the
        // default, also for the tests that follow.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QVERIFY(SettingValue("default_search_filter").isEmpty());
        QVERIFY(Open("default last")->filterEdit()->text().isEmpty());
    }

    // A wish's view records who has answered when the box is checked and
    // forgets them when it is unchecked; the filter typed there stays with
    // the wish.
    void discardRepeatedResults()
    {
        const Item wish = d.GetType("wish_list_item")->GetItem(Value("disc"));
        wish.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
        const unsigned int first = gp_server->FileSearch("disc", "disc");
        m_replies.Deliver(first, From("ann", true, 0, 0, {File("a", "disc.mp3")}));
        m_replies.Deliver(first, From("bob", true, 0, 0, {File("b", "disc.mp3")}));
        QTabWidget* wishTabs = Tabs("wishListTabControl");
        auto* view = qobject_cast<SearchResultsForm*>(wishTabs->widget(wishTabs->count() - 1));
        // Makes sure the last wish tab is the one this search opened.
        QCOMPARE(view->Token(), first);
        auto* discard = Child<QCheckBox>(view, "discardRepeatedResultsBox");
        // isHidden() is the box's own flag; isVisible() would also depend on the tab and window
        // around it.
        QVERIFY(!discard->isHidden());
        auto recorded = [&wish] {
            QStringList users;
            for (const Item& user : wish.HasItem("received_results_from_users").GetItems("user"))
                users << user.AsString();
            users.sort();
            return users;
        };
        QTest::mouseClick(discard, Qt::LeftButton);
        QVERIFY(wish.IsConnected("discard_repeated_results"));
        // Both answered before the box was checked, so checking it must gather users from the
        // results already there.
        QCOMPARE(recorded(), QStringList({"ann", "bob"}));
        const unsigned int second = gp_server->FileSearch("disc", "disc");
        // The second search has its own token but belongs to the same wish, so ann counts as a
        // repeat and is dropped, while cy is new and gets recorded.
        QVERIFY(m_replies.Deliver(second, From("ann", true, 0, 0, {File("c", "disc.mp3")})).IsNull());
        QVERIFY(m_replies.Deliver(second, From("cy", true, 0, 0, {File("c", "disc.mp3")})).IsNotNull());
        QCOMPARE(recorded(), QStringList({"ann", "bob", "cy"}));

        QTest::mouseClick(discard, Qt::LeftButton);
        QVERIFY(!wish.IsConnected("discard_repeated_results"));
        QVERIFY(wish.HasItem("received_results_from_users").IsNull());
        QTest::mouseClick(discard, Qt::LeftButton);
        // Afresh: those who answered the view's own search.
        QCOMPARE(recorded(), QStringList({"ann", "bob"}));
        // cy was left out of the fresh record, so one more reply is accepted; it records cy, and
        // the next is dropped.
        QVERIFY(m_replies.Deliver(second, From("cy", true, 0, 0, {File("d", "disc.mp3")})).IsNotNull());
        QVERIFY(m_replies.Deliver(second, From("cy", true, 0, 0, {File("e", "disc.mp3")})).IsNull());

        TypeFilter(view, "mp3");
        QCOMPARE(wish.HasItem("wish_list_item_filter_text").AsString(), QString("mp3"));
    }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code is included below
// it.
QTEST_MAIN(TestSearchFilterBar)
#include "tst_searchfilterbar.moc"

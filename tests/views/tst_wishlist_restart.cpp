/*
 * Writes wishes and a saved filter straight into the store `d` in one run, then starts another and
 * checks both the store and the `wishList` widget built from it. `RestartFixture` drives the runs,
 * and the second `NextRun` divides writing from checking, so whatever is checked after it has to
 * have outlived the restart.
 */
#include "app/MainWindow.h"
#include "store/Data.h"
#include "support/RestartFixture.h"
#include "views/search/SearchForm.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <QtTest>

namespace {

Item Wish(const QString& i_text)
{
    // A lookup that yields a null item for an absent text, so a check cannot create the wish it is
    // looking for.
    return d.GetType("wish_list_item")->HasItem(Value(i_text));
}

// A flag is a link to its type's global null item; its presence alone carries the meaning.
void Flag(const Item& i_wish, const char* i_type)
{
    i_wish.Connect(d.GetType(i_type)->GetGlobalNullItem());
}

} // namespace

// Wishes, with their flags, records and filters, and the saved filters come
// back in the next run; the wish list shows one row per wish.
class TestWishListRestart : public QObject {
    Q_OBJECT

private slots:
    void wishesComeBackAsRows()
    {
        RestartFixture runs;
        // The inner block destroys the `Item` handles of the first run before the next one starts.
        QVERIFY(runs.IsValid());
        {
            runs.NextRun();
            const Item one = d.GetType("wish_list_item")->GetItem(Value("one"));
            Flag(one, "wish_list_item_enabled");
            const Item two = d.GetType("wish_list_item")->GetItem(Value("two"));
            Flag(two, "discard_repeated_results");
            two.NewItem("received_results_from_users").Connect(d.GetType("user")->GetItem(Value("ann")));
            two.Connect(d.GetType("wish_list_item_filter_text")->GetItem(Value("flac")));
            d.GetType("saved_filter")->GetItem(Value("rock live"));
        }
        runs.NextRun();
        auto* list = searchForm->findChild<QTreeWidget*>("wishList");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(1), QString("Wish List Search"));
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            auto* box = qobject_cast<QCheckBox*>(list->itemWidget(row, 0));
            // Gives text, enabled mark and box state: "one" is enabled and reads `one|Y|checked`,
            // "two" is not and reads `two||`. A row without a box also ends in an empty part.
            rows << row->text(1) + "|" + row->text(0) + "|" + (box && box->isChecked() ? "checked" : "");
        }
        QCOMPARE(rows, QStringList({"one|Y|checked", "two||"}));
        const Item two = Wish("two");
        QVERIFY(two.IsConnected("discard_repeated_results"));
        QCOMPARE(two.HasItem("received_results_from_users").HasItem("user").AsString(), QString("ann"));
        QCOMPARE(two.HasItem("wish_list_item_filter_text").AsString(), QString("flac"));
        QVERIFY(d.GetType("saved_filter")->HasItem(Value("rock live")).IsNotNull());
        QVERIFY(d.GetType("wish_list_node")->GetItems().size() == 2);
    }
};

QTEST_MAIN(TestWishListRestart)
#include "tst_wishlist_restart.moc"

/*
 * Checks that the widget list mirrors the shared folders in the store. The tests create folders
 * and link them to flags or groups through Folder(), Flag() and Group(), and SharedFolderList
 * turns these changes into rows, which Rows() reads back as text. Two tests go the other way and
 * send the list a context-menu request, then look at both the store and the rows. Store, saver and
 * list are made anew for each test, the store first.
 */
#include "app/SharedFolderList.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/SettingsStore.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The store as the main window declares it before the load, as far as the
// shared folders need it.
std::unique_ptr<DataSaver> PrepareStore()
{
    // The types must be declared before Folder(), Group() or Flag() looks them up. The caller owns
    // the returned saver and has to keep it as long as it saves or loads.
    std::unique_ptr<DataSaver> saver = StartSettingsStore();
    SharesSchema::Declare();
    return saver;
}

// The first call with a path also creates the folder, so a bare Folder("/one") is enough to make a
// row appear; later calls return the same item.
Item Folder(const QString& i_path)
{
    return d.GetType("shared_folder")->GetItem(i_path);
}

Item Group(const QString& i_name)
{
    return d.GetType("user_list_group")->GetItem(i_name);
}

// A flag has no value of its own: linking a folder to the type's null item sets it, and removing
// that link clears it.
Item Flag(const char* i_type)
{
    return d.GetType(i_type)->GetGlobalNullItem();
}

// Gives "path|access" for each row in display order. A folder without access rights ends in a bare
// bar, as in "/share|".
QStringList Rows(const QTreeWidget& i_list)
{
    QStringList rows;
    for (int row = 0; row < i_list.topLevelItemCount(); ++row)
        rows << i_list.topLevelItem(row)->text(0) + "|" + i_list.topLevelItem(row)->text(1);
    return rows;
}

} // namespace

// The list of shared folders follows the store: loaded folders, access
// changes, removals; and its menu acts on the row under the pointer.
class TestSharedFolderList : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<QTreeWidget> mp_list;

    void MakeList()
    {
        mp_list = std::make_unique<QTreeWidget>();
        mp_list->setColumnCount(2);
        new SharedFolderList(mp_list.get(), mp_list.get());
    }

private slots:
    void init()
    {
        mp_saver = PrepareStore();
        MakeList();
    }

    void cleanup()
    {
        // The list goes while the store it follows still exists, then the saver, and the store is
        // cleared last so that no folder reaches the next test.
        mp_list.reset();
        mp_saver.reset();
        d.Reset();
    }

    void aLoadedStoreFillsTheList()
    {
        QTemporaryDir dir;
        Folder("/music") += Flag("shared_public");
        Folder("/books") += Flag("shared_userlist");
        Folder("/photos") += Group("friends");
        mp_saver->Save(dir.path() + "/.Larkspur");

        // The new list is made before the load, so its rows must come from the store's changes
        // during loading and not from folders that were already there.
        mp_list.reset();
        mp_saver = PrepareStore();
        MakeList();
        mp_saver->Load(dir.path() + "/.Larkspur");
        QStringList rows = Rows(*mp_list);
        // The test is about the contents, so the order in which the load adds the rows is evened
        // out.
        rows.sort();
        QCOMPARE(rows, QStringList({"/books|User List", "/music|Everyone", "/photos|friends"}));
    }

    void theAccessColumnFollowsTheConnections()
    {
        const Item folder = Folder("/share");
        QCOMPARE(Rows(*mp_list), QStringList("/share|"));
        folder += Flag("shared_public");
        QCOMPARE(Rows(*mp_list), QStringList("/share|Everyone"));
        // With both flags set, "Everyone" wins over "User List"; the narrower text appears once
        // the public flag is gone.
        folder += Flag("shared_userlist");
        QCOMPARE(Rows(*mp_list), QStringList("/share|Everyone"));
        folder -= Flag("shared_public");
        QCOMPARE(Rows(*mp_list), QStringList("/share|User List"));
        folder -= Flag("shared_userlist");
        // Linked in the order b, A, a but shown as "A, a, b": the names are sorted, whatever the
        // order of the links.
        for (const char* group : {"b", "A", "a"})
            folder += Group(group);
        QCOMPARE(Rows(*mp_list), QStringList("/share|A, a, b"));
        folder.Disconnect("user_list_group");
        QCOMPARE(Rows(*mp_list), QStringList("/share|"));

        // A connection to anything else leaves the column alone.
        folder += Flag("shared_public");
        // The text set by hand is a marker. If linking the id made the list work out the column
        // again, it would change back to "Everyone".
        mp_list->topLevelItem(0)->setText(1, "untouched");
        folder += d.GetType("shared_folder_id")->GetItem("7");
        QCOMPARE(Rows(*mp_list), QStringList("/share|untouched"));
    }

    void aRemovedFolderLeavesTheList()
    {
        Folder("/one");
        Folder("/two");
        Folder("/one").Remove();
        QCOMPARE(Rows(*mp_list), QStringList("/two|"));
    }

    // The folder of the row under the pointer goes, not the selected one.
    void unshareActsOnTheRowUnderThePointer()
    {
        Folder("/kept") += Flag("shared_public");
        Folder("/gone") += Flag("shared_public");
        mp_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(mp_list.get()));
        QTreeWidgetItem* kept = mp_list->findItems("/kept", Qt::MatchExactly).first();
        QTreeWidgetItem* gone = mp_list->findItems("/gone", Qt::MatchExactly).first();
        // Selects the other row on purpose: a menu that went by the selection would unshare /kept.
        kept->setSelected(true);
        QStringList entries;
        // Queued before the request because the menu runs its own event loop and the emit below
        // returns only when it closes. The timer fires inside that loop, notes the entries,
        // triggers the last one, "Unshare Folder", and closes the menu. If no menu is open,
        // entries stays empty and the comparison fails.
        QTimer::singleShot(0, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                entries << action->text();
            menu->actions().last()->trigger();
            menu->close();
        });
        emit mp_list->customContextMenuRequested(mp_list->visualItemRect(gone).center());
        QCOMPARE(entries, QStringList({"Set Folder Permissions", "Unshare Folder"}));
        QVERIFY(d.GetType("shared_folder")->HasItem(Value("/gone")).IsNull());
        QVERIFY(d.GetType("shared_folder")->HasItem(Value("/kept")).IsNotNull());
        QCOMPARE(Rows(*mp_list), QStringList("/kept|Everyone"));
    }

    void noMenuOffTheRows()
    {
        Folder("/only");
        mp_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(mp_list.get()));
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        // Two pixels above the lower edge of the view, well below the single row.
        emit mp_list->customContextMenuRequested(QPoint(5, mp_list->viewport()->height() - 2));
        // Without a menu no nested event loop runs, so the timer gets its turn here, before opened
        // is checked. Had a popup appeared, the timer would have closed it and the test would fail
        // instead of hanging.
        QTest::qWait(10);
        QVERIFY(!opened);
        QCOMPARE(Rows(*mp_list), QStringList("/only|"));
    }
};

QTEST_MAIN(TestSharedFolderList)
#include "tst_sharedfolderlist.moc"

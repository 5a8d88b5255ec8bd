/*
 * Covers three behaviours of the tab and tree widgets: sorting rows by text or by a numeric key,
 * colouring tabs whose hidden content has activity, and moving the focus when a page is shown. The
 * tests build small widget trees, trigger one action and read the result from Qt itself, such as
 * the tab text colour, the current index or the application's focus widget. Tests that check the
 * focus show their window and make it active first, because Qt gives the focus only within an
 * active window.
 */
#include "ui_services/ColumnSortingModel.h"
#include "ui_services/TabFocus.h"
#include "ui_services/TabWidget.h"
#include "ui_services/TreeWidget.h"
#include "ui_services/TreeWidgetItem.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Sorts the texts in column 0 ascending and returns them in their new order.
QStringList Sorted(const QStringList& i_texts, bool i_numeric)
{
    QTreeWidget tree;
    ColumnSortingModel model;
    if (i_numeric)
        model.SetColumnSortingNumeric(0);
    for (const QString& text : i_texts) {
        auto* row = new TreeWidgetItem(&tree);
        // All rows share one model, which decides for each column whether texts compare as
        // numbers.
        row->SetSortingModel(&model);
        row->setText(0, text);
    }
    tree.sortItems(0, Qt::AscendingOrder);
    QStringList order;
    for (int index = 0; index < tree.topLevelItemCount(); ++index)
        order << tree.topLevelItem(index)->text(0);
    return order;
}

// An invalid colour means that the tab has no colour of its own, which is how the tests recognise
// an unmarked tab.
QColor TabColour(TabWidget& i_tabs, int i_index)
{
    return i_tabs.tabBar()->tabTextColor(i_index);
}

} // namespace

// Sorting rows, marking tabs and moving the focus by priority.
class TestSortableWidgets : public QObject {
    Q_OBJECT

private slots:
    // The key joins the ASCII digits of the text and skips everything else, so "1,234 KB" gives
    // 1234, "2.5" gives 25 and "-7" gives 7. A value above the qint64 maximum gives 0 instead of
    // wrapping. Leading zeros don't count towards that limit, however long the text is.
    void numericKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("key");
        QTest::newRow("grouped size") << "1,234 KB" << qint64(1234);
        QTest::newRow("decimal point") << "2.5" << qint64(25);
        QTest::newRow("minus sign") << "-7" << qint64(7);
        QTest::newRow("letters only") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("largest i64") << "9223372036854775807" << qint64(9223372036854775807LL);
        QTest::newRow("overflow") << "9223372036854775808" << qint64(0);
        QTest::newRow("leading zeros") << "0000000000000000000000042" << qint64(42);
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0664\u0662") << qint64(0);
    }

    void numericKey()
    {
        QFETCH(QString, text);
        QFETCH(qint64, key);
        QCOMPARE(TreeWidgetItem::NumericKey(text), key);
    }

    // The numeric keys are 10, 9, 100 and 1000, so units and grouping don't disturb the order.
    // Text columns compare character codes: digits come before capitals and capitals before small
    // letters, which puts "10" before "9" and "B" before "a".
    void numericColumnsSortByNumberAndTextColumnsByCode()
    {
        QCOMPARE(Sorted({"10", "9", "100 KB", "1,000"}, true), QStringList({"9", "10", "100 KB", "1,000"}));
        // Letters and the empty text read as 0, equal to "0": they keep their order.
        const QStringList zeros = Sorted({"5", "x", "", "0"}, true);
        QCOMPARE(zeros.last(), QString("5"));
        QCOMPARE(Sorted({"a", "B", "10", "9"}, false), QStringList({"10", "9", "B", "a"}));
    }

    // Asking for the entry of column 3 by reference doesn't make it numeric; only
    // SetColumnSortingNumeric does, and column 2 is left alone.
    void sortingModelAddsEntriesOnlyWhenAsked()
    {
        ColumnSortingModel model;
        QCOMPARE(model.GetColumnInfo(3).m_sortingKind, 0);
        QVERIFY(!model.IsSortingNumeric(3));
        model.GetColumnInfoReference(3);
        QVERIFY(!model.IsSortingNumeric(3));
        model.SetColumnSortingNumeric(3);
        QVERIFY(model.IsSortingNumeric(3));
        QVERIFY(!model.IsSortingNumeric(2));
    }

    // The target sits on page 1 of the inner tabs, which are themselves page 1 of the outer tabs,
    // while both show page 0. One call therefore marks a tab at each level.
    void nestedTabsAreMarkedAndResetOneByOne()
    {
        QWidget window;
        auto* outer = new TabWidget(&window);
        auto* outerFirst = new QWidget;
        auto* inner = new TabWidget;
        outer->addTab(outerFirst, "first");
        outer->addTab(inner, "inner");
        auto* innerFirst = new QWidget;
        auto* innerSecond = new QWidget;
        auto* target = new QLineEdit(innerSecond);
        inner->addTab(innerFirst, "a");
        inner->addTab(innerSecond, "b");
        window.show();

        TabWidget::MarkTabActivity(target);
        QCOMPARE(TabColour(*outer, 1), QColor(Qt::blue));
        QCOMPARE(TabColour(*inner, 1), QColor(Qt::blue));
        QVERIFY(!TabColour(*outer, 0).isValid());

        // Showing the outer page clears the outer mark only. The inner tab stays blue until it is
        // selected too, since its content is still out of sight.
        outer->setCurrentIndex(1);
        QVERIFY(!TabColour(*outer, 1).isValid());
        QCOMPARE(TabColour(*inner, 1), QColor(Qt::blue));
        inner->setCurrentIndex(1);
        QVERIFY(!TabColour(*inner, 1).isValid());

        // On the current page of every enclosing tab widget nothing changes.
        TabWidget::MarkTabActivity(target);
        QVERIFY(!TabColour(*outer, 1).isValid());
        QVERIFY(!TabColour(*inner, 1).isValid());
    }

    // The page is not the current one, so the missing colour is due to the container being a plain
    // QTabWidget.
    void plainTabWidgetsAreNotMarked()
    {
        QWidget window;
        auto* plain = new QTabWidget(&window);
        plain->addTab(new QWidget, "first");
        auto* page = new QWidget;
        plain->addTab(page, "second");
        TabWidget::MarkTabActivity(page);
        QVERIFY(!plain->tabBar()->tabTextColor(1).isValid());
    }

    void focusGoesToTheHighestPriorityWhenATabIsShown()
    {
        QWidget window;
        auto* tabs = new TabWidget(&window);
        tabs->addTab(new QLineEdit, "start");
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* firstOne = new QLineEdit;
        auto* secondOne = new QLineEdit;
        auto* hidden = new QWidget;
        auto* underHidden = new QLineEdit(hidden);
        auto* two = new QLineEdit;
        for (QWidget* widget : std::initializer_list<QWidget*>{firstOne, secondOne, hidden, two})
            layout->addWidget(widget);
        tabs->addTab(page, "page");
        window.show();
        // Without an active window QApplication::focusWidget() would not report the widget that
        // received the focus.
        QApplication::setActiveWindow(&window);
        hidden->hide();
        RegisterWidgetForTabFocus(firstOne, 1);
        RegisterWidgetForTabFocus(secondOne, 1);
        // The highest number of all, but its parent is hidden, so it must be passed over.
        RegisterWidgetForTabFocus(underHidden, 5);

        tabs->setCurrentIndex(1);
        // Two visible candidates tie at priority 1, and the focus goes to the one that is first in
        // both layout and registration.
        QCOMPARE(QApplication::focusWidget(), firstOne);

        // Selecting the page that is already current would change nothing, so the test leaves it
        // and comes back to trigger a new choice. The priority 2 registered in between then beats
        // both widgets with 1.
        tabs->setCurrentIndex(0);
        RegisterWidgetForTabFocus(two, 2);
        tabs->setCurrentIndex(1);
        QCOMPARE(QApplication::focusWidget(), two);
    }

    // The line edit on page "b" could take the focus but has no registered priority, so the focus
    // stays on the edit outside the tabs.
    void pageWithoutPrioritiesKeepsTheFocus()
    {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* tabs = new TabWidget(&window);
        tabs->addTab(new QWidget, "a");
        tabs->addTab(new QLineEdit, "b");
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        tabs->setCurrentIndex(1);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    // The search climbs through the parents, here from a line edit two levels below the page, and
    // reports the page's index through the second argument.
    void widgetTabWidgetOfPagesAndOfLooseWidgets()
    {
        QWidget window;
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, "a");
        auto* page = new QWidget;
        auto* deep = new QLineEdit(new QWidget(page));
        tabs->addTab(page, "b");
        auto* loose = new QLineEdit(&window);

        int index = -5;
        QCOMPARE(GetWidgetTabWidget(deep, index), tabs);
        QCOMPARE(index, 1);
        // A value that can't be a tab index shows that the argument is left untouched when no tab
        // widget encloses the widget.
        index = -5;
        QCOMPARE(GetWidgetTabWidget(loose, index), static_cast<QTabWidget*>(nullptr));
        QCOMPARE(index, -5);
    }

    // The target is itself a page of the inner tabs, not a child of one, and its page must still
    // be selected.
    void focusWidgetAndParentsShowsEveryEnclosingPage()
    {
        QWidget window;
        auto* outer = new TabWidget(&window);
        outer->addTab(new QWidget, "a");
        auto* inner = new TabWidget;
        outer->addTab(inner, "b");
        inner->addTab(new QWidget, "c");
        auto* target = new QLineEdit;
        inner->addTab(target, "d");
        window.show();
        QApplication::setActiveWindow(&window);
        FocusWidgetAndParents(target);
        QCOMPARE(outer->currentIndex(), 1);
        QCOMPARE(inner->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), target);
    }

    void treeReportsKeysBeforeHandlingThem()
    {
        TreeWidget tree;
        tree.setColumnCount(1);
        for (const char* text : {"a", "b"})
            new QTreeWidgetItem(&tree, QStringList(text));
        tree.setCurrentItem(tree.topLevelItem(0));
        // Starts as null, so the later comparison with row 0 also fails if the signal never
        // arrives.
        QTreeWidgetItem* currentWhenReported = nullptr;
        connect(&tree, &TreeWidget::KeyPressed, this,
                [&](QKeyEvent* ip_event) {
                    QCOMPARE(ip_event->key(), int(Qt::Key_Down));
                    currentWhenReported = tree.currentItem();
                });
        QTest::keyClick(&tree, Qt::Key_Down);
        // The handler still saw row 0 as current, and row 1 became current only afterwards, so the
        // signal comes before the tree acts on the key.
        QCOMPARE(currentWhenReported, tree.topLevelItem(0));
        QCOMPARE(tree.currentItem(), tree.topLevelItem(1));
    }
};

QTEST_MAIN(TestSortableWidgets)
#include "tst_sortable_widgets.moc"

/*
 * Checks that SizeManager remembers the geometry of windows, tree columns and splitters under a
 * name and hands it to later widgets registered with that name. Most tests register one widget to
 * create the record, then register or change another and compare the two. FakeWindow logs the
 * requests it receives, while trees and splitters are real Qt widgets whose sizes are read back.
 * The records live in the global store d, which init empties before each test.
 */
#include "store/Data.h"
#include "store/DataSaver.h"
#include "ui_services/ResizableWindow.h"
#include "ui_services/SizeManager.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// A window stand-in that records what the size memory asks of it.
class FakeWindow : public ResizableWindow {
public:
    int m_x = 10, m_y = 20, m_width = 300, m_height = 200;
    // Filled by SetPosition and SetSize alone, in call order, so an empty list means that nothing
    // was applied to the window.
    QStringList m_calls;
    int GetX() override { return m_x; }
    int GetY() override { return m_y; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    void SetPosition(int i_x, int i_y) override
    {
        m_x = i_x;
        m_y = i_y;
        m_calls << QString("position %1,%2").arg(i_x).arg(i_y);
    }
    void SetSize(int i_width, int i_height) override
    {
        m_width = i_width;
        m_height = i_height;
        m_calls << QString("size %1x%2").arg(i_width).arg(i_height);
    }
    // Plays a move made from outside: it reports the new place through the signal and adds nothing
    // to m_calls.
    void MoveTo(int i_x, int i_y)
    {
        m_x = i_x;
        m_y = i_y;
        emit WindowMoved(i_x, i_y);
    }
};

// The tree has no parent, so the caller owns it. Section widths start at 50, 51, 52 and so on,
// which keeps the columns distinguishable.
QTreeWidget* NewTree(int i_columns, bool i_stretch)
{
    auto* tree = new QTreeWidget;
    tree->setColumnCount(i_columns);
    tree->header()->setStretchLastSection(i_stretch);
    for (int column = 0; column < i_columns; ++column)
        tree->header()->resizeSection(column, 50 + column);
    return tree;
}

} // namespace

// The size memory: first registration records, later ones apply, and live
// widgets of one name stay in step.
class TestSizeManager : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSaver> m_saver;
    // Declared after m_saver so that it is destroyed first; init and cleanupTestCase keep the same
    // order when they reset the two.
    std::unique_ptr<SizeManager> m_sizes;

private slots:
    void init()
    {
        m_sizes.reset();
        m_saver.reset();
        d.Reset();
        m_saver = std::make_unique<DataSaver>();
        m_sizes = std::make_unique<SizeManager>();
    }

    void cleanupTestCase()
    {
        m_sizes.reset();
        m_saver.reset();
        d.Reset();
    }

    // The second window starts at 0,0 so that the position it receives can only come from the
    // first one's record. Position is applied before size.
    void windowIsRecordedThenRestored()
    {
        FakeWindow first;
        m_sizes->RegisterResizableWindow("main_window", &first);
        QVERIFY(first.m_calls.isEmpty());
        FakeWindow second;
        second.m_x = second.m_y = 0;
        m_sizes->RegisterResizableWindow("main_window", &second);
        QCOMPARE(second.m_calls, QStringList({"position 10,20", "size 300x200"}));
    }

    // The limit itself is still accepted: x = 800 stays and 801 becomes 50. Each coordinate is
    // judged alone, so 30,601 turns into 30,50 with x kept.
    void offScreenPositionsBecome50_data()
    {
        // The offscreen platform's screen is 800 x 600.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("applied");
        QTest::newRow("negative x") << -20 << 30 << "position 50,30";
        QTest::newRow("x at the width stays") << 800 << 30 << "position 800,30";
        QTest::newRow("x past the width") << 801 << 30 << "position 50,30";
        QTest::newRow("y past the height") << 30 << 601 << "position 30,50";
    }

    void offScreenPositionsBecome50()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        FakeWindow first;
        first.m_x = x;
        first.m_y = y;
        m_sizes->RegisterResizableWindow("main_window", &first);
        FakeWindow second;
        m_sizes->RegisterResizableWindow("main_window", &second);
        // The first call is the position; the size that follows it doesn't matter here.
        QTEST(second.m_calls.first(), "applied");
    }

    // Once the window moves from x = 100 to 200, no record uses the value 100 any more, so its
    // item must leave the store while the window's record points to 200.
    void movingDropsTheOrphanedValueItem()
    {
        FakeWindow window;
        window.m_x = 100;
        m_sizes->RegisterResizableWindow("main_window", &window);
        window.MoveTo(200, 20);
        QVERIFY(d.GetType("sizer_x")->HasItem(100).IsNull());
        QCOMPARE(Item("sizer_window", "main_window")["sizer_x"].AsInt(), 200);
    }

    // With four columns, a stretched last section leaves three column records; without stretching
    // all four are kept.
    void stretchedLastColumnIsNotStored_data()
    {
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<int>("records");
        QTest::newRow("stretched") << true << 3;
        QTest::newRow("not stretched") << false << 4;
    }

    void stretchedLastColumnIsNotStored()
    {
        QFETCH(bool, stretch);
        std::unique_ptr<QTreeWidget> tree(NewTree(4, stretch));
        m_sizes->RegisterTreeWidget("user_list", tree.get());
        QTEST(int(Item("sizer_tree", "user_list").GetItemCount("sizer_tree_column")), "records");
    }

    void treesOfOneNameStayInStep()
    {
        std::unique_ptr<QTreeWidget> one(NewTree(3, true));
        // A plain pointer, because this tree is deleted halfway through to show that the remaining
        // two still follow each other.
        auto* two = NewTree(3, true);
        std::unique_ptr<QTreeWidget> three(NewTree(3, true));
        m_sizes->RegisterTreeWidget("room_user_list", one.get());
        m_sizes->RegisterTreeWidget("room_user_list", two);
        m_sizes->RegisterTreeWidget("room_user_list", three.get());
        one->header()->resizeSection(1, 140);
        QCOMPARE(two->header()->sectionSize(1), 140);
        delete two;
        three->header()->resizeSection(0, 90);
        QCOMPARE(one->header()->sectionSize(0), 90);
        // A new tree of the name takes the stored widths.
        std::unique_ptr<QTreeWidget> later(NewTree(3, true));
        // The stored widths come from two different trees: 140 was set on the first and 90 on the
        // third.
        m_sizes->RegisterTreeWidget("room_user_list", later.get());
        QCOMPARE(later->header()->sectionSize(0), 90);
        QCOMPARE(later->header()->sectionSize(1), 140);
    }

    void splittersOfOneNameStayInStep()
    {
        QWidget host;
        host.resize(400, 300);
        auto makeSplitter = [&] {
            auto* splitter = new QSplitter(&host);
            splitter->resize(400, 300);
            splitter->addWidget(new QWidget);
            splitter->addWidget(new QWidget);
            return splitter;
        };
        QSplitter* one = makeSplitter();
        QSplitter* two = makeSplitter();
        // The sizes are requests that the splitter fits to its real width less the handle, so the
        // checks compare the splitters with each other and not with 100 and 300.
        one->setSizes({100, 300});
        m_sizes->RegisterSplitter("room_splitter", one, {});
        m_sizes->RegisterSplitter("room_splitter", two, {});
        QCOMPARE(two->sizes(), one->sizes());
        // Guards against both splitters merely sharing an even split, which would also pass the
        // equality check.
        QVERIFY(two->sizes().first() < two->sizes().last());
        one->setSizes({250, 150});
        // setSizes doesn't emit splitterMoved, which Qt reserves for a moved handle, so the signal
        // is raised by hand to stand for a drag.
        emit one->splitterMoved(250, 1);
        QCOMPARE(two->sizes(), one->sizes());
        QVERIFY(two->sizes().first() > two->sizes().last());
    }

    // The window and the tree are still alive and registered when the settings are cleared. Both
    // the records and the value items they pointed to must be gone, so each type is counted
    // separately.
    void clearingForgetsEveryRecordAndValue()
    {
        FakeWindow window;
        m_sizes->RegisterResizableWindow("main_window", &window);
        std::unique_ptr<QTreeWidget> tree(NewTree(3, false));
        m_sizes->RegisterTreeWidget("download_list", tree.get());
        m_sizes->ClearSizeSettings();
        for (const char* type : {"sizer_window", "sizer_tree", "sizer_tree_column", "sizer_x", "sizer_size",
                                 "sizer_tree_column_number"})
            QCOMPARE(d.GetType(type)->ItemCount(), size_t(0));
    }
};

QTEST_MAIN(TestSizeManager)
#include "tst_sizemanager.moc"

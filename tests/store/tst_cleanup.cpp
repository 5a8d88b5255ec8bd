#include "store/Data.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <unistd.h>

namespace {

// While set, the first request for at least this many bytes fails as an
// exhausted heap would, and the heap works again.
std::atomic<std::size_t> failFromBytes{0};

void* Allocate(std::size_t i_size)
{
    std::size_t failFrom = failFromBytes.load();
    if (failFrom != 0 && i_size >= failFrom && failFromBytes.compare_exchange_strong(failFrom, 0))
        throw std::bad_alloc();
    if (void* block = std::malloc(i_size ? i_size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

// The heap of this test binary: malloc, with the failure above.
void* operator new(std::size_t i_size) { return Allocate(i_size); }
void* operator new[](std::size_t i_size) { return Allocate(i_size); }
void* operator new(std::size_t i_size, const std::nothrow_t&) noexcept { return std::malloc(i_size ? i_size : 1); }
void* operator new[](std::size_t i_size, const std::nothrow_t&) noexcept { return std::malloc(i_size ? i_size : 1); }
void operator delete(void* ip_block) noexcept { std::free(ip_block); }
void operator delete[](void* ip_block) noexcept { std::free(ip_block); }
void operator delete(void* ip_block, std::size_t) noexcept { std::free(ip_block); }
void operator delete[](void* ip_block, std::size_t) noexcept { std::free(ip_block); }
void operator delete(void* ip_block, const std::nothrow_t&) noexcept { std::free(ip_block); }
void operator delete[](void* ip_block, const std::nothrow_t&) noexcept { std::free(ip_block); }

namespace {

// Sends standard output to a temporary file while alive and hands back what was written.
class StdoutCapture {
public:
    StdoutCapture()
    {
        m_file.open();
        std::cout.flush();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { Restore(); }
    QStringList Lines()
    {
        Restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Counts the item-removed events of the store per item.
class RemovalCounter : public DataHandler {
public:
    QMap<ItemBody*, int> m_counts;
    int m_total = 0;
    explicit RemovalCounter(Data& io_data)
    {
        io_data.m_itemRemovedEvent.AddHandler(new EventHandler<RemovalCounter, Item>(this, &RemovalCounter::OnRemoved));
    }
    void OnRemoved(Item i_item)
    {
        ++m_counts[i_item.Body()];
        ++m_total;
    }
};

const QRegularExpression skipLine("^(\\d+) or fewer items to remove, skipping, \\d+ milliseconds elapsed\\. $");
const QRegularExpression countLine("^(\\d+) total items, (\\d+) connected items\\.$");
const QRegularExpression removalLine("^(\\d+) disconnected items removed, \\d+ milliseconds elapsed\\. $");

} // namespace

// The clean-up of unreachable items: what it removes, when it skips, what it prints.
class TestCleanup : public QObject {
    Q_OBJECT

    Type* m_root = nullptr;   // Primary
    Type* m_record = nullptr; // Secondary, related to itself for chains
    Type* m_flag = nullptr;   // Tertiary

    Item Root(int n) { return m_root->NewItem(Value(n)); }
    Item Record(int n) { return m_record->NewItem(Value(n)); }
    Item Flag(int n) { return m_flag->NewItem(Value(n)); }

    // Unconnected records numbered from 100000 up.
    QList<Item> AddOrphans(int i_count)
    {
        QList<Item> orphans;
        for (int n = 0; n < i_count; ++n)
            orphans << Record(100000 + n);
        return orphans;
    }

    // Removed items are freed after the run: look them up again by value.
    struct Handle {
        Type* mp_type;
        std::string m_value;
    };
    static Handle H(const Item& i_item) { return Handle{i_item.GetType(), i_item.AsStdString()}; }
    static QList<Handle> H(const QList<Item>& i_items)
    {
        QList<Handle> handles;
        for (const Item& item : i_items)
            handles << H(item);
        return handles;
    }
    static bool Gone(const Handle& i_handle) { return i_handle.mp_type->HasItem(i_handle.m_value).IsNull(); }

private slots:
    void init()
    {
        d.Reset();
        m_root = d.NewType("root", Primary, false, true);
        m_record = d.NewType("record", Secondary, false, true);
        m_flag = d.NewType("flag", Tertiary, false, true);
        m_root->RelateToType(m_record, Many, Many, false);
        m_root->RelateToType(m_flag, Many, Many, false);
        m_flag->RelateToType(m_record, Many, Many, false);
        m_record->RelateToType(m_record, Many, Many, false);
    }

    void cleanupTestCase() { d.Reset(); }

    // The threshold applies after a pass that reached something beyond the roots.
    void thresholdAfterGrowingMark_data()
    {
        QTest::addColumn<int>("orphans");
        QTest::addColumn<bool>("skips");
        QTest::newRow("999 unreachable") << 999 << true;
        QTest::newRow("1000 unreachable") << 1000 << false;
    }
    void thresholdAfterGrowingMark()
    {
        QFETCH(int, orphans);
        QFETCH(bool, skips);
        Root(1) += Record(1);
        const QList<Handle> doomed = H(AddOrphans(orphans));
        RemovalCounter counter(d);

        StdoutCapture capture;
        const int removed = d.RemoveDisconnectedItems();
        const QStringList lines = capture.Lines();

        if (skips) {
            QCOMPARE(removed, 0);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(skipLine.match(lines[0]).hasMatch(), qPrintable(lines[0]));
            QCOMPARE(skipLine.match(lines[0]).captured(1), QString::number(orphans));
            QCOMPARE(counter.m_total, 0);
            QCOMPARE(int(m_record->ItemCount()), orphans + 1);
            return;
        }
        QCOMPARE(removed, orphans);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("%1 total items, 2 connected items.").arg(orphans + 2));
        QVERIFY2(removalLine.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(removalLine.match(lines[1]).captured(1), QString::number(orphans));
        QVERIFY(std::all_of(doomed.begin(), doomed.end(), Gone));
        QCOMPARE(counter.m_total, orphans);
        QCOMPARE(int(m_record->ItemCount()), 1);
    }

    // When marking reaches nothing beyond the roots, even a few items are swept.
    void sweepsWhenRootsReachNothing()
    {
        Root(1);
        Root(2);
        const QList<Handle> doomed = H(AddOrphans(5));
        StdoutCapture capture;
        QCOMPARE(d.RemoveDisconnectedItems(), 5);
        const QStringList lines = capture.Lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("7 total items, 2 connected items."));
        QVERIFY(std::all_of(doomed.begin(), doomed.end(), Gone));
        QCOMPARE(int(m_root->ItemCount()), 2);
    }

    // Which items survive: roots always; records reached through roots and
    // records; nothing reached only through a Tertiary item.
    void reachability()
    {
        const Handle lonelyRoot = H(Root(1));
        Item root = Root(2);
        Item sharedFlag = Flag(1);
        root += sharedFlag;
        Item behindFlag = Record(1);
        sharedFlag += behindFlag;
        Item direct = Record(2);
        root += direct;
        direct += sharedFlag;
        const Handle orphanFlag = H(Flag(2));
        // A long chain of records whose addresses decrease along the chain.
        QList<Item> chain;
        for (int n = 0; n < 3000; ++n)
            chain << Record(1000 + n);
        std::sort(chain.begin(), chain.end(), [](const Item& a, const Item& b) { return b < a; });
        direct += chain.front();
        for (int n = 1; n < chain.size(); ++n)
            chain[n - 1] += chain[n];
        Item chainFlag = Flag(3);
        chain.back() += chainFlag;
        Item behindChainFlag = Record(3);
        chainFlag += behindChainFlag;
        const QList<Handle> orphans = H(AddOrphans(1000));
        const QList<Handle> survivors = H(QList<Item>{root, sharedFlag, direct, chainFlag} + chain);
        const QList<Handle> removedOnes = H(QList<Item>{behindFlag, behindChainFlag});

        StdoutCapture capture;
        QCOMPARE(d.RemoveDisconnectedItems(), 1000 + 3);
        const QStringList lines = capture.Lines();
        QCOMPARE(lines.value(0), QString("4008 total items, 3005 connected items."));

        QVERIFY(!Gone(lonelyRoot));
        QVERIFY(std::none_of(survivors.begin(), survivors.end(), Gone));
        QVERIFY(std::all_of(removedOnes.begin(), removedOnes.end(), Gone));
        QVERIFY(Gone(orphanFlag));
        QVERIFY(std::all_of(orphans.begin(), orphans.end(), Gone));
    }

    // What one clean-up reached is not taken as reached by the next, whether
    // the first one swept or skipped: a record cut off since then goes.
    void laterCleanUpSeesItemsCutOff_data()
    {
        QTest::addColumn<int>("orphans");
        QTest::newRow("first one skips") << 0;
        QTest::newRow("first one sweeps") << 1000;
    }
    void laterCleanUpSeesItemsCutOff()
    {
        QFETCH(int, orphans);
        Item root = Root(1);
        Item record = Record(1);
        root += record;
        AddOrphans(orphans);
        StdoutCapture capture;
        QCOMPARE(d.RemoveDisconnectedItems(), orphans);
        const Handle cut = H(record);
        root -= record;
        QCOMPARE(d.RemoveDisconnectedItems(), 1);
        capture.Lines();
        QVERIFY(Gone(cut));
        QCOMPARE(int(m_record->ItemCount()), 0);
    }

    // A clean-up cut short by an exception leaves no item marked as reached:
    // the next one follows every item again, and 3000 records that a root
    // reaches all stay. The heap fails as the work list of the marking grows
    // past 1024 entries (a root with 1500 records, each holding one more), or
    // as the list of unreached items does (a chain of records beside 1100
    // unconnected ones).
    void interruptedCleanUpLeavesNoMarks_data()
    {
        QTest::addColumn<bool>("chain");
        QTest::addColumn<int>("orphans");
        QTest::newRow("while marking") << false << 0;
        QTest::newRow("while listing the unreached") << true << 1100;
    }
    void interruptedCleanUpLeavesNoMarks()
    {
        QFETCH(bool, chain);
        QFETCH(int, orphans);
        Item root = Root(1);
        QList<Item> reachable;
        for (int n = 0; n < 3000; ++n)
            reachable << Record(1000 + n);
        for (int n = 0; n < 3000; n += 2) {
            (chain && n > 0 ? reachable[n - 1] : root) += reachable[n];
            reachable[n] += reachable[n + 1];
        }
        const QList<Handle> kept = H(reachable);
        const QList<Handle> doomed = H(AddOrphans(orphans));

        StdoutCapture capture;
        bool cutShort = false;
        failFromBytes = 10000;
        try {
            d.RemoveDisconnectedItems();
        } catch (const std::bad_alloc&) {
            cutShort = true;
        }
        failFromBytes = 0;
        const int removed = d.RemoveDisconnectedItems();
        capture.Lines();
        QVERIFY(cutShort);
        QCOMPARE(removed, orphans);
        QCOMPARE(int(std::count_if(kept.begin(), kept.end(), Gone)), 0);
        QVERIFY(std::all_of(doomed.begin(), doomed.end(), Gone));
        QCOMPARE(int(m_record->ItemCount()), 3000);
    }

    // A removal handler that removes another doomed item before its turn:
    // every item is removed once and the sweep goes on.
    void handlerRemovesDoomedItem()
    {
        Root(1) += Record(1);
        const QList<Item> orphans = AddOrphans(1200);
        const QList<Handle> doomed = H(orphans);
        class Remover : public DataHandler {
        public:
            QList<Item> m_targets;
            void OnRemoved(Item i_item)
            {
                // Each orphan at an even place in identity order takes the next one with it.
                const int at = m_targets.indexOf(i_item);
                if (at >= 0 && at % 2 == 0 && at + 1 < m_targets.size())
                    m_targets[at + 1].Remove();
            }
        } remover;
        remover.m_targets = orphans;
        std::sort(remover.m_targets.begin(), remover.m_targets.end());
        m_record->m_itemRemovedEvent.AddHandler(new EventHandler<Remover, Item>(&remover, &Remover::OnRemoved));
        RemovalCounter counter(d);

        StdoutCapture capture;
        const int removed = d.RemoveDisconnectedItems();
        capture.Lines();
        QVERIFY(std::all_of(doomed.begin(), doomed.end(), Gone));
        QCOMPARE(counter.m_total, 1200);
        for (int count : counter.m_counts)
            QCOMPARE(count, 1);
        // The sweep reports what it removed itself: the handler took the rest.
        QCOMPARE(removed, 600);
        QCOMPARE(int(m_record->ItemCount()), 1);
    }
};

QTEST_GUILESS_MAIN(TestCleanup)
#include "tst_cleanup.moc"

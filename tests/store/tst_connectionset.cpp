#include "store/ConnectionSet.h"
#include "store/ItemBody.h"

#include <QtTest>
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

// The one-word connection set against a plain ordered set, through random
// inserts, erases and copies across the inline, small-array and packed forms.
class TestConnectionSet : public QObject {
    Q_OBJECT

    struct FreeBody {
        void operator()(ItemBody* ip_body) const { ItemBody::Free(ip_body); }
    };
    using BodyPtr = std::unique_ptr<ItemBody, FreeBody>;
    static BodyPtr NewBody(const Value& i_value) { return BodyPtr(ItemBody::New(nullptr, i_value.View())); }

    static std::vector<Item> Items(const ConnectionSet& i_set) { return {i_set.begin(), i_set.end()}; }
    static std::vector<Item> Items(const std::set<Item>& i_set) { return {i_set.begin(), i_set.end()}; }

private slots:
    // Random inserts, erases and copies against a model set: a few items stay
    // in one small array, many cross into a packed set, and thousands spread
    // over many of its chunks, which split and join as the set grows and
    // thins out. Every "longEvery"th body holds a long value and lies far
    // from the others, so that gaps between items take several code bytes.
    void behavesLikeAnOrderedSet_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("longEvery");
        QTest::addColumn<int>("steps");
        QTest::newRow("few") << 6 << 0 << 5000;
        QTest::newRow("many") << 80 << 0 << 5000;
        QTest::newRow("chunks, close items") << 3000 << 0 << 20000;
        QTest::newRow("chunks, far items") << 3000 << 3 << 20000;
    }

    void behavesLikeAnOrderedSet()
    {
        QFETCH(int, items);
        QFETCH(int, longEvery);
        QFETCH(int, steps);
        std::vector<BodyPtr> bodies;
        for (int n = 0; n < items; ++n)
            bodies.push_back(NewBody(longEvery && n % longEvery == 0 ? Value(std::string(600, 'x') + std::to_string(n))
                                                                     : Value(n)));
        std::mt19937 random(7);
        ConnectionSet set;
        std::set<Item> model;
        for (int step = 0; step < steps; ++step) {
            const Item item(bodies[random() % bodies.size()].get());
            // The first half mostly inserts, so that the set spreads over many
            // chunks; the second half only erases, so that chunks thin out and join.
            const unsigned roll = random() % 4;
            const bool growing = step < steps / 2;
            if (roll == 3) {
                const ConnectionSet copy = set;
                set = copy;
            } else if (growing && roll < 2) {
                set.insert(item);
                model.insert(item);
            } else {
                set.erase(item);
                model.erase(item);
            }
            QCOMPARE(set.size(), model.size());
            QCOMPARE(set.empty(), model.empty());
            QVERIFY(Items(set) == Items(model));
            if (!model.empty())
                QCOMPARE(set.First(), *model.begin());
            QCOMPARE(set.HasItem(item), model.count(item) == 1);
        }
    }

    // Items made in address order fill one chunk after another from the end;
    // in reverse order every chunk fills from its front and splits.
    void orderedInsertsKeepEveryItem_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::newRow("ascending") << true;
        QTest::newRow("descending") << false;
    }

    void orderedInsertsKeepEveryItem()
    {
        QFETCH(bool, ascending);
        std::vector<BodyPtr> bodies;
        for (int n = 0; n < 5000; ++n)
            bodies.push_back(NewBody(Value(n)));
        std::vector<Item> items;
        for (const BodyPtr& body : bodies)
            items.emplace_back(body.get());
        std::sort(items.begin(), items.end());
        ConnectionSet set;
        for (size_t n = 0; n < items.size(); ++n)
            set.insert(items[ascending ? n : items.size() - 1 - n]);
        QVERIFY(Items(set) == items);
        for (const Item& item : items)
            QVERIFY(set.HasItem(item));
        for (size_t n = 0; n < items.size(); n += 2)
            set.erase(items[n]);
        QCOMPARE(set.size(), items.size() / 2);
        for (size_t n = 0; n < items.size(); ++n)
            QCOMPARE(set.HasItem(items[n]), n % 2 == 1);
    }

    void copiesAreIndependent()
    {
        const BodyPtr a = NewBody(Value("a")), b = NewBody(Value("b"));
        ConnectionSet set;
        set.insert(Item(a.get()));
        set.insert(Item(b.get()));
        ConnectionSet copy = set;
        set.erase(Item(a.get()));
        QCOMPARE(copy.size(), size_t(2));
        QCOMPARE(set.size(), size_t(1));
        ConnectionSet moved = std::move(copy);
        QCOMPARE(moved.size(), size_t(2));
        QVERIFY(copy.empty());
    }
};

QTEST_GUILESS_MAIN(TestConnectionSet)
#include "tst_connectionset.moc"

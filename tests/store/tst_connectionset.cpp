#include "store/ConnectionSet.h"
#include "store/ItemBody.h"

#include <QtTest>
#include <memory>
#include <random>
#include <set>
#include <vector>

// The one-word connection set against a plain ordered set, through random
// inserts, erases and copies across the inline and B-tree forms.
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
    // in one small array, many cross into a B-tree.
    void behavesLikeAnOrderedSet_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("few") << 6;
        QTest::newRow("many") << 80;
    }

    void behavesLikeAnOrderedSet()
    {
        QFETCH(int, items);
        std::vector<BodyPtr> bodies;
        for (int n = 0; n < items; ++n)
            bodies.push_back(NewBody(Value(n)));
        std::mt19937 random(7);
        ConnectionSet set;
        std::set<Item> model;
        for (int step = 0; step < 5000; ++step) {
            const Item item(bodies[random() % bodies.size()].get());
            switch (random() % 3) {
            case 0:
                set.insert(item);
                model.insert(item);
                break;
            case 1:
                set.erase(item);
                model.erase(item);
                break;
            default: {
                const ConnectionSet copy = set;
                set = copy;
                break;
            }
            }
            QCOMPARE(set.size(), model.size());
            QCOMPARE(set.empty(), model.empty());
            QVERIFY(Items(set) == Items(model));
            if (!model.empty())
                QCOMPARE(set.First(), *model.begin());
            QCOMPARE(set.HasItem(item), model.count(item) == 1);
        }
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

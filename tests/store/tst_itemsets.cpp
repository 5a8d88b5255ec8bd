/*
 * Exercises item sets against the global store d: set algebra, filters by connection, queries by
 * type name, and sorting. Before every test, init clears the store and declares the same four
 * types, so a test may create, link and remove items freely. A test links items with +=, gathers
 * them in an ItemSet, and compares results as sets or, where order matters, as the strings that
 * Values reads out in list order. Ties are expected in the order ByIdentity computes, since
 * addresses can differ between runs.
 */
#include "store/Data.h"
#include "support/EventRecorder.h"

#include <QtTest>
#include <algorithm>

// Set algebra, connection filters, store queries and sorting of item sets.
class TestItemSets : public QObject {
    Q_OBJECT

    static QStringList Values(const ItemList& i_list)
    {
        QStringList values;
        for (const Item& item : i_list)
            values << item.AsString();
        return values;
    }

    // The expected order of equal keys is identity order, which is address order.
    static QStringList ByIdentity(std::vector<Item> i_items)
    {
        // Works on a by-value copy, so a caller that goes on using its own vector keeps it in the
        // order it built.
        std::sort(i_items.begin(), i_items.end());
        QStringList values;
        for (const Item& item : i_items)
            values << item.AsString();
        return values;
    }

private slots:
    void init()
    {
        // The store is global, so items and types of the previous test must go before the names
        // are declared again.
        d.Reset();
        Type* user = d.NewType("user", Primary, false, true);
        Type* room = d.NewType("room", Primary, false, true);
        Type* speed = d.NewType("speed", Tertiary, false, true);
        // The only type here with a false last flag. Tests make its items with NewItem and look
        // them up with HasItem instead of naming a value.
        Type* plain = d.NewType("plain", Primary, false, false);
        // Many on both sides lets two users share a room and one user hold several rooms, which
        // countsAndUnions and itemSubset depend on.
        user->RelateToType(room, Many, Many, false);
        user->RelateToType(speed, Many, One, false);
        (void)plain;
    }

    // init clears only before a test, so the items of the last one are dropped here.
    void cleanupTestCase() { d.Reset(); }

    void algebraAndFirstMember()
    {
        // With a = {x, y} and b = {y, z}, the difference is {x} and the common part is {y}. Naming
        // user "y" twice yields the same item, or the sets would share nothing.
        ItemSet a, b;
        a.insert(Item("user", "x"));
        a.insert(Item("user", "y"));
        b.insert(Item("user", "y"));
        b.insert(Item("user", "z"));
        // A set converts to its first member, and an empty set to the null item.
        QCOMPARE(Item(ItemSet()), Item());
        QCOMPARE(Item(a), *a.begin());
        QCOMPARE((a - b).size(), size_t(1));
        QCOMPARE(a.Common(b), ItemSet({Item("user", "y")}));
        QVERIFY((a - a).empty());
        ItemSet self = a;
        // Source and target are the same object here, so adding must cope with reading the set it
        // is changing.
        self.Add(self);
        QCOMPARE(self, a);
        // b also holds z, which self lacks; removing an absent member has no effect.
        self.Remove(b);
        QCOMPARE(self, a - b);
    }

    void filters()
    {
        // z stays without any connection, so it belongs in every NotConnected result.
        Item x("user", "x"), y("user", "y"), z("user", "z");
        Item r("room", "r");
        x += r;
        y += Item("speed", "5");
        ItemSet users = d.GetType("user")->GetItems();
        const ItemSet none;
        QCOMPARE(users.Connected(r), ItemSet({x}));
        QCOMPARE(users.NotConnected(r), ItemSet({y, z}));
        // A null item and an empty set connect to nothing: Connected gives the empty set and
        // NotConnected gives all users back.
        QVERIFY(users.Connected(Item()).empty());
        QCOMPARE(users.NotConnected(Item()), users);
        QVERIFY(users.Connected(none).empty());
        QCOMPARE(users.NotConnected(none), users);
        QCOMPARE(users.Connected("room"), ItemSet({x}));
        QCOMPARE(users.NotConnected("speed"), ItemSet({x, z}));
        QCOMPARE(users.Connected("room", "r"), ItemSet({x}));
        // A missing value is never created, even on a create-on-get type.
        QVERIFY(users.Connected("room", "missing").empty());
        QCOMPARE(users.NotConnected("room", "missing"), users);
        // HasItem looks up without creating, so it can show that the two filters above left no
        // "missing" room behind.
        QVERIFY(d.GetType("room")->HasItem("missing").IsNull());
        QVERIFY(i("room", "missing").empty());
        QCOMPARE(i("room", "r"), ItemSet({r}));
        // Walking either side gives the same answer.
        ItemSet rooms = g("room");
        QCOMPARE(rooms.Connected(users), ItemSet({r}));
        QCOMPARE(users.Connected(rooms), ItemSet({x}));
    }

    void countsAndUnions()
    {
        Item x("user", "x"), y("user", "y");
        Item r("room", "r");
        x += r;
        y += r;
        ItemSet both({x, y});
        // The count is of links, one from x and one from y, while GetItems is a union that holds
        // the shared room once.
        QCOMPARE(both.GetItemCount("room"), qint64(2));
        QCOMPARE(both.GetItems("room"), ItemSet({r}));
        // An empty set never looks the name up.
        QCOMPARE(ItemSet().GetItemCount("undeclared"), qint64(0));
        QVERIFY(ItemSet().GetItems("undeclared").empty());
        ItemSet().Disconnect("undeclared");
        both.Disconnect("room");
        // Checked from the room's side: both users must have let go of it.
        QVERIFY(r.IsDisconnectedFromAll());
    }

    void itemSubset()
    {
        Item x("user", "x"), y("user", "y"), lonely("user", "lonely");
        Item r1("room", "r1"), r2("room", "r2"), r3("room", "r3");
        x += r1; x += r2; x += r3;
        y += r2; y += r3;
        // A room qualifies only if every member of the set is connected to it: x has r1, r2 and
        // r3, y has r2 and r3, so r1 drops out. One member without rooms empties the result.
        QCOMPARE(d.GetItemSubset(ItemSet({x, y}), "room"), ItemSet({r2, r3}));
        QCOMPARE(d.GetItemSubset(ItemSet({x}), "room"), ItemSet({r1, r2, r3}));
        // No members means no rooms, not every room.
        QVERIFY(d.GetItemSubset(ItemSet(), "room").empty());
        QVERIFY(d.GetItemSubset(ItemSet({x, y, lonely}), "room").empty());
        QCOMPARE(d.GetItem(x, y, "room"), Item(ItemSet({r2, r3})));
        QVERIFY(d.GetItem(x, lonely, "room").IsNull());
    }

    void removeKeepsGoingWhenAHandlerRemovesAMember()
    {
        Item a("user", "a"), b("user", "b"), c("user", "c");
        EventRecorder recorder;
        recorder.WatchType(d.GetType("user"));
        // Whichever user goes first takes every other one with it.
        recorder.m_onLine = [&](const QString& i_line) {
            if (i_line.startsWith("removed"))
                d.GetType("user")->RemoveAllItems();
        };
        // The set still lists users that the handler has already removed, so Remove must pass over
        // them. Three "removed" lines mean each user was reported exactly once.
        ItemSet({a, b, c}).Remove();
        QCOMPARE(d.GetType("user")->ItemCount(), size_t(0));
        QCOMPARE(recorder.m_lines.filter("removed").size(), 3);
    }

    void alphabeticSort()
    {
        Type* plain = d.GetType("plain");
        ItemSet fruit({plain->NewItem("apple"), plain->NewItem("Banana"), plain->NewItem("cherry")});
        // The first flag selects ascending order, the second case sensitivity. With case, "Banana"
        // leads because capital letters have lower codes than small ones.
        QCOMPARE(Values(fruit.SortAlphabetic(true, false)), QStringList({"apple", "Banana", "cherry"}));
        QCOMPARE(Values(fruit.SortAlphabetic(true, true)), QStringList({"Banana", "apple", "cherry"}));
        QCOMPARE(Values(fruit.SortAlphabetic(false, false)), QStringList({"cherry", "Banana", "apple"}));
    }

    void descendingIsTheExactReverseIncludingTies()
    {
        Type* plain = d.GetType("plain");
        // Ignoring case, "b" and "B" tie, and "a" comes first in ascending order.
        ItemSet words({plain->NewItem("b"), plain->NewItem("B"), plain->NewItem("a")});
        const ItemList up = words.SortAlphabetic(true, false);
        ItemList down = words.SortAlphabetic(false, false);
        down.reverse();
        QCOMPARE(Values(up), Values(down));
        // mid(1) skips "a" and leaves just the tied pair, which must stand in identity order.
        QCOMPARE(Values(up).mid(1), ByIdentity({plain->HasItem("b"), plain->HasItem("B")}));
    }

    void numericSortByAttribute()
    {
        Item x("user", "x"), y("user", "y"), z("user", "z"), w("user", "w");
        x += Item("speed", "10");
        y += Item("speed", "9");
        z += Item("speed", "fast");
        // w has no speed and is left out.
        const ItemSet users({x, y, z, w});
        // "fast" is no number and sorts below 9, so z leads. As text the order is "10", "9",
        // "fast", which puts x first.
        QCOMPARE(Values(users.SortNumericBy("speed", true)), QStringList({"z", "y", "x"}));
        QCOMPARE(Values(users.SortNumericBy("speed", false)), QStringList({"x", "y", "z"}));
        QCOMPARE(Values(users.SortAlphabeticBy("speed", true, false)), QStringList({"x", "y", "z"}));
    }

    void comparisonSortIsStableFromIdentityOrder()
    {
        Type* plain = d.GetType("plain");
        std::vector<Item> items{plain->NewItem("1"), plain->NewItem("2"), plain->NewItem("3")};
        const ItemSet set(items.begin(), items.end());
        // A comparison that is false for every pair makes all items equal, so the identity order
        // must come through unchanged.
        QCOMPARE(Values(set.Sort([](const Item&, const Item&) { return false; })), ByIdentity(items));
        QCOMPARE(Values(set.Sort([](const Item& a, const Item& b) { return a.AsInt() > b.AsInt(); })),
                 QStringList({"3", "2", "1"}));
    }
};

QTEST_GUILESS_MAIN(TestItemSets)
#include "tst_itemsets.moc"

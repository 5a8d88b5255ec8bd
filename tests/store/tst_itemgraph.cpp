/*
 * Exercises the item graph through the shared store d. For each run init() resets d and declares
 * the same types and relations, so the tests can rely on the member pointers and on names such as
 * user and room. Tests of events let an EventRecorder watch types or the store, change the graph
 * and compare the recorded lines, often including their order. A table of failing calls checks
 * that errors leave the graph as it was, and a long random run compares the connections with a
 * model kept beside it.
 */
#include "store/Data.h"
#include "store/Settings.h"
#include "support/EventRecorder.h"
#include "support/ThrownPointer.h"

#include <QtTest>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

using StoreCall = std::function<void()>;
// QtTest stores column values as metatypes, so a callable has to be registered before a data row
// can carry it.
Q_DECLARE_METATYPE(StoreCall)

// Items, types, relations, connections and removal of the item graph.
class TestItemGraph : public QObject {
    Q_OBJECT

    Type* m_user = nullptr;
    Type* m_room = nullptr;
    Type* m_online = nullptr;   // value-less flag: user Many / One
    Type* m_country = nullptr;  // valued attribute: a user holds One
    Type* m_ticket = nullptr;   // value-less, One at both ends with user
    Type* m_plain = nullptr;    // valued, not create-on-get

    // How many items each type holds and how many connections a user has, to
    // prove a failed call changed nothing.
    QString Shape() const
    {
        // For the state built in failuresThrowAndChangeNothing() this gives "1 1 1 1 0 0 2": one
        // user, room, flag and country, no ticket or plain item, and two groups for the user.
        QString shape;
        for (Type* type : {m_user, m_room, m_online, m_country, m_ticket, m_plain})
            shape += QString::number(type->ItemCount()) + " ";
        // Connections() is grouped by partner type, so its size counts the types a user is
        // connected to: two rooms add one, not two.
        for (const Item& user : m_user->GetItems())
            shape += QString::number(user.Body()->Connections().size());
        return shape;
    }

private slots:
    void init()
    {
        d.Reset();
        // The third argument makes a type value-less, and the fourth lets a lookup by value create
        // the item when it does not exist yet.
        m_user = d.NewType("user", Primary, false, true);
        m_room = d.NewType("room", Primary, false, true);
        m_online = d.NewType("is_online", Tertiary, true, true);
        m_country = d.NewType("country_code", Tertiary, false, true);
        m_ticket = d.NewType("ticket", Secondary, true, true);
        m_plain = d.NewType("plain", Secondary, false, false);
        // The first cardinality belongs to the calling type and the second to the partner. Many,
        // One with country_code means that many users may share a country while a user holds one.
        m_user->RelateToType(m_room, Many, Many, false);
        m_user->RelateToType(m_online, Many, One, false);
        m_user->RelateToType(m_country, Many, One, false);
        m_user->RelateToType(m_ticket, One, One, false);
    }

    void cleanupTestCase() { d.Reset(); }

    void failuresThrowAndChangeNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<StoreCall>("call");
        // The order matters: the test body sets thrown to 0 through 4 in its catch clauses, and
        // these values have to match those numbers.
        enum { AlreadyExists, NotFound, AlreadyRelated, NotRelated, NullType };
        // The call is stored, not made. The data function runs before init(), when this test's
        // types are not declared yet.
        auto row = [](const char* name, int kind, StoreCall call) {
            QTest::newRow(name) << kind << call;
        };
        // The name alone decides, since the other arguments differ from the first declaration.
        row("NewType twice", AlreadyExists, [] { d.NewType("user", Secondary, true, false); });
        row("GetType undeclared", NotFound, [] { d.GetType("nope"); });
        row("lookup constructor undeclared", NotFound, [] { Item("nope", "x"); });
        row("operator[] undeclared", NotFound, [] { Item("user", "a")["nope"]; });
        row("IsConnected undeclared", NotFound, [] { Item("user", "a").IsConnected("nope"); });
        row("GetItemCount undeclared", NotFound, [] { Item("user", "a").GetItemCount("nope"); });
        row("NewItem undeclared", NotFound, [] { Item("user", "a").NewItem("nope"); });
        row("Disconnect undeclared", NotFound, [] { Item("user", "a").Disconnect("nope"); });
        // init() related the pair starting from user. Asking from room with other cardinalities
        // still fails, so a relation counts for both directions.
        row("RelateToType twice", AlreadyRelated, [] { d.GetType("room")->RelateToType(d.GetType("user"), One, One, false); });
        row("GetRelation unrelated", NotRelated, [] { d.GetType("room")->GetRelation(d.GetType("is_online")); });
        row("connect unrelated", NotRelated, [] { Item("room", "r") += Item("country_code", "de"); });
        row("child of unrelated", NotRelated, [] { Item("room", "r").NewItem("ticket"); });
        row("GetItemCount unrelated", NotRelated, [] { Item("room", "r").GetItemCount("country_code"); });
        row("GetItems unrelated", NotRelated, [] { Item("room", "r").GetItems("country_code"); });
        // The same exception covers both mismatches: asking a valued type for an item without a
        // value, and giving a value to a value-less type.
        row("NewItem() on valued", NullType, [] { d.GetType("user")->NewItem(); });
        row("GetGlobalNullItem on valued", NullType, [] { d.GetType("user")->GetGlobalNullItem(); });
        row("NewItem(value) on value-less", NullType, [] { d.GetType("is_online")->NewItem("x"); });
        row("GetItem on value-less", NullType, [] { d.GetType("is_online")->GetItem("x"); });
        row("HasItem on value-less", NullType, [] { d.GetType("is_online")->HasItem("x"); });
        row("child of valued type", NullType, [] { Item("user", "a").NewItem("country_code"); });
    }

    void failuresThrowAndChangeNothing()
    {
        QFETCH(int, kind);
        QFETCH(StoreCall, call);
        Item a("user", "a");
        Item r("room", "r");
        a += r;
        a.NewItem("is_online");
        // Made beforehand, so that the "connect unrelated" row finds this country instead of
        // creating one, which would change the item count.
        Item("country_code", "de");
        const QString before = Shape();
        // Stays -1 when nothing is thrown, which matches no kind and fails the row.
        int thrown = -1;
        // The store throws pointers, so the clause that catches one owns the exception and has to
        // delete it.
        try {
            call();
        } catch (TypeAlreadyExistsException* e) { thrown = 0; delete e; }
        catch (TypeNotFoundException* e) { thrown = 1; delete e; }
        catch (AlreadyRelatedException* e) { thrown = 2; delete e; }
        catch (NotRelatedException* e) { thrown = 3; delete e; }
        catch (NullTypeException* e) { thrown = 4; delete e; }
        QCOMPARE(thrown, kind);
        QCOMPARE(Shape(), before);
    }

    void valuesFromData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text") << QByteArray(Value(QString("héllo")).Bytes().c_str()) << QByteArray("h\xc3\xa9llo");
        // QString text ends at its first NUL, whereas the std::string in the last row keeps its
        // three bytes, NUL included.
        QTest::newRow("text cut at NUL") << QByteArray::fromStdString(Value(QString("ab") + QChar(0) + "cd").Bytes())
                                         << QByteArray("ab");
        QTest::newRow("negative int") << QByteArray::fromStdString(Value(-42).Bytes()) << QByteArray("-42");
        QTest::newRow("unsigned zero") << QByteArray::fromStdString(Value(0u).Bytes()) << QByteArray("0");
        QTest::newRow("64-bit") << QByteArray::fromStdString(Value(-9000000000LL).Bytes()) << QByteArray("-9000000000");
        QTest::newRow("null pointer") << QByteArray::fromStdString(Value(static_cast<QObject*>(nullptr)).Bytes())
                                      << QByteArray("0");
        QTest::newRow("raw bytes kept") << QByteArray::fromStdString(Value(std::string("a\0b", 3)).Bytes())
                                        << QByteArray("a\0b", 3);
    }

    void valuesFromData()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes, expected);
    }

    // An item keeps its value bytes exactly, empty, short, or long enough to
    // need the long length form; a value differing only in its last byte is
    // another item.
    void itemsKeepTheirValueBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The literal is split because c, d and e are hex digits and would otherwise be read as
        // part of the \xff escape.
        QTest::newRow("seven, with NUL and 0xff") << QByteArray("a\0b\xff" "cde", 7);
        QTest::newRow("eight") << QByteArray("abcdefgh");
        QTest::newRow("254") << QByteArray(254, '\xff');
        QTest::newRow("255") << QByteArray(255, 'x');
        QTest::newRow("300 with NUL") << QByteArray(150, '\0') + QByteArray(150, 'y');
    }

    void itemsKeepTheirValueBytes()
    {
        QFETCH(QByteArray, bytes);
        const Item item = m_country->GetItem(Value(bytes));
        QCOMPARE(QByteArray::fromStdString(item.AsStdString()), bytes);
        // HasItem() returns a handle, not a bool, so this proves that the lookup finds the very
        // item just created.
        QCOMPARE(m_country->HasItem(Value(bytes)), item);
        // An empty value has no last byte to change, so a one-letter value stands in as the
        // different one.
        QByteArray other = bytes.isEmpty() ? QByteArray("w") : bytes;
        // Flipping the lowest bit keeps the length and changes just the last byte: 'h' (0x68)
        // becomes 'i' (0x69).
        if (!bytes.isEmpty())
            other[other.size() - 1] = char(other[other.size() - 1] ^ 1);
        const Item sibling = m_country->GetItem(Value(other));
        QVERIFY(sibling != item);
        QCOMPARE(QByteArray::fromStdString(sibling.AsStdString()), other);
        // Read again after the sibling was made, to show that creating it did not disturb the
        // first item's bytes.
        QCOMPARE(QByteArray::fromStdString(item.AsStdString()), bytes);
    }

    void numberReaders_data()
    {
        // Surrounding blanks and a plus sign are accepted, but the rest must be a number
        // throughout: 42abc reads as 0, not 42.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<uint>("asUInt");
        QTest::addColumn<qint64>("asInt64");
        QTest::newRow("empty") << QByteArray("") << 0 << 0u << qint64(0);
        QTest::newRow("abc") << QByteArray("abc") << 0 << 0u << qint64(0);
        QTest::newRow("42abc") << QByteArray("42abc") << 0 << 0u << qint64(0);
        QTest::newRow("blanks") << QByteArray(" 42 ") << 42 << 42u << qint64(42);
        QTest::newRow("plus") << QByteArray("+7") << 7 << 7u << qint64(7);
        QTest::newRow("negative") << QByteArray("-5") << -5 << 0u << qint64(-5);
        // One above the largest int. A value outside a reader's range gives 0 from that reader
        // rather than wrapping, while the wider readers still return it.
        QTest::newRow("above int") << QByteArray("2147483648") << 0 << 2147483648u << qint64(2147483648LL);
        QTest::newRow("above uint") << QByteArray("4294967296") << 0 << 0u << qint64(4294967296LL);
        QTest::newRow("above int64") << QByteArray("9223372036854775808") << 0 << 0u << qint64(0);
        QTest::newRow("NUL ends the number") << QByteArray("12\0" "9", 4) << 12 << 12u << qint64(12);
    }

    void numberReaders()
    {
        QFETCH(QByteArray, value);
        // NewItem() is needed here, because GetItem() on this type does not create what is
        // missing.
        Item item = m_plain->NewItem(value);
        QTEST(item.AsInt(), "asInt");
        QTEST(item.AsUInt(), "asUInt");
        QTEST(item.AsInt64(), "asInt64");
    }

    void pointerValuesReadBackAt64Bits()
    {
        auto* object = new QObject;
        Item bound = m_plain->NewItem(object);
        QCOMPARE(bound.AsPtr<QObject>(), object);
        QVERIFY(Item().AsPtr<QObject>() == nullptr);
        // The item holds just the address, so the test still owns the object.
        delete object;
    }

    void createOnGetAndLookups()
    {
        EventRecorder recorder;
        recorder.WatchType(m_user);
        recorder.WatchStore(d);
        // Without create-on-get a lookup returns a null handle and adds nothing, as the count of 0
        // confirms.
        QVERIFY(m_plain->GetItem("p").IsNull());
        QCOMPARE(m_plain->ItemCount(), size_t(0));
        Item a = m_user->GetItem("a");
        // One creation gives two lines, with the type's watchers told before the store's.
        QCOMPARE(recorder.m_lines, QStringList({"added user:a", "store added user:a"}));
        QCOMPARE(m_user->GetItem("a"), a);
        QCOMPARE(m_user->NewItem("a"), a);
        QVERIFY(m_user->HasItem("b").IsNull());
        // Still the two lines from the first creation: getting an existing item, calling NewItem()
        // with a value already present and a failed HasItem() fire nothing.
        QCOMPARE(recorder.m_lines.size(), 2);
        Item flag = m_online->GetGlobalNullItem();
        QCOMPARE(m_online->GetGlobalItem(), flag);
    }

    void childItems_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<bool>("sharedBetweenParents");
        // Many users may hold the same flag, so both parents get one common item.
        QTest::newRow("flag: parent One, child Many") << "is_online" << true;
        // A ticket can belong to one user at a time, so the second parent needs an item of its
        // own.
        QTest::newRow("ticket: One at both ends") << "ticket" << false;
    }

    void childItems()
    {
        QFETCH(QString, child);
        QFETCH(bool, sharedBetweenParents);
        const QByteArray name = child.toUtf8();
        Item a("user", "a"), b("user", "b");
        Item first = a.NewItem(name);
        Item second = b.NewItem(name);
        QCOMPARE(first == second, sharedBetweenParents);
        QVERIFY(a.IsConnected(first) && b.IsConnected(second));
        EventRecorder recorder;
        recorder.WatchType(d.GetType(name));
        // The parent's end allows one child, so a second call returns the child already connected
        // and creates none.
        QCOMPARE(a.NewItem(name), first);
        QVERIFY(recorder.m_lines.isEmpty());
    }

    void childOfManyEndIsAlwaysNew()
    {
        Type* note = d.NewType("note", Secondary, true, true);
        m_room->RelateToType(note, One, Many, false);
        Item r("room", "r");
        // A room may hold many notes, so an existing note does not stop a new one, and the two
        // handles differ.
        QVERIFY(r.NewItem("note") != r.NewItem("note"));
        QCOMPARE(r.GetItemCount("note"), qint64(2));
    }

    void oneReplacementTearsDownTheOldPartnerFirst()
    {
        Item a("user", "a");
        Item de("country_code", "de"), fr("country_code", "fr");
        a += de;
        EventRecorder recorder;
        recorder.WatchType(m_user);
        recorder.WatchType(m_country);
        recorder.WatchStore(d);
        a += fr;
        // The old pair is fully taken apart before the new one is announced. Each change gives
        // three lines: the type of the item that started it, the store, then the partner's type.
        QCOMPARE(recorder.m_lines, QStringList({
            "disconnected user:a>country_code:de", "store disconnected user:a>country_code:de",
            "disconnected country_code:de>user:a",
            "connected user:a>country_code:fr", "store connected user:a>country_code:fr",
            "connected country_code:fr>user:a"}));
        QCOMPARE(a["country_code"], fr);
        QVERIFY(!de.IsConnected(a));
    }

    // Random connections, replacements, disconnections and removals against a
    // model: every item's groups stay in type order, never empty, each with
    // exactly the partners the model holds, as items move between one group
    // and several.
    void connectionGroupsFollowTheModel()
    {
        using Model = std::map<Item, std::map<Type*, std::set<Item>>>;
        // A connection is recorded under both items, because the check below reads it from either
        // end.
        const auto link = [](Model& io_model, const Item& a, const Item& b) {
            io_model[a][b.GetType()].insert(b);
            io_model[b][a.GetType()].insert(a);
        };
        const auto unlink = [](Model& io_model, const Item& a, const Item& b) {
            for (const auto& [x, y] : {std::pair(a, b), std::pair(b, a)}) {
                auto& group = io_model[x][y.GetType()];
                group.erase(y);
                // The store must hold no empty group, so the model drops one as soon as its last
                // partner goes.
                if (group.empty())
                    io_model[x].erase(y.GetType());
            }
        };
        // A fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
        std::mt19937 random(11);
        const auto pick = [&](const char* i_type, int i_count) {
            // A count of 3 picks from a, b and c. The lookup creates the item if needed, which
            // also brings back a room removed in an earlier step.
            return Item(i_type, std::string(1, char('a' + int(random() % unsigned(i_count)))));
        };
        Model model;
        for (int step = 0; step < 3000; ++step) {
            const Item user = pick("user", 3);
            switch (random() % 5) {
            case 0:
            case 1: {
                const Item room = pick("room", 4);
                if (random() % 2) {
                    user.Connect(room);
                    link(model, user, room);
                } else {
                    // The pair may not be connected at this point; the connections on both sides
                    // then have to stay as they are.
                    user.Disconnect(room);
                    unlink(model, user, room);
                }
                break;
            }
            case 2: {
                const Item country = pick("country_code", 2);
                // Connecting a country replaces the one a user holds, so the old link leaves the
                // model first. If the same country is picked again, unlinking and linking restores
                // the entry.
                if (const Item old = user["country_code"]; old.IsNotNull())
                    unlink(model, user, old);
                user.Connect(country);
                link(model, user, country);
                break;
            }
            case 3:
                if (const Item old = user["country_code"]; old.IsNotNull()) {
                    user.Disconnect(old);
                    unlink(model, user, old);
                }
                break;
            default: {
                const Item room = pick("room", 4);
                // Walks a copy, because unlink() erases groups from model[room] during the loop.
                for (const auto& entry : std::map<Type*, std::set<Item>>(model[room]))
                    for (const Item& other : entry.second)
                        unlink(model, room, other);
                // The key goes too, so a room created later under the same letter starts without
                // partners in the model.
                model.erase(room);
                room.Remove();
                break;
            }
            }
            for (Type* type : {m_user, m_room, m_country}) {
                for (const Item& item : type->GetItems()) {
                    std::map<Type*, std::set<Item>> held;
                    // Starting from null, the strict comparison below demands rising Type
                    // addresses, which also rules out two groups for one type.
                    Type* previous = nullptr;
                    for (const auto& group : item.Body()->Connections()) {
                        QVERIFY(!group.second.empty());
                        QVERIFY(previous < group.first);
                        previous = group.first;
                        for (const Item& other : group.second) {
                            QCOMPARE(other.GetType(), group.first);
                            held[group.first].insert(other);
                        }
                    }
                    // Two groups of the same type would merge in held and make the sizes differ.
                    QCOMPARE(item.Body()->Connections().size(), held.size());
                    // An item that was picked but has not been linked may have no entry in the
                    // model; it is then expected to have no connections.
                    const auto expected = model.find(item);
                    QVERIFY(held == (expected == model.end() ? std::map<Type*, std::set<Item>>() : expected->second));
                }
            }
        }
    }

    void bothEndsOneFireTwoDisconnectionsBeforeConnecting()
    {
        Item a("user", "a"), b("user", "b");
        Item ta = a.NewItem("ticket");
        Item tb = b.NewItem("ticket");
        EventRecorder recorder;
        recorder.WatchType(m_user);
        a += tb;
        // Both ends are One, so a gives up ta and b gives up tb before a and tb are joined. The
        // ticket has no value, hence the bare colon.
        QCOMPARE(recorder.m_lines, QStringList({"disconnected user:a>ticket:", "disconnected user:b>ticket:",
                                                "connected user:a>ticket:"}));
        QVERIFY(!a.IsConnected(ta) && !b.IsConnected(tb) && a.IsConnected(tb));
    }

    void connectingTwiceFiresNothingButDisconnectingAlwaysFires()
    {
        Item a("user", "a"), r("room", "r");
        a += r;
        EventRecorder recorder;
        recorder.WatchType(m_user);
        recorder.WatchType(m_room);
        recorder.WatchStore(d);
        a += r;
        QVERIFY(recorder.m_lines.isEmpty());
        a -= r;
        a -= r;
        // Two calls give three lines each: user type, store and room type. The second call reports
        // the same as the first although the pair was already apart.
        QCOMPARE(recorder.m_lines.size(), 6);
        QCOMPARE(recorder.m_lines.mid(3), recorder.m_lines.mid(0, 3));
    }

    void sameTypeConnectionFiresTheTypeEventTwice()
    {
        Type* peer = d.NewType("peer", Primary, false, true);
        peer->RelateToType(peer, Many, Many, false);
        EventRecorder recorder;
        recorder.WatchType(peer);
        recorder.WatchStore(d);
        Item("peer", "x") += Item("peer", "y");
        // The filter matches part of a line, so it counts the store's line along with one type
        // line for each end: 2 + 1 = 3.
        QCOMPARE(recorder.m_lines.filter("connected").size(), 3);
        QCOMPARE(recorder.m_lines.filter("store connected"), QStringList({"store connected peer:x>peer:y"}));
    }

    void removalAnnouncesThenDisconnectsEachPartner()
    {
        Item a("user", "a");
        Item r1("room", "r1"), r2("room", "r2");
        a += r1;
        a += r2;
        a += Item("country_code", "de");
        EventRecorder recorder;
        recorder.WatchType(m_user);
        // When the removal is announced, the item still has both rooms but can no longer be found
        // by value, so a handler can read its partners through the handle it holds.
        recorder.m_onLine = [&](const QString& i_line) {
            if (i_line.startsWith("removed"))
                QVERIFY(a.GetItemCount("room") == 2 && m_user->HasItem("a").IsNull());
        };
        a.Remove();
        QCOMPARE(recorder.m_lines.first(), QString("removed user:a"));
        // Two rooms and one country. Just the user type is watched, so each partner adds a single
        // line.
        QCOMPARE(recorder.m_lines.filter("disconnected").size(), 3);
        QVERIFY(r1.IsDisconnectedFromAll() && r2.IsDisconnectedFromAll());
        QVERIFY(m_user->HasItem("a").IsNull());
        // This lookup creates a new user under the old value, and it must not inherit the former
        // connections.
        QVERIFY(Item("user", "a").IsDisconnectedFromAll());
    }

    void handlerRemovingAPartnerDuringRemovalIsSafe()
    {
        // The removal walks a copy of its connections; a partner removed by a
        // handler meanwhile must not be touched again (ASan checks the rest).
        Item a("user", "a");
        Item r1("room", "r1"), r2("room", "r2"), r3("room", "r3");
        a += r1;
        a += r2;
        a += r3;
        EventRecorder recorder;
        recorder.WatchType(m_room);
        // The line for a room's end arrives while a.Remove() is still working through its
        // partners, so the handler takes away rooms that the removal has yet to reach.
        recorder.m_onLine = [&](const QString& i_line) {
            if (i_line.startsWith("disconnected room:"))
                m_room->RemoveAllItems();
        };
        a.Remove();
        QCOMPARE(m_room->ItemCount(), size_t(0));
        QCOMPARE(m_user->ItemCount(), size_t(0));
    }

    void nullHandleIsSafe()
    {
        Item null;
        // A null handle answers before the type name matters: the same undeclared name throws when
        // a real item is asked.
        QVERIFY(null["undeclared"].IsNull());
        QVERIFY(null.HasItem("undeclared").IsNull());
        QVERIFY(!null.IsConnected("undeclared"));
        QCOMPARE(null.GetItemCount("undeclared"), qint64(0));
        QVERIFY(null.GetItems("undeclared").empty());
        QCOMPARE(null.AsInt(), 0);
        QCOMPARE(null.AsString(), QString());
        null.Remove();
    }

    void unrelatedLookupIsNullButCountingThrows()
    {
        Item r("room", "r");
        // Both types are declared but not related. Lookup and IsConnected() treat that as no
        // partner, while GetItemCount() treats it as an error.
        QVERIFY(r["country_code"].IsNull());
        QVERIFY(!r.IsConnected("country_code"));
        QVERIFY(ThrowsPointer<NotRelatedException>([&r] { r.GetItemCount("country_code"); }));
    }

    void readingAMissingSettingLeavesAnUnconnectedKey()
    {
        Settings::DeclareTypes();
        // Reads the value connected to a key. No value is connected, so the result is null, yet
        // the key itself exists afterwards.
        QVERIFY(Item("global", "missing_key", "global_value").IsNull());
        Item key = d.GetType("global")->HasItem("missing_key");
        QVERIFY(key.IsNotNull());
        QVERIFY(key.IsDisconnectedFromAll());
    }
};

QTEST_GUILESS_MAIN(TestItemGraph)
#include "tst_itemgraph.moc"

/*
 * Checks which connections and losses wake a registered path handler, and which root item it
 * receives. A test builds a tree of PathNodes whose root names a type and whose children name a
 * type or a particular item, each with an edge kind that says when it holds or fires. Register
 * hands the tree to the store; the test then links or removes items and compares the "path
 * type:value" lines of the recorder. The last tests cover handlers whose owner is destroyed while
 * its registration is still in the store.
 */
#include "store/Data.h"
#include "store/Settings.h"
#include "support/EventRecorder.h"

#include <QtTest>
#include <memory>

// Path event handlers: which connections wake a registration, with which root.
class TestPathHandlers : public QObject {
    Q_OBJECT

    std::unique_ptr<EventRecorder> m_recorder;

    // Tests finish the tree before passing it here. Neither the tree nor the handler is deleted by
    // the tests; the store keeps the registration.
    void Register(PathNode* ip_root)
    {
        d.AddPathEventHandler(ip_root, new EventHandler<EventRecorder, Item>(m_recorder.get(), &EventRecorder::OnPath));
    }
    QStringList Calls() const { return m_recorder->m_lines; }

private slots:
    void init()
    {
        // The recorder goes first, so that no live handler is left to be called while Reset clears
        // the store.
        m_recorder.reset();
        d.Reset();
        m_recorder = std::make_unique<EventRecorder>();
        Settings::DeclareTypes();
        Type* user = d.NewType("user", Primary, false, true);
        Type* room = d.NewType("room", Primary, false, true);
        // The third flag is set for this type and for room_operators; the tests create their items
        // without giving a value.
        Type* online = d.NewType("is_online", Tertiary, true, true);
        Type* speed = d.NewType("speed", Tertiary, false, true);
        Type* files = d.NewType("files", Tertiary, false, true);
        Type* operators = d.NewType("room_operators", Secondary, true, true);
        Type* friendOf = d.NewType("peer", Primary, false, true);
        user->RelateToType(room, Many, Many, false);
        user->RelateToType(online, Many, One, false);
        user->RelateToType(speed, Many, One, false);
        user->RelateToType(files, Many, One, false);
        user->RelateToType(operators, Many, Many, false);
        // A record stands between users and one room, which gives the two-step paths below.
        // Several users may share a record.
        operators->RelateToType(room, One, One, false);
        friendOf->RelateToType(friendOf, Many, Many, false);
    }

    void cleanupTestCase()
    {
        m_recorder.reset();
        d.Reset();
    }

    void settingWatcherFiresOncePerNewValue()
    {
        struct Owner : DataHandler {
            QStringList m_values;
            // Reads the value through the key at the moment of the call, so the list shows what
            // each change had stored.
            void OnChange(Item i_key) { m_values << i_key["global_value"].AsString(); }
        } owner;
        Settings::Watch(&owner, "max_results", &Owner::OnChange);
        Settings::Set("max_results", "10");
        // Storing the same value again must not call the watcher, and neither must a change to
        // another key.
        Settings::Set("max_results", "10");
        Settings::Set("other_key", "30");
        Settings::Set("max_results", "20");
        QCOMPARE(owner.m_values, QStringList({"10", "20"}));
    }

    void twoConnectedSideBranchesFireWhenBothHold()
    {
        auto* root = new PathNode(&d, "user");
        new PathNode(root, "speed", PathConnected);
        new PathNode(root, "files", PathConnected);
        Register(root);
        Item u("user", "u");
        // Only one of the two branches holds now, so nothing is called until "files" is connected
        // too.
        u += Item("speed", "1");
        QVERIFY(Calls().isEmpty());
        u += Item("files", "7");
        QCOMPARE(Calls(), QStringList({"path user:u"}));
        // The new speed is a fresh connection while "files" still holds, so the handler runs a
        // second time.
        u += Item("speed", "2");
        QCOMPARE(Calls().size(), 2);
    }

    void notConnectedEdgeFiresOnLoss()
    {
        auto* root = new PathNode(&d, "user");
        new PathNode(root, "is_online", PathNotConnected);
        Register(root);
        Item u("user", "u");
        // NewItem creates the flag already connected to u. Gaining the link must stay silent; only
        // losing it below counts.
        Item flag = u.NewItem("is_online");
        QVERIFY(Calls().isEmpty());
        u -= flag;
        QCOMPARE(Calls(), QStringList({"path user:u"}));
    }

    void onDisconnectFiresDuringRemovalOfEitherEnd_data()
    {
        QTest::addColumn<bool>("removeUser");
        QTest::newRow("remove the user") << true;
        QTest::newRow("remove the operators record") << false;
    }

    void onDisconnectFiresDuringRemovalOfEitherEnd()
    {
        QFETCH(bool, removeUser);
        Item room("room", "r");
        auto* root = new PathNode(&d, "user");
        auto* ops = new PathNode(root, "room_operators", PathOnDisconnect);
        new PathNode(ops, room, PathConnected);
        Register(root);
        Item u("user", "u");
        // The record is tied to the room from the start, so connecting u completes the path. A
        // PathOnDisconnect edge still stays quiet at that point.
        Item record = room.NewItem("room_operators");
        u += record;
        QVERIFY(Calls().isEmpty());
        (removeUser ? u : record).Remove();
        // The line contains the value of u, so the call must come while u can still be read, even
        // when u is the item being removed.
        QCOMPARE(Calls(), QStringList({"path user:u"}));
    }

    void onConnectEdgeBlocksEveryOtherEdge()
    {
        Item room("room", "r");
        auto* root = new PathNode(&d, "user");
        new PathNode(root, "speed", PathConnected);
        auto* ops = new PathNode(root, "room_operators", PathOnConnect);
        new PathNode(ops, room, PathConnected);
        Register(root);
        Item u("user", "u");
        // Connected beforehand so that the speed condition already holds when the record arrives.
        u += Item("speed", "1");
        Item record = room.NewItem("room_operators");
        u += record;
        QCOMPARE(Calls(), QStringList({"path user:u"}));
        // Every condition still holds, but in a tree with a PathOnConnect edge only a new
        // connection on that edge wakes the handler, so the count stays at 1.
        u += Item("speed", "2");
        QCOMPARE(Calls().size(), 1);
    }

    void firstRootInIdentityOrderOnly()
    {
        Item room("room", "r");
        auto* root = new PathNode(&d, "user");
        auto* ops = new PathNode(root, "room_operators", PathConnected);
        new PathNode(ops, room, PathOnConnect);
        Register(root);
        Item a("user", "a"), b("user", "b");
        Item record = d.GetType("room_operators")->NewItem();
        a += record;
        b += record;
        // This link completes the path for a and b at once. The earlier ones caused no call, since
        // only the edge from record to room fires.
        record += room;
        // Identity order depends on addresses, so the expected root is computed instead of fixed
        // to a or b.
        const Item first = std::min(a, b);
        QCOMPARE(Calls(), QStringList({"path " + EventRecorder::Name(first)}));
    }

    void sameTypeEdgeFiresInBothDirections()
    {
        auto* root = new PathNode(&d, "peer");
        new PathNode(root, "peer", PathConnected);
        Register(root);
        // One link matches the edge with either end as root, which gives two calls. Their order is
        // left open, so the test only checks that both are there.
        Item("peer", "x") += Item("peer", "y");
        QCOMPARE(Calls().size(), 2);
        QVERIFY(Calls().contains("path peer:x") && Calls().contains("path peer:y"));
    }

    void pinnedNodeMatchesByValue()
    {
        Item room("room", "r");
        auto* root = new PathNode(&d, "user");
        new PathNode(root, room, PathOnConnect);
        Register(root);
        // The pinned item is gone after this, and the next line creates a new room "r". The
        // handler must still fire, because the node compares type and value, while "other" must
        // not match.
        room.Remove();
        Item("user", "u") += Item("room", "r");
        Item("user", "u") += Item("room", "other");
        QCOMPARE(Calls(), QStringList({"path user:u"}));
    }

    void flaggedRegistrationIsDeletedUncalled()
    {
        auto owner = std::make_unique<EventRecorder>();
        auto* root = new PathNode(&d, "user");
        new PathNode(root, "speed", PathOnConnect);
        d.AddPathEventHandler(root, new EventHandler<EventRecorder, Item>(owner.get(), &EventRecorder::OnPath));
        QCOMPARE(d.PathRegistrationCount(), size_t(1));
        // The registration now has no living owner. The next connection on its pair must drop it
        // without calling into freed memory.
        owner.reset();
        Item("user", "u") += Item("speed", "1");
        QCOMPARE(d.PathRegistrationCount(), size_t(0));
    }

    void nestedDispatchNeverFreesARegistrationTheOuterOneHolds()
    {
        // Two owners on the same pair; whichever runs first destroys the
        // other and connects the pair again, so the nested dispatch meets the
        // flagged registration while the outer snapshot still holds it (ASan).
        struct Owner : DataHandler {
            std::function<void()> m_onCall;
            int m_calls = 0;
            // Counts before running the callback, so the nested call made from inside it is
            // included.
            void OnPath(Item) { ++m_calls; if (m_onCall) m_onCall(); }
        };
        auto* one = new Owner;
        auto* two = new Owner;
        for (Owner* owner : {one, two}) {
            auto* root = new PathNode(&d, "user");
            new PathNode(root, "speed", PathOnConnect);
            d.AddPathEventHandler(root, new EventHandler<Owner, Item>(owner, &Owner::OnPath));
        }
        Owner* survivor = nullptr;
        // Run by whichever owner is called first; the other is destroyed through its pointer.
        auto kill = [&](Owner* i_self, Owner*& io_other) {
            if (survivor)
                return;
            // Must be set before the connection below, because that connection calls this owner
            // again; the nested call then returns at the check above instead of recursing.
            survivor = i_self;
            delete io_other;
            io_other = nullptr;
            Item("user", "v") += Item("speed", "9");
        };
        one->m_onCall = [&] { kill(one, two); };
        two->m_onCall = [&] { kill(two, one); };
        Item("user", "u") += Item("speed", "1");
        // One call for user "u" and one for the nested "v". The destroyed owner's registration is
        // gone and the survivor's remains, hence a count of 1.
        QCOMPARE(survivor->m_calls, 2);
        QCOMPARE(d.PathRegistrationCount(), size_t(1));
        delete survivor;
    }

    void rootWithoutChildrenNeverFires()
    {
        // A root alone has no edge that a connection could match.
        Register(new PathNode(&d, "user"));
        Item("user", "u") += Item("speed", "1");
        QVERIFY(Calls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPathHandlers)
#include "tst_pathhandlers.moc"

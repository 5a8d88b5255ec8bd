/*
 * Checks in which order a store's type and store-wide events reach their handlers, and what
 * happens when handlers are added, detached, destroyed or throw while an event is being delivered.
 * The tests share the global store d, which is rebuilt before each one with a user type related to
 * a flag type. Most then attach watchers to the user type's item-added event, trigger it by
 * getting an item that does not exist yet, and compare the lines the watchers logged.
 */
#include "store/Data.h"
#include "support/EventRecorder.h"
#include "support/ThrownPointer.h"

#include <QtTest>
#include <memory>

namespace {

// A view-like owner whose handler may destroy it or another owner.
class Watcher : public DataHandler {
public:
    explicit Watcher(QStringList& io_calls) : m_calls(io_calls) {}
    // Clears the test's own pointer to this object, so a later check or delete through that
    // pointer sees null instead of a dead watcher.
    ~Watcher() override
    {
        if (mp_self)
            *mp_self = nullptr;
    }
    // Allocates a new handler per call, so attaching twice to one event makes two registrations.
    // The watcher keeps no pointer to the handler.
    void Attach(Event<Item>& io_event) { io_event.AddHandler(new EventHandler<Watcher, Item>(this, &Watcher::OnItem)); }
    void OnItem(Item i_item)
    {
        m_calls << m_name + " " + QString::fromStdString(i_item.AsStdString());
        // The callback may delete this watcher, so no member may be touched after it returns.
        if (m_onCall)
            m_onCall();
    }

    // Refers to the test's list, so the log outlives a watcher that is destroyed midway.
    QStringList& m_calls;
    QString m_name;
    std::function<void()> m_onCall;
    Watcher** mp_self = nullptr;
};

} // namespace

// Notification order, lazy handler removal and re-entrant notifications.
class TestEvents : public QObject {
    Q_OBJECT

    Type* m_user = nullptr;

private slots:
    // Qt Test runs this before every test function. The reset comes first, and m_user is then
    // fetched anew for the rebuilt store.
    void init()
    {
        d.Reset();
        m_user = d.NewType("user", Primary, false, true);
        Type* flag = d.NewType("is_online", Tertiary, true, true);
        m_user->RelateToType(flag, Many, One, false);
    }

    void cleanupTestCase() { d.Reset(); }

    void changeOrder()
    {
        EventRecorder recorder;
        recorder.WatchType(m_user);
        recorder.WatchType(d.GetType("is_online"));
        recorder.WatchStore(d);
        Item a = m_user->GetItem("a");
        a.NewItem("is_online");
        a.Remove();
        // Type handlers hear of a change before store handlers. A connection is reported to the
        // types from both ends but to the store only once, and removing the user reports its
        // disconnections after the removal itself.
        QCOMPARE(recorder.m_lines, QStringList({
            "added user:a", "store added user:a",
            "added is_online:", "store added is_online:",
            "connected user:a>is_online:", "store connected user:a>is_online:", "connected is_online:>user:a",
            "removed user:a", "store removed user:a",
            "disconnected user:a>is_online:", "store disconnected user:a>is_online:",
            "disconnected is_online:>user:a"}));
    }

    void newTypeIsAnnounced()
    {
        struct TypeWatcher : DataHandler {
            QStringList m_names;
            void OnType(Type* ip_type) { m_names << QString::fromStdString(ip_type->Name()); }
        } watcher;
        d.m_typeAddedEvent.AddHandler(new EventHandler<TypeWatcher, Type*>(&watcher, &TypeWatcher::OnType));
        d.NewType("room", Primary, false, true);
        QCOMPARE(watcher.m_names, QStringList({"room"}));
    }

    void viewDestroyedInsideItsOwnHandlerIsNeverCalledAgain()
    {
        QStringList calls;
        auto* view = new Watcher(calls);
        view->m_name = "view";
        view->Attach(m_user->m_itemAddedEvent);
        view->Attach(m_user->m_itemAddedEvent);
        view->mp_self = &view;
        // The first of the two registrations deletes the view during "a", so the second must be
        // skipped and "b" must find no handler.
        view->m_onCall = [&] { delete view; };
        m_user->GetItem("a");
        m_user->GetItem("b");
        QCOMPARE(calls, QStringList({"view a"}));
        QCOMPARE(m_user->m_itemAddedEvent.HandlerCount(), size_t(0));
    }

    void flaggedHandlersAreDeletedWithoutBeingCalled()
    {
        QStringList calls;
        auto first = std::make_unique<Watcher>(calls);
        auto second = std::make_unique<Watcher>(calls);
        first->Attach(m_user->m_itemAddedEvent);
        second->Attach(m_user->m_itemAddedEvent);
        first->RemoveDataHandlers();
        second->RemoveDataHandlers();
        m_user->GetItem("a");
        QVERIFY(calls.isEmpty());
        QCOMPARE(m_user->m_itemAddedEvent.HandlerCount(), size_t(0));
    }

    void handlerAddedDuringNotificationWaitsForTheNextOne()
    {
        QStringList calls;
        Watcher late(calls);
        late.m_name = "late";
        Watcher early(calls);
        early.m_name = "early";
        bool attached = false;
        // The flag limits this to one attachment, made during "a"; late therefore logs only "b".
        early.m_onCall = [&] {
            if (!attached)
                late.Attach(m_user->m_itemAddedEvent);
            attached = true;
        };
        early.Attach(m_user->m_itemAddedEvent);
        m_user->GetItem("a");
        m_user->GetItem("b");
        QCOMPARE(calls, QStringList({"early a", "early b", "late b"}) );
    }

    void sameHandlerTwiceIsOneRegistration()
    {
        QStringList calls;
        Watcher watcher(calls);
        // One handler object is added twice here, unlike two Attach calls, which create two
        // objects.
        auto* handler = new EventHandler<Watcher, Item>(&watcher, &Watcher::OnItem);
        m_user->m_itemAddedEvent.AddHandler(handler);
        m_user->m_itemAddedEvent.AddHandler(handler);
        m_user->GetItem("a");
        QCOMPARE(calls.size(), 1);
    }

    void nestedNotificationNeverFreesAHandlerTheOuterOneHolds()
    {
        // Each watcher, when called first, destroys the other and creates a
        // user, which notifies the same event again inside this notification.
        // The nested notification meets the other's flagged handler; it must
        // stay alive until the outer one is done with its snapshot (ASan).
        QStringList calls;
        Watcher* one = new Watcher(calls);
        Watcher* two = new Watcher(calls);
        one->mp_self = &one;
        two->mp_self = &two;
        one->m_name = "one";
        two->m_name = "two";
        auto killOther = [&](Watcher*& i_other) {
            if (!i_other)
                return;
            // The destructor nulls i_other through mp_self before the nested user is created, so
            // the nested call returns early instead of recursing.
            delete i_other;
            m_user->GetItem("nested");
        };
        one->m_onCall = [&] { killOther(two); };
        two->m_onCall = [&] { killOther(one); };
        one->Attach(m_user->m_itemAddedEvent);
        two->Attach(m_user->m_itemAddedEvent);
        m_user->GetItem("outer");
        // If one runs first, the log is "one outer", "one nested"; the survivor then adds a third
        // line for "later".
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().section(' ', 1), QString("nested"));
        m_user->GetItem("later");
        QCOMPARE(calls.size(), 3);
        // One of these pointers is already null, and deleting null does nothing.
        delete one;
        delete two;
    }

    void exceptionFromAHandlerAbortsTheRestButKeepsTheChange()
    {
        QStringList calls;
        Watcher thrower(calls);
        thrower.m_onCall = [] { d.GetType("undeclared"); };
        thrower.Attach(m_user->m_itemAddedEvent);
        EventRecorder recorder;
        recorder.WatchStore(d);
        // The type's event fires before the store's, so the throw leaves the recorder empty
        // although the item already exists.
        QVERIFY(ThrowsPointer<TypeNotFoundException>([this] { m_user->GetItem("a"); }));
        QVERIFY(m_user->HasItem("a").IsNotNull());
        QVERIFY(recorder.m_lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"

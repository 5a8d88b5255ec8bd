// The wish-list searcher: which enabled text each tick searches, the index it
// keeps, and the period the server's wait sets, cut where it would overflow.
#include "support/ServerHarness.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"

#include "server/WishListSearcher.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Keeps only the lines logged under the "Wish List" area, so that whatever else the program logs
// cannot disturb a comparison of m_lines.
class RecordingSink : public LogSink {
public:
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        // Cuts everything up to the first "] ", so "[x] Sent wish list search: a" is kept as "Sent
        // wish list search: a". A line without "] " would be recorded as an empty string.
        if (i_area == "Wish List")
            m_lines << i_line.section("] ", 1);
        return false;
    }
    QStringList m_lines;
};

// Wish-list items as the search view keeps them; a leading "-" makes the
// item disabled.
void AddWishListItems(const QStringList& i_items)
{
    Type* enabled = d.NewType("wish_list_item_enabled", Tertiary, true, true);
    d.GetType("wish_list_item")->RelateToType(enabled, Many, One, false);
    for (const QString& entry : i_items) {
        const bool disabled = entry.startsWith('-');
        const Item item = d.GetType("wish_list_item")->GetItem(Value(disabled ? entry.mid(1) : entry));
        // Enabled means related to the null item of the enabled type. A disabled entry still
        // becomes an item, "-a" giving "a", but without that relation.
        if (!disabled)
            item.Connect(enabled->GetGlobalNullItem());
    }
}

} // namespace

class TestWishList : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerHarness> mp_harness;
    // Belongs after mp_harness: members are destroyed in reverse order, so the searcher goes first
    // here too, as in cleanup().
    std::unique_ptr<WishListSearcher> mp_searcher;
    RecordingSink m_sink;
    LogSink* mp_oldSink = nullptr;

    FakeServer& fake() { return mp_harness->m_fake; }
    WishListSearcher& searcher() { return *mp_searcher; }

    // Waits until every frame sent before it reached the fake server.
    bool Flush()
    {
        // Frames on one connection arrive in order, so once one more status request (code 7) is
        // in, everything sent earlier is too. Counting first keeps older status requests from
        // satisfying the wait.
        const int before = fake().FramesWithCode(7).size();
        gp_server->GetUserStatus("flush");
        return fake().WaitForFrames(7, before + 1);
    }

    QStringList SearchedTexts() const
    {
        QStringList texts;
        for (const FakeServer::Frame& frame : mp_harness->m_fake.FramesWithCode(103)) {
            WireReader reader(frame.m_fields);
            // The text follows a 32-bit number in the frame; the number is read only to get past
            // it.
            reader.U32();
            texts << reader.Str();
        }
        return texts;
    }

    // Sends a wait from the fake server and waits until the client had it.
    bool PushWait(quint32 i_seconds)
    {
        QSignalSpy spy(gp_server, &Server::WishListWait);
        // Sessions count from 0, so the newest one is SessionCount() - 1.
        fake().Send(fake().SessionCount() - 1, 104, Wire().U32(i_seconds));
        return spy.wait(5000);
    }

    // Pushes a wait and returns the time left of the search period right
    // after the searcher handled it, in the same signal; -2 when none came.
    int RemainingAfterWait(quint32 i_seconds)
    {
        int remaining = -2;
        // Qt calls directly connected slots in the order they were connected. The searcher has
        // existed since init(), so this late connection reads the timer after the searcher has set
        // it.
        const QMetaObject::Connection seen = connect(gp_server, &Server::WishListWait, this, [&] {
            remaining = searcher().SearchTimer().remainingTime();
        });
        const bool arrived = PushWait(i_seconds);
        // The lambda refers to the local variable remaining, so it must not outlive this call.
        disconnect(seen);
        return arrived ? remaining : -2;
    }

private slots:
    void init()
    {
        g_showIsOver = false;
        mp_harness = std::make_unique<ServerHarness>();
        QVERIFY(mp_harness->Start("me", "pw"));
        QVERIFY(mp_harness->LogIn());
        // Drops the frames of the login, so that SearchedTexts() sees only what the test itself
        // causes.
        fake().ClearFrames();
        Settings::Set("show_diagnostics", "yes");
        mp_oldSink = InstallLogSink(&m_sink);
        // One test object serves all test functions, so lines from the previous one would still be
        // here.
        m_sink.m_lines.clear();
        mp_searcher = std::make_unique<WishListSearcher>();
    }

    void cleanup()
    {
        // The old sink returns first, so nothing logged during the teardown reaches m_sink. The
        // searcher then goes before the harness it was created on.
        InstallLogSink(mp_oldSink);
        mp_searcher.reset();
        mp_harness.reset();
    }

    void startsAtTheFirstItemAndIdle()
    {
        QCOMPARE(Settings::GetUnsaved("wish_list_search_index"), QString("0"));
        QVERIFY(!searcher().SearchTimer().isActive());
        QCOMPARE(wishListSearcher, mp_searcher.get());
    }

    // Each row fires as many ticks as it has entries in "indices", which holds the index stored
    // after each tick.
    void ticks_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("startIndex");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("searched");
        QTest::addColumn<QStringList>("indices");
        QTest::newRow("capitals first, wrapping") << QStringList{"b", "A", "c"} << "0" << true
                                                  << QStringList{"A", "b", "c", "A"} << QStringList{"1", "2", "0", "1"};
        // With three texts, index 4 searches the one at 4 modulo 3 = 1, "b". The index stored next
        // is 0, not 2: the step counts from the unreduced 4, which is already past the end.
        QTest::newRow("index past the end") << QStringList{"a", "b", "c"} << "4" << true << QStringList{"b"}
                                            << QStringList{"0"};
        // A negative index, like the unreadable one below, counts as 0: "a" is searched and 1 is
        // stored.
        QTest::newRow("negative index") << QStringList{"a", "b"} << "-3" << true << QStringList{"a"}
                                        << QStringList{"1"};
        QTest::newRow("unreadable index") << QStringList{"a", "b"} << "x" << true << QStringList{"a"}
                                          << QStringList{"1"};
        // The index counts enabled items only. Among x and y, 1 means y; were the disabled "a"
        // counted, 1 would mean x.
        QTest::newRow("disabled items are skipped") << QStringList{"x", "-a", "y"} << "1" << true
                                                    << QStringList{"y"} << QStringList{"0"};
        // With nothing to search the index stays as it was, 2, and is not reset.
        QTest::newRow("nothing enabled") << QStringList{"-a"} << "2" << true << QStringList()
                                         << QStringList{"2"};
        QTest::newRow("offline ticks still advance") << QStringList{"a", "b"} << "0" << false << QStringList()
                                                     << QStringList{"1", "0"};
    }

    void ticks()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, startIndex);
        QFETCH(bool, online);
        QFETCH(QStringList, searched);
        QFETCH(QStringList, indices);
        AddWishListItems(items);
        // Has to follow the searcher's construction in init(), which leaves the index at "0".
        Settings::SetUnsaved("wish_list_search_index", startIndex);
        if (!online)
            gp_server->Disconnect();
        QStringList stored;
        for (int tick = 0; tick < indices.size(); ++tick) {
            // No wait has arrived, so the timer is idle and each tick is fired by hand.
            FireTimer(&searcher().SearchTimer());
            stored << Settings::GetUnsaved("wish_list_search_index");
        }
        QCOMPARE(stored, indices);
        if (online)
            QVERIFY(Flush());
        QCOMPARE(SearchedTexts(), searched);
        QStringList logged;
        // Offline, the ticks are still logged although no frame goes out. The fixed list matches
        // the only offline row, whose "searched" is empty.
        const QStringList& texts = online ? searched : QStringList{"a", "b"};
        for (const QString& text : texts)
            logged << "Sent wish list search: " + text;
        QCOMPARE(m_sink.m_lines, items == QStringList{"-a"} ? QStringList() : logged);
    }

    void searchIsTiedToItsWishListItem()
    {
        AddWishListItems({"jazz"});
        FireTimer(&searcher().SearchTimer());
        const ItemSet requests = d.GetType("wish_list_item")->GetItem(Value("jazz")).GetItems("search_request");
        QCOMPARE(requests.size(), size_t(1));
    }

    void waitSetsThePeriod_data()
    {
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<int>("interval");
        QTest::newRow("twelve minutes") << 720u << 720000;
        // The interval is an int of milliseconds, at most 2147483647. 2147483 s give 2147483000
        // and fit; one second more gives 2147484000 and is cut back to the last whole second that
        // fits.
        QTest::newRow("longest that fits") << 2147483u << 2147483000;
        QTest::newRow("overflows a timer") << 2147484u << 2147483000;
        // Multiplied in 32 bits, 4294967295 * 1000 would wrap to 4294966296, or -1000 as an int,
        // so the cut has to come before any such product.
        QTest::newRow("overflows 32 bits") << 0xFFFFFFFFu << 2147483000;
    }

    void waitSetsThePeriod()
    {
        QFETCH(quint32, seconds);
        QFETCH(int, interval);
        QVERIFY(PushWait(seconds));
        QVERIFY(searcher().SearchTimer().isActive());
        QVERIFY(!searcher().SearchTimer().isSingleShot());
        QCOMPARE(searcher().SearchTimer().interval(), interval);
        // The setting holds the period after the cut, in seconds: both overflowing rows store
        // 2147483, not what the server sent.
        QCOMPARE(Settings::GetUnsaved("wish_list_wait"), QString::number(interval / 1000));
        QCOMPARE(m_sink.m_lines, QStringList{QString("Wish list wait period set to %1 milliseconds").arg(interval)});
    }

    void waitOfZeroKeepsThePeriod()
    {
        QVERIFY(PushWait(0));
        // A zero before any real wait must not start the timer, and below, a zero after one must
        // neither stop it nor change its interval.
        QVERIFY(!searcher().SearchTimer().isActive());
        QVERIFY(PushWait(600));
        QVERIFY(PushWait(0));
        QVERIFY(searcher().SearchTimer().isActive());
        QCOMPARE(searcher().SearchTimer().interval(), 600000);
        QCOMPARE(Settings::GetUnsaved("wish_list_wait"), QString("600"));
    }

    // A repeated wait starts the period again from its arrival. The time left
    // is read in the signal that brought the wait, so that a slow delivery
    // does not count; at least 300 ms of the period have passed before.
    void repeatedWaitRestartsThePeriod()
    {
        // A coarse timer may report up to 5% less; a precise one tells the
        // restart apart from the 300 ms that passed.
        searcher().SearchTimer().setTimerType(Qt::PreciseTimer);
        QVERIFY(PushWait(720));
        QTest::qWait(300);
        // Confirms that time really ran off the first period; 50 ms are allowed for a wait that
        // ends early.
        QVERIFY(searcher().SearchTimer().remainingTime() <= 720000 - 250);
        QVERIFY(RemainingAfterWait(600) > 600000 - 200);
        QCOMPARE(searcher().SearchTimer().interval(), 600000);
        QTest::qWait(300);
        // The telling case, as the interval does not change: without a restart about 599700 ms
        // would be left, below the limit of 599800.
        QVERIFY(RemainingAfterWait(600) > 600000 - 200);
    }
};

QTEST_MAIN(TestWishList)
#include "tst_wishlist.moc"

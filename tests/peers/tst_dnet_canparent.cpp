// Whether the client can take children, from its upload speed, the number of
// children and the server's two values, and the tree reports after a login.

#include "tests/support/DNetTestBed.h"
#include "tests/support/Wire.h"

#include "store/Settings.h"

#include <QtTest>

namespace {

// Feeds the client the server's minimum speed (83) and ratio (84) together with an upload speed
// setting, then checks two outputs: the log lines that trace the decision on taking children, and
// the reports that reach the fake server. The three constants are log lines word for word, so a
// reworded message in the client fails here. Table rows cover the decision itself; the other tests
// cover a repeated answer, a new login and two messages that are just logged. Reports are compared
// after Settle, so that a surplus one shows too.
const QString kDetermining = "Determining whether we can accept child connections.";
const QString kNoChange = "No status change, not notifying.";
const QString kChanged = "Status changed, sending notification.";

} // namespace

class TestDNetCanParent : public QObject {
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void sameAnswerIsReportedOnce();
    void reportsAfterLogin_data();
    void reportsAfterLogin();
    void serverMessagesThatAreOnlyLogged();
};

// The expected capacities fit speed * 10 / (ratio * 1024), rounded down: 20480 with ratio 2 gives
// 100, and 1000 with ratio 1 gives 9. A yes is reported as "100 1". A no counts as no change here,
// because no yes went before it.
void TestDNetCanParent::decision_data()
{
    QTest::addColumn<int>("minSpeed");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("children");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("reports");

    const QString below = "Below minimum parent speed, so no.";
    const QString refused = "Parent settings from the server allow no children, so no.";
    auto capacity = [](int i_children, qint64 i_capacity) {
        return QString("Currently have %1 child connections, max capacity %2").arg(i_children).arg(i_capacity);
    };
    // The minimum is counted in units of 1024: 20 * 1024 = 20480, so 20479 is just too low and
    // 20480 is enough.
    QTest::newRow("just below the minimum") << 20 << 2 << "20479" << 0
                                            << QStringList{kDetermining, below, kNoChange} << QStringList{};
    QTest::newRow("at the minimum") << 20 << 2 << "20480" << 0
                                    << QStringList{kDetermining, capacity(0, 100), kChanged} << QStringList{"100 1"};
    QTest::newRow("small speed") << 0 << 1 << "1000" << 0 << QStringList{kDetermining, capacity(0, 9), kChanged}
                                 << QStringList{"100 1"};
    // Nine children against a capacity of nine is a no: the count has to be below the capacity,
    // not equal to it.
    QTest::newRow("capacity taken") << 0 << 1 << "1000" << 9 << QStringList{kDetermining, capacity(9, 9), kNoChange}
                                    << QStringList{};
    // This speed does not fit a signed 32-bit integer; 3000000000 * 10 / 2048 is 14648437.5, cut
    // to 14648437.
    QTest::newRow("speed beyond 32 bits") << 20 << 2 << "3000000000" << 0
                                          << QStringList{kDetermining, capacity(0, 14648437), kChanged}
                                          << QStringList{"100 1"};
    // A speed that cannot be read as a 64-bit number counts as 0. With a minimum of 0 that is not
    // too low, so the decision gets as far as a capacity of 0 and says no there.
    QTest::newRow("speed beyond 64 bits") << 0 << 1 << "99999999999999999999" << 0
                                          << QStringList{kDetermining, capacity(0, 0), kNoChange} << QStringList{};
    QTest::newRow("speed not a number") << 0 << 1 << "fast" << 0
                                        << QStringList{kDetermining, capacity(0, 0), kNoChange} << QStringList{};
    // 2097152 * 1024 is 2147483648, one more than the speed. In signed 32 bits the product would
    // wrap to a negative number and the speed would pass.
    QTest::newRow("min speed overflowing 32 bits") << 2097152 << 1 << "2147483647" << 0
                                                   << QStringList{kDetermining, below, kNoChange} << QStringList{};
    // The refusal comes in place of the capacity line, so a ratio of 0 is not divided by.
    QTest::newRow("ratio 0") << 0 << 0 << "1000" << 0 << QStringList{kDetermining, refused, kNoChange}
                             << QStringList{};
    QTest::newRow("negative ratio") << 0 << -3 << "1000" << 0 << QStringList{kDetermining, refused, kNoChange}
                                    << QStringList{};
    QTest::newRow("negative min speed") << -7 << 1 << "1000" << 0 << QStringList{kDetermining, refused, kNoChange}
                                        << QStringList{};
    // -1 stands for a value not yet known, unlike the -3 and -7 above, which are refused. With one
    // of the three inputs missing, the decision does not even log its first line.
    QTest::newRow("min speed not yet sent") << -1 << 2 << "20480" << 0 << QStringList{} << QStringList{};
    QTest::newRow("ratio not yet sent") << 20 << -1 << "20480" << 0 << QStringList{} << QStringList{};
    QTest::newRow("no upload speed") << 20 << 2 << "" << 0 << QStringList{} << QStringList{};
}

// The ratio arrives last; the lines after its own are the decision's.
void TestDNetCanParent::decision()
{
    QFETCH(int, minSpeed);
    QFETCH(int, ratio);
    QFETCH(QString, speed);
    QFETCH(int, children);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, reports);

    DNetTestBed bed;
    std::vector<std::unique_ptr<FakePeer>> links;
    for (int n = 0; n < children; ++n)
        links.push_back(bed.AddChild(QString("kid%1").arg(n)));
    if (!speed.isEmpty())
        Settings::Set("upload_speed", speed);
    // The minimum goes first and its log lines are cleared, so that the exact comparison below
    // covers the handling of the ratio alone.
    bed.Push(83, Wire().I32(minSpeed));
    bed.m_log.m_texts.clear();
    bed.Push(84, Wire().I32(ratio));

    const QString received = QString("Received parent speed connection ratio %1, currently not processing").arg(ratio);
    QCOMPARE(bed.m_log.m_texts, QStringList{received} + lines);
    if (!reports.isEmpty())
        QVERIFY(bed.WaitForReports(reports.size()));
    QVERIFY(bed.Settle());
    QCOMPARE(bed.Reports(), reports);
}

void TestDNetCanParent::sameAnswerIsReportedOnce()
{
    DNetTestBed bed;
    Settings::Set("upload_speed", "1000");
    bed.Push(83, Wire().I32(0));
    bed.Push(84, Wire().I32(1));
    bed.m_log.m_texts.clear();
    // Changing the setting runs the decision at once. The capacity grows from 9 to 19, which is
    // still a yes, so nothing new is sent.
    Settings::Set("upload_speed", "2000");
    QCOMPARE(bed.m_log.m_texts.last(), kNoChange);
    auto child = bed.AddChild("kid");
    // The one run counted is the setting's: adding a child does not start another.
    QCOMPARE(bed.m_log.m_texts.filter(kDetermining).size(), 1);
    QVERIFY(bed.WaitForReports(1));
    QVERIFY(bed.Settle());
    QCOMPARE(bed.Reports(), QStringList{"100 1"});
}

void TestDNetCanParent::reportsAfterLogin_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("canParent");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("outside the tree") << false << false << QStringList{"71 1"};
    QTest::newRow("outside the tree, can parent") << false << true << QStringList{"71 1", "100 1"};
    // The parent announces level 3, so the client reports its own level as 4.
    QTest::newRow("with a parent") << true << false << QStringList{"71 0", "127 L", "126 4"};
    QTest::newRow("with a parent, can parent") << true << true << QStringList{"71 0", "127 L", "126 4", "100 1"};
}

// A new login over the fake server: the state is reported again, and the
// can-parent answer only when it is yes.
void TestDNetCanParent::reportsAfterLogin()
{
    QFETCH(bool, withParent);
    QFETCH(bool, canParent);
    QFETCH(QStringList, reports);

    DNetTestBed bed;
    std::unique_ptr<FakePeer> parent;
    if (withParent)
        parent = bed.AdoptParent("p1", {3}, "L");
    // With ratio 1, a speed of 1000 leaves room for 9 children, while 10 * 10 / 1024 rounds down
    // to 0 and gives a no.
    Settings::Set("upload_speed", canParent ? "1000" : "10");
    bed.Push(83, Wire().I32(0));
    bed.Push(84, Wire().I32(1));
    // Reports from the adoption and the first decision must be in before they are cleared; a late
    // one would be counted with the new login's.
    QVERIFY(bed.Settle());
    bed.ServerConnection().Disconnect();
    bed.ClearReports();

    bed.ServerConnection().Connect();
    QVERIFY(QTest::qWaitFor([&] { return bed.ServerConnection().IsConnected(); }, 5000));
    QVERIFY(bed.WaitForReports(reports.size()));
    QVERIFY(bed.Settle());
    QCOMPARE(bed.Reports(), reports);
}

void TestDNetCanParent::serverMessagesThatAreOnlyLogged()
{
    DNetTestBed bed;
    // The log is checked without a wait because a pushed message has been handled when Push
    // returns; reports travel over a socket and need Settle.
    bed.Push(128, Wire().I32(42));
    bed.Push(130, QByteArray());
    QCOMPARE(bed.m_log.Count("Received DNet delivery report request, req 42"), 1);
    QCOMPARE(bed.m_log.Count("Received DNet reset request"), 1);
    QVERIFY(bed.Settle());
    QVERIFY(bed.Reports().isEmpty());
}

QTEST_GUILESS_MAIN(TestDNetCanParent)
#include "tst_dnet_canparent.moc"

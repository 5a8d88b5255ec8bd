// The downward side of the distributed search tree: what a new child is
// told, child depth reports, reconnecting children, the frame reader, the
// caps on children and on unsent data, and hostile child frames. Children
// are scripted peers on 127.0.0.1.

#include "tests/support/DNetTestBed.h"
#include "tests/support/PeerWire.h"
#include "tests/support/Wire.h"

#include "peers/DNetItems.h"
#include "store/Settings.h"

#include <QtTest>

using namespace DNetItems;

namespace {

// Plays the children of the client in the search tree and checks what flows each way: level,
// leader and searches down to them, depth reports up from them. Scripted peers join through
// AddChild, searches are pushed as if the server had relayed them (93), and the results are read
// from the peers' frames, the DNet variables, the log and the reports. The client's own end of a
// link is found through the user's "dnet_child" item, which lets a test watch its unsent bytes.
// What is set before a child joins decides its greeting, so the order of those calls matters.
QTcpSocket* OurEndOf(const QString& i_child)
{
    return SocketOf(User(i_child)["dnet_child"]);
}

} // namespace

class TestDNetChildren : public QObject {
    Q_OBJECT

private slots:
    void greeting_data();
    void greeting();
    void childDepths();
    void frameReader_data();
    void frameReader();
    void sameUserReplacesItsLink();
    void otherChildCodesAreOnlyLogged();
    void hostileChildFrameClosesTheLink_data();
    void hostileChildFrameClosesTheLink();
    void childrenBeyondTheCapAreRefused();
    void childThatDoesNotReadIsDropped();
};

// An empty level or leader means that the variable is left unset. The level goes ahead of the
// leader, and what is unset is left out rather than sent as an empty value.
void TestDNetChildren::greeting_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QList<QByteArray>>("frames");
    const QByteArray search = DNetTestBed::Search("s", 1, "x");
    QTest::newRow("nothing known") << "" << "" << QList<QByteArray>{search};
    QTest::newRow("level only") << "4" << "" << QList<QByteArray>{DNetTestBed::Level(4), search};
    QTest::newRow("leader only") << "" << "L" << QList<QByteArray>{DNetTestBed::Leader("L"), search};
    QTest::newRow("both") << "4" << "L"
                          << QList<QByteArray>{DNetTestBed::Level(4), DNetTestBed::Leader("L"), search};
}

void TestDNetChildren::greeting()
{
    QFETCH(QString, level);
    QFETCH(QString, leader);
    QFETCH(QList<QByteArray>, frames);
    DNetTestBed bed;
    // The variables have to be set before the child joins, since the greeting is made from them at
    // that moment.
    if (!level.isEmpty())
        SetVariable(kLevel, Value(level));
    if (!leader.isEmpty())
        SetVariable(kGroupLeader, Value(leader));
    auto child = bed.AddChild("kid");
    // The search marks the end of the greeting: whatever arrives ahead of it was sent on joining.
    bed.Push(93, DNetTestBed::Search("s", 1, "x"));
    QCOMPARE(DNetTestBed::FramesOf(*child), frames);
}

void TestDNetChildren::childDepths()
{
    DNetTestBed bed;
    auto first = bed.AddChild("kid1");
    auto second = bed.AddChild("kid2");

    // The stored depth is one more than the deepest child's: 0 gives 1, then 0 and 2 together give
    // 3.
    first->SendFrame(DNetTestBed::ChildDepth(0));
    QVERIFY(bed.WaitForReports(1));
    QCOMPARE(Variable(kChildDepth), QString("1"));
    second->SendFrame(DNetTestBed::ChildDepth(2));
    QVERIFY(bed.WaitForReports(2));
    QCOMPARE(Variable(kChildDepth), QString("3"));
    QCOMPARE(bed.m_log.Count("Received child depth 2 from kid2"), 1);

    first->Close();
    second->Close();
    QVERIFY(QTest::qWaitFor([&] { return bed.ItemCount("dnet_child") == 0; }, 5000));
    // Losing the children leaves the stored depth as it was. The next report is weighed against
    // the children still linked, so kid3's 0 brings it down from 3 to 1.
    QCOMPARE(Variable(kChildDepth), QString("3"));

    auto third = bed.AddChild("kid3");
    third->SendFrame(DNetTestBed::ChildDepth(0));
    QVERIFY(bed.WaitForReports(3));
    QCOMPARE(Variable(kChildDepth), QString("1"));
    QCOMPARE(bed.Reports(), QStringList({"129 1", "129 1", "129 1"}));
}

// Depth reports 0 and 5 as the bytes arrive: both in one write, or the
// second frame split so that its body waits for its last bytes.
void TestDNetChildren::frameReader_data()
{
    QTest::addColumn<int>("split");
    // Both frames have the same size, so half of the whole is where the second begins. Two bytes
    // more end inside its four-byte length; one byte less than the whole holds back just the last
    // byte of its body.
    const int whole = 2 * PeerWire::Frame(DNetTestBed::ChildDepth(0)).size();
    QTest::newRow("two frames in one write") << whole;
    QTest::newRow("second length cut") << whole / 2 + 2;
    QTest::newRow("second body cut") << whole - 1;
}

void TestDNetChildren::frameReader()
{
    QFETCH(int, split);
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    const QByteArray bytes = PeerWire::Frame(DNetTestBed::ChildDepth(0)) + PeerWire::Frame(DNetTestBed::ChildDepth(5));
    child->SendRaw(bytes.left(split));
    // Gives the client time to read the first part, so that the two writes do not reach it as one.
    PeerTestBed::Pump(100);
    if (split < bytes.size()) {
        // The first frame takes effect (0 + 1) while the second is incomplete; its partial bytes
        // wait for the rest and are not an error.
        QCOMPARE(Variable(kChildDepth), QString("1"));
        child->SendRaw(bytes.mid(split));
    }
    // 5 + 1: the child's later report replaces its earlier one.
    QVERIFY(QTest::qWaitFor([] { return Variable(kChildDepth) == "6"; }, 5000));
    QVERIFY(child->IsConnected());
}

void TestDNetChildren::sameUserReplacesItsLink()
{
    DNetTestBed bed;
    // A known level gives the greeting something to send, which shows below that the second link
    // is greeted like a new child.
    SetVariable(kLevel, Value(2));
    auto old = bed.AddChild("kid");
    auto renewed = bed.AddChild("kid");

    QVERIFY(old->WaitForDisconnect());
    QCOMPARE(bed.ItemCount("dnet_child"), 1);
    QCOMPARE(bed.m_log.Count("Child connection already found, closing old connection."), 1);
    // The old link's end is logged as a replacement, not as a lost child as well.
    QCOMPARE(bed.m_log.Count("Child socket closed"), 0);
    QCOMPARE(DNetTestBed::FramesOf(*renewed), QList<QByteArray>{DNetTestBed::Level(2)});
}

void TestDNetChildren::otherChildCodesAreOnlyLogged()
{
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    // Code 4 is a level, which has a meaning when it comes from the parent. From a child it must
    // leave the client's own level unset.
    child->SendFrame(DNetTestBed::Level(4));
    QVERIFY(QTest::qWaitFor([&] { return bed.m_log.Count("Received message from child, code 4") == 1; }, 5000));
    PeerTestBed::Pump(50);
    QVERIFY(child->IsConnected());
    QVERIFY(!HasVariable(kLevel));
    QVERIFY(bed.Reports().isEmpty());
}

void TestDNetChildren::hostileChildFrameClosesTheLink_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("negative length") << QByteArray(Wire().I32(-1).U8(7));
    // No body follows this length, so it has to be refused on the length alone; a reader waiting
    // for the rest would keep the link open.
    QTest::newRow("length above the cap") << QByteArray(Wire().U32(0x7FFFFFFF));
    QTest::newRow("empty frame") << QByteArray(Wire().U32(0));
    // The frame itself is well formed, but its body ends after two of the depth's four bytes.
    QTest::newRow("depth cut short") << PeerWire::Frame(Wire().U8(7).U16(0));
}

void TestDNetChildren::hostileChildFrameClosesTheLink()
{
    QFETCH(QByteArray, bytes);
    DNetTestBed bed;
    auto hostile = bed.AddChild("bad");
    auto good = bed.AddChild("good");
    hostile->SendRaw(bytes);
    QVERIFY(hostile->WaitForDisconnect());
    QVERIFY(QTest::qWaitFor([&] { return bed.ItemCount("dnet_child") == 1; }, 5000));
    QVERIFY(User("good").IsConnected("dnet_child"));

    const QByteArray search = DNetTestBed::Search("s", 1, "x");
    // The search shows that the other child is still served after the bad link is gone.
    bed.Push(93, search);
    QCOMPARE(DNetTestBed::FramesOf(*good), QList<QByteArray>{search});
}

// Beyond the cap a new link is closed; the can-parent answer says no at the
// cap even when the capacity is larger, and yes again below it.
void TestDNetChildren::childrenBeyondTheCapAreRefused()
{
    DNetTestBed bed;
    std::vector<std::unique_ptr<FakePeer>> children;
    for (int n = 0; n < DNetManager::kMaxChildren; ++n)
        children.push_back(bed.AddChild(QString("kid%1").arg(n)));
    auto refused = bed.AddChild("late");
    QVERIFY(refused->WaitForDisconnect());
    QCOMPARE(bed.ItemCount("dnet_child"), DNetManager::kMaxChildren);
    QVERIFY(!User("late").IsConnected("dnet_child"));

    Settings::Set("upload_speed", "100000000");
    bed.Push(83, Wire().I32(0));
    bed.Push(84, Wire().I32(1));
    // 100000000 * 10 / 1024 is 976562, so the cap and not the speed stands against a yes. The 100
    // here and the 99 below are kMaxChildren written out and have to change with it.
    QCOMPARE(bed.m_log.Count("Currently have 100 child connections, max capacity 976562"), 1);
    children.front()->Close();
    QVERIFY(QTest::qWaitFor([&] { return bed.ItemCount("dnet_child") == 99; }, 5000));
    // The ratio is sent again to run the decision with 99 children; the wait before it makes sure
    // that the closed link is no longer counted.
    bed.Push(84, Wire().I32(1));
    QVERIFY(bed.WaitForReports(1));
    QCOMPARE(bed.Reports(), QStringList{"100 1"});
}

// A child that stops reading is dropped once more than 4 MiB wait for it;
// a child that reads gets every frame whole.
void TestDNetChildren::childThatDoesNotReadIsDropped()
{
    DNetTestBed bed;
    auto reading = bed.AddChild("reading");
    auto stalled = bed.AddChild("stalled");
    // With no handler reading the socket and a read buffer of one byte, Qt leaves the data in the
    // system's buffers. Once those are full, the rest piles up on the client's side.
    QObject::disconnect(stalled->Socket(), &QTcpSocket::readyRead, nullptr, nullptr);
    stalled->Socket()->setReadBufferSize(1);
    // Each frame carries 128 KiB of text, so 4 MiB are passed after about 32 frames plus what the
    // system's buffers take.
    const QString text(0x20000, QChar('z'));
    const QByteArray search = DNetTestBed::Search("s", 1, text);

    int sent = 0;
    // 400 frames are about 50 MiB, which ends the loop even if the child is not dropped.
    while (sent < 400 && User("stalled").IsConnected("dnet_child")) {
        bed.Push(93, search);
        ++sent;
        QTcpSocket* toReading = OurEndOf("reading");
        QVERIFY(toReading);
        // Emptying the reading child's backlog in each round keeps it far from the limit, so that
        // only the stalled one can reach it. The wait also runs the event loop.
        QVERIFY(QTest::qWaitFor([&] { return toReading->bytesToWrite() == 0; }, 5000));
    }
    QVERIFY(!User("stalled").IsConnected("dnet_child"));
    QCOMPARE(bed.m_log.Count("Child is not reading what it is sent, closing child connection"), 1);
    QCOMPARE(bed.ItemCount("dnet_child"), 1);
    int received = 0;
    QByteArray body;
    // The frame that got the stalled child dropped is counted in sent, so the reading child must
    // have received that one too. The loop ends at the first frame that is missing or differs.
    while (received < sent && reading->WaitForFrame(body, 5000) && body == search)
        ++received;
    QCOMPARE(received, sent);
}

QTEST_GUILESS_MAIN(TestDNetChildren)
#include "tst_dnet_children.moc"

// The upward side of the distributed search tree: candidates proposed by the
// server, adoption of the first that sends a complete search, following the
// parent's level and leader, the silent-parent watch, and hostile frames from
// the parent side. Parents and children are scripted peers on 127.0.0.1; the
// reports are read from what the fake central server received.

#include "tests/support/DNetTestBed.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PeerWire.h"
#include "tests/support/Wire.h"

#include "peers/DNetItems.h"

#include <QtTest>
#include <limits>

using namespace DNetItems;

namespace {

// Plays candidates, a parent and children around the client and checks how it gains, follows and
// loses its place in the tree. A candidate's level and leader are held back until its first
// complete search makes it the parent; the client then closes the other candidates, takes the
// parent's level plus one, reports to the server and tells its children. AdoptParent brings a test
// to that state and uses up one search, so a test that sends its own waits for the second. Frames
// on one link are handled in order, which makes a last search the sign that those before it are
// done.
QList<qint32> LevelsIn(const QList<QByteArray>& i_frames)
{
    QList<qint32> levels;
    for (const QByteArray& frame : i_frames) {
        WireReader reader(frame);
        // The first byte is the code; a number is read from level frames (4) alone, because a
        // leader or a search has other data there.
        if (reader.U8() == 4)
            levels << reader.I32();
    }
    return levels;
}

// What the server is told when the parent is lost: no parent, an empty leader, and -1 for no
// level. All three are sent even if the parent had not announced a level, as in the hostile frame
// rows.
const QStringList kLossReports = {"71 1", "127 ", "126 -1"};

} // namespace

class TestDNetParent : public QObject {
    Q_OBJECT

private slots:
    void secondCandidateSearchingFirstIsAdopted();
    void possibleParentsAreTriedOncePerRun();
    void secondLinkToTheSameCandidateIsClosed();
    void levels_data();
    void levels();
    void leaderFromParent();
    void silentParentIsClosedAfterSixtyOneSeconds();
    void relayedMessages();
    void hostileParentFrameClosesTheLink_data();
    void hostileParentFrameClosesTheLink();
    void largestSearchFramePasses();
    void strangerSocketIsDroppedSilently();
};

void TestDNetParent::secondCandidateSearchingFirstIsAdopted()
{
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto first = bed.AddCandidate("p1");
    auto second = bed.AddCandidate("p2");
    // p1 links and announces first, yet p2 is adopted: the first complete search decides, not the
    // order of links or announcements.
    first->SendFrame(DNetTestBed::Level(7));
    first->SendFrame(DNetTestBed::Leader("lead1"));
    second->SendFrame(DNetTestBed::Level(3));
    second->SendFrame(DNetTestBed::Leader("lead2"));
    // Nothing orders the frames of two different links, so both leaders must have been taken in
    // before the search is sent. Without this wait, p2 could be adopted while p1's announcements
    // are still on their way.
    QVERIFY(QTest::qWaitFor([&] { return bed.ItemCount("dnet_candidate_leader") == 2; }, 5000));

    const QByteArray search = DNetTestBed::Search("searcher", 77, "blue song");
    second->SendFrame(search);

    QVERIFY(first->WaitForDisconnect());
    QVERIFY(bed.WaitForReports(3));
    // p2 announced level 3, so the client is at 4; p1's 7 and "lead1" leave no trace in the
    // reports.
    QCOMPARE(bed.Reports(), QStringList({"126 4", "127 lead2", "71 0"}));
    QCOMPARE(bed.m_searches, QStringList{"searcher 77 blue song"});
    QCOMPARE(Variable(kParentUser), QString("p2"));
    QCOMPARE(Variable(kLevel), QString("4"));
    QCOMPARE(Variable(kGroupLeader), QString("lead2"));
    QCOMPARE(bed.ItemCount("dnet_parent_candidate"), 0);
    QVERIFY(second->IsConnected());
    // The child is told its new place before it gets the search that caused the adoption.
    const QList<QByteArray> frames = DNetTestBed::FramesOf(*child);
    QCOMPARE(frames, QList<QByteArray>({DNetTestBed::Level(4), DNetTestBed::Leader("lead2"), search}));
}

// The whole road: the server's list over the socket, the direct "D"
// connection through the peer messenger, adoption; later lists change nothing.
void TestDNetParent::possibleParentsAreTriedOncePerRun()
{
    DNetTestBed bed;
    FakePeer remote;
    const quint16 port = remote.Listen();
    const QByteArray list = Wire().U32(1).Str("p1").U32(0x7F000001).U32(port);
    bed.m_fake.Send(0, 102, list);

    QVERIFY(remote.WaitAccepted());
    QByteArray init;
    QVERIFY(remote.WaitForFrame(init));
    QCOMPARE(init, PeerWire::Init("me", "D"));
    QVERIFY(QTest::qWaitFor([&] { return bed.ItemCount("dnet_parent_candidate") == 1; }, 5000));
    QCOMPARE(bed.Link().m_lines.filter(" p1 D").size(), 1);

    // The same list is pushed while p1 is still a candidate. After adoption the list would be
    // turned away for another reason, and the check for repeated attempts would not be reached.
    bed.Push(102, list);
    QCOMPARE(bed.m_log.Count("Already attempted parent connection to p1, skipping"), 1);
    QCOMPARE(bed.Link().m_lines.filter(" p1 D").size(), 1);
    QCOMPARE(bed.ItemCount("dnet_parent_candidate"), 1);

    remote.SendFrame(DNetTestBed::Search("s", 5, "x"));
    QVERIFY(bed.WaitForSearches(1));
    QCOMPARE(Variable(kParentUser), QString("p1"));
    // The port is open and would accept, so the missing " p2 " line shows that no attempt was
    // made.
    bed.Push(102, Wire().U32(1).Str("p2").U32(0x7F000001).U32(port));
    QCOMPARE(bed.m_log.Count("Received possible parents list, but already have a parent. Not processing."), 1);
    QVERIFY(bed.Link().m_lines.filter(" p2 ").isEmpty());
}

// Both ways of one attempt succeeded: the second link is no second candidate.
void TestDNetParent::secondLinkToTheSameCandidateIsClosed()
{
    DNetTestBed bed;
    auto direct = bed.AddCandidate("p1");
    auto connectBack = bed.AddCandidate("p1");
    // The later link is closed and the earlier one stays a full candidate: its search still leads
    // to adoption.
    QVERIFY(connectBack->WaitForDisconnect());
    QCOMPARE(bed.ItemCount("dnet_parent_candidate"), 1);
    direct->SendFrame(DNetTestBed::Search("s", 1, "x"));
    QVERIFY(bed.WaitForSearches(1));
    QCOMPARE(Variable(kParentUser), QString("p1"));
    QVERIFY(direct->IsConnected());
}

// The announced levels are sent before adoption, the fromParent levels after it. The client's
// level is the parent's plus one, so 3 gives 4. As -1 means no level, it is not counted up to 0:
// it clears a level that was set, and changes nothing if there was none.
void TestDNetParent::levels_data()
{
    QTest::addColumn<QList<qint32>>("announced");
    QTest::addColumn<QList<qint32>>("fromParent");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QList<qint32>>("childLevels");
    QTest::addColumn<QString>("ownLevel");

    QTest::newRow("candidate announced 3") << QList<qint32>{3} << QList<qint32>{}
                                           << QStringList{"126 4", "127 L", "71 0"} << QList<qint32>{4} << "4";
    // Only the last of several announcements is used: 2 is dropped and 6 gives 7, with a single
    // report and a single frame to the child.
    QTest::newRow("candidate's last announcement counts")
        << QList<qint32>{2, 6} << QList<qint32>{} << QStringList{"126 7", "127 L", "71 0"} << QList<qint32>{7} << "7";
    QTest::newRow("candidate announced -1") << QList<qint32>{-1} << QList<qint32>{}
                                            << QStringList{"127 L", "71 0"} << QList<qint32>{} << "";
    QTest::newRow("candidate announced nothing") << QList<qint32>{} << QList<qint32>{}
                                                 << QStringList{"127 L", "71 0"} << QList<qint32>{} << "";
    // The second 5 changes nothing, so the server and the child each hear of level 6 once.
    QTest::newRow("parent sends 5 twice") << QList<qint32>{} << QList<qint32>{5, 5}
                                          << QStringList{"127 L", "71 0", "126 6"} << QList<qint32>{6} << "6";
    QTest::newRow("parent clears level 4") << QList<qint32>{3} << QList<qint32>{-1}
                                           << QStringList{"126 4", "127 L", "71 0", "126 -1"}
                                           << QList<qint32>{4, -1} << "";
    QTest::newRow("parent sends -1 without a level") << QList<qint32>{} << QList<qint32>{-1}
                                                     << QStringList{"127 L", "71 0"} << QList<qint32>{} << "";
}

void TestDNetParent::levels()
{
    QFETCH(QList<qint32>, announced);
    QFETCH(QList<qint32>, fromParent);
    QFETCH(QStringList, reports);
    QFETCH(QList<qint32>, childLevels);
    QFETCH(QString, ownLevel);

    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto parent = bed.AdoptParent("p1", announced, "L");
    for (qint32 level : fromParent)
        parent->SendFrame(DNetTestBed::Level(level));
    // Once this search has been seen, the level frames sent before it on the same link have been
    // handled, also those that cause no report to wait for.
    parent->SendFrame(DNetTestBed::Search("s", 2, "last"));
    QVERIFY(bed.WaitForSearches(2));

    QVERIFY(bed.WaitForReports(reports.size()));
    PeerTestBed::Pump(50);
    QCOMPARE(bed.Reports(), reports);
    QCOMPARE(LevelsIn(DNetTestBed::FramesOf(*child)), childLevels);
    QCOMPARE(Variable(kLevel), ownLevel);
    // A cleared level is removed, not stored as empty text; reading the variable alone would not
    // tell the two apart.
    QCOMPARE(HasVariable(kLevel), !ownLevel.isEmpty());
}

void TestDNetParent::leaderFromParent()
{
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto parent = bed.AdoptParent("p1", {}, "L");
    // Reads away the frames that the adoption sent to the child, so that the comparison at the end
    // covers the later ones alone.
    DNetTestBed::FramesOf(*child);
    bed.ClearReports();
    // The adoption may have logged such lines already, so the check below looks for one more than
    // this count.
    const int changes = bed.m_log.m_texts.filter("Received group leader from parent").size();

    // Repeating the known leader is no change: it is neither logged, nor reported, nor passed on.
    // Only "M" is.
    parent->SendFrame(DNetTestBed::Leader("L"));
    parent->SendFrame(DNetTestBed::Leader("M"));
    parent->SendFrame(DNetTestBed::Search("s", 2, "last"));
    QVERIFY(bed.WaitForSearches(2));

    QVERIFY(bed.WaitForReports(1));
    PeerTestBed::Pump(50);
    QCOMPARE(bed.m_log.m_texts.filter("Received group leader from parent").size(), changes + 1);
    QCOMPARE(bed.Reports(), QStringList{"127 M"});
    QCOMPARE(DNetTestBed::FramesOf(*child),
             QList<QByteArray>({DNetTestBed::Leader("M"), DNetTestBed::Search("s", 2, "last")}));
}

void TestDNetParent::silentParentIsClosedAfterSixtyOneSeconds()
{
    // The clock is declared ahead of the bed, so it is in place before the bed is built and
    // outlives it.
    FakeClock clock;
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto parent = bed.AdoptParent("p1", {3}, "L");
    bed.ClearReports();

    // The watch is called by hand instead of waiting for its timer. A silence of exactly 60
    // seconds is still accepted; the 61st ends the link.
    clock.AdvanceSecs(60);
    bed.Manager().EveryHalfMinute();
    PeerTestBed::Pump(50);
    QVERIFY(parent->IsConnected());
    QVERIFY(bed.Reports().isEmpty());

    clock.AdvanceSecs(1);
    bed.Manager().EveryHalfMinute();
    QVERIFY(parent->WaitForDisconnect());
    QVERIFY(bed.WaitForReports(3));
    QCOMPARE(bed.Reports(), kLossReports);
    QCOMPARE(bed.m_log.Count("More than a minute elapsed without hearing from parent, closing connection."), 1);
    QVERIFY(!HasVariable(kParentUser) && !HasVariable(kParentSocket) && !HasVariable(kLevel) &&
            !HasVariable(kGroupLeader));
    // Losing the parent does not cost the client its children.
    QVERIFY(child->IsConnected());
    QCOMPARE(bed.ItemCount("dnet_child"), 1);
}

// A message relayed by the server: a search is answered and reaches each
// child as an ordinary frame; level and leader messages change nothing, and
// unreadable ones are dropped.
void TestDNetParent::relayedMessages()
{
    DNetTestBed bed;
    auto first = bed.AddChild("kid1");
    auto second = bed.AddChild("kid2");
    // A candidate is waiting, but a search relayed by the server says nothing about it: it must
    // not be adopted, and it is still a candidate at the end.
    auto candidate = bed.AddCandidate("p1");
    const QByteArray search = DNetTestBed::Search("searcher", 9, "green");
    // Differs from a search in its second field, 50 instead of 49. It is passed to the children
    // byte for byte but not answered as a search.
    const QByteArray otherInner = Wire().U8(3).U32(50).Raw("opaque");

    bed.Push(93, DNetTestBed::Level(4));
    bed.Push(93, DNetTestBed::Leader("x"));
    bed.Push(93, QByteArray());
    // The text after the token is missing, so this search is neither answered nor passed on.
    bed.Push(93, Wire().U8(3).U32(49).Str("cut").U32(1));
    bed.Push(93, search);
    bed.Push(93, otherInner);

    QCOMPARE(bed.m_searches, QStringList{"searcher 9 green"});
    QCOMPARE(DNetTestBed::FramesOf(*first), QList<QByteArray>({search, otherInner}));
    QCOMPARE(DNetTestBed::FramesOf(*second), QList<QByteArray>({search, otherInner}));
    QVERIFY(!HasVariable(kParentUser) && !HasVariable(kLevel) && !HasVariable(kGroupLeader));
    QCOMPARE(bed.ItemCount("dnet_parent_candidate"), 1);
    QVERIFY(bed.Reports().isEmpty());
}

void TestDNetParent::hostileParentFrameClosesTheLink_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("negative length") << QByteArray(Wire().I32(-5).U8(3));
    // One above the largest length allowed, and with no body behind it, so the length alone has to
    // close the link.
    QTest::newRow("length above the cap") << QByteArray(Wire().U32(DNetManager::kMaxFrameLength + 1));
    QTest::newRow("empty frame") << QByteArray(Wire().U32(0));
    QTest::newRow("level cut short") << PeerWire::Frame(Wire().U8(4).U16(1));
    // The client's level is the parent's plus one, which the largest 32-bit number leaves no room
    // for.
    QTest::newRow("level that overflows") << PeerWire::Frame(DNetTestBed::Level(std::numeric_limits<qint32>::max()));
    // The string claims 10 bytes but 3 follow.
    QTest::newRow("leader cut short") << PeerWire::Frame(Wire().U8(5).U32(10).Raw("abc"));
    QTest::newRow("search without token") << PeerWire::Frame(Wire().U8(3).U32(49).Str("u"));
    // The string is one byte over the bound of 0x20000, while the whole frame is well below
    // kMaxFrameLength. It is the string's length that is refused here, not the frame's.
    QTest::newRow("search string above the reader's bound")
        << PeerWire::Frame(Wire().U8(3).U32(49).U32(0x20001).Raw(QByteArray(0x20001, 'a')).U32(1).Str("t"));
}

void TestDNetParent::hostileParentFrameClosesTheLink()
{
    QFETCH(QByteArray, bytes);
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto parent = bed.AdoptParent("p1", {}, "L");
    DNetTestBed::FramesOf(*child);
    bed.ClearReports();

    parent->SendRaw(bytes);
    QVERIFY(parent->WaitForDisconnect());
    QVERIFY(bed.WaitForReports(3));
    QCOMPARE(bed.Reports(), kLossReports);
    QVERIFY(!HasVariable(kParentUser));
    // The one search is the adoption's. The bad frame is neither answered nor passed to the child,
    // whose link stays open.
    QCOMPARE(bed.m_searches.size(), 1);
    QVERIFY(DNetTestBed::FramesOf(*child).isEmpty());
    QVERIFY(child->IsConnected());
}

// Both strings at the reader's bound: the longest search there is passes,
// to the searcher and to the children.
void TestDNetParent::largestSearchFramePasses()
{
    DNetTestBed bed;
    auto child = bed.AddChild("kid");
    auto parent = bed.AdoptParent("p1", {}, "L");
    DNetTestBed::FramesOf(*child);
    const QString longest(0x20000, QChar('a'));
    const QByteArray search = DNetTestBed::Search(longest, 3, longest);
    // The frame cap is just this size: one byte of code, three 4-byte fields counting the token,
    // two 4-byte string lengths and twice 0x20000 bytes.
    QCOMPARE(quint32(search.size()), DNetManager::kMaxFrameLength);

    parent->SendFrame(search);
    QVERIFY(bed.WaitForSearches(2));
    QVERIFY(parent->IsConnected());
    QByteArray received;
    QVERIFY(child->WaitForFrame(received));
    QCOMPARE(received, search);
}

void TestDNetParent::strangerSocketIsDroppedSilently()
{
    DNetTestBed bed;
    // The parent is adopted without a level, so a level found at the end could only come from the
    // stranger.
    auto parent = bed.AdoptParent("p1", {}, "L");
    QTcpSocket* ours = nullptr;
    auto stranger = bed.OpenLink(ours);
    // Counted after the link is open, so that lines logged while opening it do not matter.
    const int lines = bed.m_log.m_texts.size();
    MemStream message;
    message.Write(quint8(4));
    message.Write(qint32(2));
    // The message is a valid level 2, handed straight to the manager for a socket that is neither
    // parent, candidate nor child. It is refused for where it comes from, not for its content.
    bed.Manager().HandleMessage(ours, message);

    QVERIFY(stranger->WaitForDisconnect());
    QCOMPARE(bed.m_log.m_texts.size(), lines);
    QVERIFY(parent->IsConnected());
    QVERIFY(!HasVariable(kLevel));
}

QTEST_GUILESS_MAIN(TestDNetParent)
#include "tst_dnet_parent.moc"

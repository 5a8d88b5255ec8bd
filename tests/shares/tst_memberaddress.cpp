// A member of the user list who connects in from outside the local networks
// is granted the list's and the groups' folders once the server reports the
// address that connection comes from: the requests wait for the server's
// answer, for 30 s at most, and without it the member is answered as a
// stranger. Driven through the real server connection against the fake
// server, the real peer messenger and a fake peer, with the injected clock
// and fired half-minute ticks.
#include "peers/PeerCodes.h"
#include "store/TimerManager.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePeer.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"
#include "tests/support/ServingBed.h"
#include "tests/support/ShareListReply.h"
#include "tests/support/TimerTicks.h"
#include "transfers/TransferQueueManager.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// 198.51.100.7, where the member's connection is seen to come from.
constexpr quint32 kOutside = 0xC6336407u;

// The serving bed, its messenger asking the real server for addresses,
// with folders shared with everyone, with the user list and with the group G.
struct Bed : ServingBed {
    Bed() : ServingBed(QString(), Link::Server)
    {
        Share("public", "shared_public");
        Share("userlist", "shared_userlist");
        Share("group", "user_list_group");
    }
    // A folder holding "<name>tune.ogg", shared by the flag (or with G).
    void Share(const QString& i_name, const char* i_flag)
    {
        QDir().mkpath(T(i_name));
        QFile file(T(i_name + "/" + i_name + "tune.ogg"));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            qFatal("no file");
        file.close();
        const Item folder = shares->AddSharedFolder(T(i_name));
        folder += QByteArray(i_flag) == "user_list_group" ? d.GetType(i_flag)->GetItem(Value("G"))
                                                          : d.GetType(i_flag)->GetGlobalNullItem();
    }
    // Puts alice on the user list, in G when asked.
    static void Enlist(bool i_inGroup)
    {
        const Item entry = d.GetType("user")->GetItem(Value("alice")).NewItem("in_user_list");
        if (i_inGroup)
            entry += d.GetType("user_list_group")->GetItem(Value("G"));
    }
    // A connection claiming alice; seen as coming from kOutside unless local.
    std::unique_ptr<FakePeer> Alice(bool i_local)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(messenger->ListeningPort()))
            qFatal("no connection");
        const Item alice = d.GetType("user")->GetItem(Value("alice"));
        const qint64 before = alice.GetItemCount("peer_socket");
        peer->SendFrame(PeerWire::Init("alice", "P"));
        if (!QTest::qWaitFor([&] { return alice.GetItemCount("peer_socket") == before + 1; }, 5000))
            qFatal("no handshake");
        // On loopback every connection comes from 127.0.0.1, a local address.
        if (!i_local)
            for (const Item& connection : alice.GetItems("peer_socket"))
                if (connection.AsPtr<QTcpSocket>()->peerPort() == peer->Socket()->localPort())
                    connection += d.GetType("peer_socket_address")->GetItem(Value(kOutside));
        return peer;
    }
    int Session() const { return fake.SessionCount() - 1; }
    bool AddressStored() const { return d.GetType("user")->GetItem(Value("alice"))["user_address"].IsNotNull(); }
    int AddressRequests() const { return int(fake.FramesWithCode(3).size()); }
};

void FireHalfMinute()
{
    FireTimer(TimerManager::Obj()->everyHalfMinute);
}

// The next replies of the peer by code, inflated; whatever order they come in.
QMap<quint32, QByteArray> Replies(FakePeer& io_peer, int i_count)
{
    QMap<quint32, QByteArray> replies;
    for (int n = 0; n < i_count; ++n) {
        QByteArray body, payload;
        quint32 code = 0;
        if (!io_peer.WaitForFrame(body, 30000) || !ShareListReply::Inflate(body, code, payload))
            break;
        replies.insert(code, payload);
    }
    return replies;
}

QString SharedFolders(const QByteArray& i_shareList)
{
    QStringList shared, seen;
    if (!ShareListReply::ReadShareList(i_shareList, shared, seen))
        return "unreadable";
    return shared.join(' ');
}

QByteArray FolderRequest(quint32 i_request, const QString& i_folder)
{
    const QByteArray wire = QString(i_folder).replace('/', '\\').toUtf8();
    return PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(i_request).Bytes(wire);
}

// The request number of a folder listing, or 0.
quint32 ListingRequest(const QByteArray& i_listing)
{
    QDataStream in(i_listing);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 request = 0;
    in >> request;
    return request;
}

} // namespace

class TestMemberAddress : public QObject {
    Q_OBJECT

private slots:
    void membersWaitForTheReportedAddress_data();
    void membersWaitForTheReportedAddress();
    void searchesWaitForTheReportedAddress();
    void uploadRequestsWaitForTheReportedAddress_data();
    void uploadRequestsWaitForTheReportedAddress();
    void aHeldRequestWhoseConnectionClosedIsAnsweredNowhere();
};

void TestMemberAddress::membersWaitForTheReportedAddress_data()
{
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shared");
    QTest::addColumn<int>("asked");
    QTest::newRow("list member, address known before") << false << "before" << "public userlist" << 0;
    QTest::newRow("group member, address known before") << true << "before" << "group public userlist" << 0;
    QTest::newRow("list member, answered when asked") << false << "asked" << "public userlist" << 1;
    QTest::newRow("group member, answered 29 s later") << true << "later" << "group public userlist" << 1;
    QTest::newRow("group member, never answered") << true << "never" << "public" << 1;
    QTest::newRow("list member, never answered") << false << "never" << "public" << 1;
    QTest::newRow("group member on a local network") << true << "local" << "group public userlist" << 0;
}

// The share list and a folder listing asked for on one connection; the
// list's grants show in the share list, and the server is asked once.
void TestMemberAddress::membersWaitForTheReportedAddress()
{
    QFETCH(bool, inGroup);
    QFETCH(QString, answer);
    QFETCH(QString, shared);
    QFETCH(int, asked);
    FakeClock clock;
    Bed bed;
    Bed::Enlist(inGroup);
    bed.fake.SetAddress("alice", {kOutside, 2234, 0});
    if (answer == "later" || answer == "never")
        bed.fake.IgnoreAddressRequests("alice");
    if (answer == "before") {
        bed.fake.SendAddress(bed.Session(), "alice");
        QVERIFY(QTest::qWaitFor([&] { return bed.AddressStored(); }, 5000));
    }
    auto alice = bed.Alice(answer == "local");
    alice->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    alice->SendFrame(FolderRequest(1, bed.T("public")));
    if (answer == "later" || answer == "never") {
        QVERIFY(bed.fake.WaitForFrames(3, 1));
        // Still waiting 29 s on: what it gets shows when it was answered.
        clock.AdvanceSecs(29);
        FireHalfMinute();
        if (answer == "later") {
            bed.fake.SendAddress(bed.Session(), "alice");
        } else {
            clock.AdvanceSecs(1);
            FireHalfMinute();
        }
    }
    const QMap<quint32, QByteArray> replies = Replies(*alice, 2);
    QCOMPARE(SharedFolders(replies.value(PM_SHARED_FILE_LIST)), shared);
    QCOMPARE(ListingRequest(replies.value(PM_SHARED_FILES_IN_FOLDER)), 1u);
    QCOMPARE(bed.AddressRequests(), asked);
    if (answer != "never")
        return;
    // The address comes after all: the member's next request is granted,
    // without asking again.
    bed.fake.SendAddress(bed.Session(), "alice");
    QVERIFY(QTest::qWaitFor([&] { return bed.AddressStored(); }, 5000));
    alice->SendFrame(FolderRequest(2, bed.T(inGroup ? "group" : "userlist")));
    alice->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    const QMap<quint32, QByteArray> later = Replies(*alice, 2);
    QCOMPARE(ListingRequest(later.value(PM_SHARED_FILES_IN_FOLDER)), 2u);
    const QString granted = inGroup ? "group public userlist" : "public userlist";
    QCOMPARE(SharedFolders(later.value(PM_SHARED_FILE_LIST)), granted);
    QCOMPARE(bed.AddressRequests(), 1);
}

// A search relayed by the server for a member connected from outside is
// answered with the group's files once the address comes.
void TestMemberAddress::searchesWaitForTheReportedAddress()
{
    Bed bed;
    Bed::Enlist(true);
    bed.fake.SetAddress("alice", {kOutside, 2234, 0});
    bed.fake.IgnoreAddressRequests("alice");
    auto alice = bed.Alice(false);
    bed.fake.Send(bed.Session(), 26, PeerWire().Str("alice").U32(7).Str("grouptune"));
    QVERIFY(bed.fake.WaitForFrames(3, 1));
    bed.fake.SendAddress(bed.Session(), "alice");
    const QByteArray result = Replies(*alice, 1).value(PM_FILE_SEARCH_RESULT);
    QDataStream in(result);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 nameLength = 0, token = 0, count = 0;
    in >> nameLength;
    in.skipRawData(int(nameLength));
    in >> token >> count;
    QCOMPARE(token, 7u);
    QCOMPARE(count, 1u);
}

void TestMemberAddress::uploadRequestsWaitForTheReportedAddress_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("never answered") << false;
}

// A group member asks to queue a file of the group's folder: queued once
// the server reports the address, refused as "File not shared." without it.
void TestMemberAddress::uploadRequestsWaitForTheReportedAddress()
{
    QFETCH(bool, answered);
    FakeClock clock;
    Bed bed;
    TransferQueueManager queues;
    queues.DataLoaded();
    Bed::Enlist(true);
    bed.fake.SetAddress("alice", {kOutside, 2234, 0});
    bed.fake.IgnoreAddressRequests("alice");
    auto alice = bed.Alice(false);
    const QString file = QString(bed.T("group/grouptune.ogg")).replace('/', '\\');
    alice->SendFrame(PeerWire().U32(PM_QUEUE_UPLOAD).Str(file));
    QVERIFY(bed.fake.WaitForFrames(3, 1));
    const Item user = d.GetType("user")->GetItem(Value("alice"));
    if (answered) {
        bed.fake.SendAddress(bed.Session(), "alice");
        QVERIFY(QTest::qWaitFor([&] { return user.GetItemCount("upload_entry") == 1; }, 30000));
        return;
    }
    clock.AdvanceSecs(30);
    FireHalfMinute();
    QByteArray denial;
    QVERIFY(alice->WaitForFrame(denial, 30000));
    QCOMPARE(denial, QByteArray(PeerWire().U32(PM_UPLOAD_DENIED).Str(file).Str("File not shared.")));
    QCOMPARE(user.GetItemCount("upload_entry"), qint64(0));
}

// Alice is connected from a local network; a second connection claims her
// name from outside and asks for a folder, which waits for the server's
// report, and closes. Once the address comes, the answer has no connection
// to go to: it is dropped, not sent on alice's.
void TestMemberAddress::aHeldRequestWhoseConnectionClosedIsAnsweredNowhere()
{
    Bed bed;
    PeerLogRecorder log;
    Bed::Enlist(true);
    bed.fake.SetAddress("alice", {kOutside, 2234, 0});
    bed.fake.IgnoreAddressRequests("alice");
    auto alice = bed.Alice(true);
    auto stranger = bed.Alice(false);
    stranger->SendFrame(FolderRequest(1, bed.T("public")));
    QVERIFY(bed.fake.WaitForFrames(3, 1));
    stranger->Close();
    const Item user = d.GetType("user")->GetItem(Value("alice"));
    QVERIFY(QTest::qWaitFor([&] { return user.GetItemCount("peer_socket") == 1; }, 5000));
    bed.fake.SendAddress(bed.Session(), "alice");
    QVERIFY(QTest::qWaitFor([&] { return bed.AddressStored(); }, 5000));
    alice->SendFrame(FolderRequest(2, bed.T("public")));
    QCOMPARE(ListingRequest(Replies(*alice, 1).value(PM_SHARED_FILES_IN_FOLDER)), 2u);
    QCOMPARE(log.Count("The connection user alice asked on is gone, dropping the PM_SHARED_FILES_IN_FOLDER reply"), 1);
}

QTEST_MAIN(TestMemberAddress)
#include "tst_memberaddress.moc"

// The upload road through the real peer messenger: a fake peer's queue
// requests, transfer responses and place-in-line questions, and the upload
// over a real file connection, against real shared folders on disk.
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/MemStream.h"
#include "store/Settings.h"
#include "support/FakePeer.h"
#include "support/PeerWire.h"
#include "support/RecordingPeerServerLink.h"
#include "support/SharesHarness.h"
#include "support/UploadBed.h"
#include "transfers/TransferQueueManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

constexpr quint32 kLoopback = 0x7F000001;
constexpr qint64 kMiB = 1048576;

Item User(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

void SetFlag(const Item& i_item, const char* i_flag, bool i_on)
{
    if (i_on)
        i_item += d.GetType(i_flag)->GetGlobalNullItem();
    else
        i_item.Disconnect(i_flag);
}

QString StatusOf(const Item& i_entry)
{
    return i_entry["upload_entry_status"].AsString();
}

// A PM 50 body as the peer receives it.
QByteArray Denial(const QString& i_file, const QString& i_reason)
{
    return PeerWire().U32(PM_UPLOAD_DENIED).Str(i_file).Str(i_reason);
}

} // namespace

class TestUploads : public QObject {
    Q_OBJECT

    // The next frame, or an empty array when none comes.
    static QByteArray Next(FakePeer& io_peer)
    {
        QByteArray frame;
        return io_peer.WaitForFrame(frame, 5000) ? frame : QByteArray();
    }
    // The request number of a PM 40 after checking its fields.
    // Offers announced earlier (PM 60) are passed over.
    static quint32 ExpectRequest(FakePeer& io_peer, const QString& i_file, qint64 i_size)
    {
        QByteArray frame = Next(io_peer);
        while (frame.startsWith(PeerWire().U32(PM_QUEUE_DOWNLOAD).Data()))
            frame = Next(io_peer);
        const quint32 request = qFromLittleEndian<quint32>(frame.constData() + 8);
        if (frame != PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(request).Str(i_file).I64(i_size).Data())
            qWarning() << "unexpected" << frame.toHex();
        return frame.size() >= 12 ? request : 0;
    }

private slots:
    void initTestCase() { qputenv("HOME", QDir::tempPath().toUtf8()); }

    void admission_data();
    void admission();
    void ceilingCountsWaitingAndRunningUploads_data();
    void ceilingCountsWaitingAndRunningUploads();
    void orderAndSlots_data();
    void orderAndSlots();
    void fullUploadOverAFileConnection();
    void accessIsCheckedAgainBeforeRequestAndOpen();
    void symbolicLinkIsNeverOpened();
    void statusChangesAndTheFailureNotice_data();
    void statusChangesAndTheFailureNotice();
    void unshareStopsARunningUpload();
    void removalWhileConnectingDropsTheLaterConnection();
    void placeInLine();
    void emptyShareProbe_data();
    void emptyShareProbe();
};

// Each row prepares the user and the share, lets the peer queue the given
// number of earlier files (the first becomes active when the user is
// online), then asks for "last.bin": the answer, or none when admitted.
void TestUploads::admission_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("earlier");
    QTest::addColumn<qint64>("earlierSize");
    QTest::addColumn<QString>("reason");
    QTest::newRow("public folder") << "" << 0 << qint64(1) << "";
    QTest::newRow("unknown name") << "unknown" << 0 << qint64(1) << "File not shared.";
    QTest::newRow("barred user") << "unshared" << 0 << qint64(1) << "File not shared.";
    QTest::newRow("ignored user") << "ignored" << 0 << qint64(1) << "";
    QTest::newRow("privileged user") << "privileged" << 0 << qint64(1) << "";
    QTest::newRow("user-list folder, not on the list") << "userlist" << 0 << qint64(1) << "File not shared.";
    QTest::newRow("user-list folder, on the list") << "userlist listed" << 0 << qint64(1) << "";
    QTest::newRow("group folder, in the group") << "group listed member" << 0 << qint64(1) << "";
    QTest::newRow("group folder, other group") << "group listed" << 0 << qint64(1) << "File not shared.";
    QTest::newRow("shutdown pending") << "shutdown" << 0 << qint64(1) << "Pending shutdown.";
    QTest::newRow("shutdown pending, not shared") << "shutdown unknown" << 0 << qint64(1) << "File not shared.";
    QTest::newRow("count 10: ten queued and one active") << "count online" << 11 << qint64(1) << "Too many files";
    QTest::newRow("count 10: nine queued and one active") << "count online" << 10 << qint64(1) << "";
    QTest::newRow("count limit off") << "online" << 11 << qint64(1) << "";
    QTest::newRow("50 MiB: 50 MiB + 1000 B queued") << "size" << 2 << qint64(25 * kMiB + 500) << "";
    QTest::newRow("50 MiB: 51 MiB queued") << "size" << 3 << qint64(17 * kMiB) << "Too many megabytes";
    QTest::newRow("size limit off") << "" << 3 << qint64(17 * kMiB) << "";
}

void TestUploads::admission()
{
    QFETCH(QString, setup);
    QFETCH(int, earlier);
    QFETCH(qint64, earlierSize);
    QFETCH(QString, reason);
    const QStringList flags = setup.split(' ', Qt::SkipEmptyParts);
    UploadBed bed;
    QMap<QString, qint64> files{{"last.bin", 10}};
    for (int index = 0; index < earlier; ++index)
        files.insert(QString("e%1.bin").arg(index), earlierSize);
    const bool restricted = flags.contains("userlist") || flags.contains("group");
    const Item folder = bed.Share(files, !restricted);
    SetFlag(folder, "shared_userlist", flags.contains("userlist"));
    const Item bob = User("bob");
    if (flags.contains("listed")) {
        const Item entry = bob.NewItem("in_user_list");
        entry += d.GetType("user_list_group")->GetItem(Value(flags.contains("member") ? "friends" : "others"));
    }
    if (flags.contains("group"))
        folder += d.GetType("user_list_group")->GetItem(Value("friends"));
    SetFlag(bob, "unshared", flags.contains("unshared"));
    SetFlag(bob, "is_ignored", flags.contains("ignored"));
    SetFlag(bob, "is_privileged", flags.contains("privileged"));
    SetFlag(bob, "is_online", flags.contains("online") || flags.contains("count"));
    Settings::Set("max_queued_uploads_per_user_enabled", flags.contains("count") ? "yes" : "no");
    Settings::Set("max_queued_uploads_per_user", "10");
    Settings::Set("max_queued_mb_per_user_enabled", flags.contains("size") ? "yes" : "no");
    Settings::Set("max_queued_mb_per_user", "50");
    auto peer = bed.Connect("bob");
    for (int index = 0; index < earlier; ++index)
        bed.Ask(*peer, bed.Wire(QString("e%1.bin").arg(index)));
    if (earlier > 0 && bob.IsConnected("is_online"))
        QCOMPARE(Next(*peer).left(4), PeerWire().U32(PM_TRANSFER_REQUEST).Data());
    if (flags.contains("shutdown"))
        Settings::SetUnsaved("finish_uploads_and_quit", "yes");
    const QString asked = bed.Wire(flags.contains("unknown") ? "missing.bin" : "last.bin");
    bed.Ask(*peer, asked);
    const Item entry = UploadBed::EntryOf("bob", asked);
    if (reason.isEmpty()) {
        QVERIFY(entry.IsNotNull());
        QCOMPARE(StatusOf(entry), QString("queued"));
        QCOMPARE(entry["upload_order"].AsInt(), earlier + 1);
        QCOMPARE(Settings::Get("transfer_order_counter"), QString::number(earlier + 2));
    } else {
        QVERIFY(entry.IsNull());
        QCOMPARE(Next(*peer), Denial(asked, reason));
    }
    QCOMPARE(User("bob").GetItemCount("upload_entry"), qint64(earlier + (reason.isEmpty() ? 1 : 0)));
}

// One user's waiting and running uploads stop at 10 000 whatever the limit
// settings say; finished, denied and failed entries hold no place. Each row
// gives the user's earlier entries as "status:count, ...".
void TestUploads::ceilingCountsWaitingAndRunningUploads_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("reason");
    QTest::newRow("10 000 denied") << "denied:10000" << "";
    QTest::newRow("10 000 finished or failed")
        << "complete:4000, aborted:3000, local error:3000" << "";
    QTest::newRow("9 999 queued, the rest denied") << "queued:9999, denied:5" << "";
    QTest::newRow("10 000 queued") << "queued:10000" << "Too many files";
    QTest::newRow("9 997 queued, three running")
        << "queued:9997, requesting:1, connecting:1, uploading:1" << "Too many files";
}

void TestUploads::ceilingCountsWaitingAndRunningUploads()
{
    QFETCH(QString, earlier);
    QFETCH(QString, reason);
    UploadBed bed;
    bed.Share({{"last.bin", 10}});
    const Item bob = User("bob");
    for (const QString& group : earlier.split(", ")) {
        const Item status = d.GetType("upload_entry_status")->GetItem(Value(group.section(':', 0, 0)));
        for (int index = group.section(':', 1).toInt(); index > 0; --index) {
            const Item entry = d.GetType("upload_entry")->NewItem();
            entry += bob;
            entry += status;
        }
    }
    auto peer = bed.Connect("bob");
    const QString asked = bed.Wire("last.bin");
    bed.Ask(*peer, asked);
    const Item entry = UploadBed::EntryOf("bob", asked);
    if (reason.isEmpty()) {
        QVERIFY(entry.IsNotNull());
        QCOMPARE(StatusOf(entry), QString("queued"));
    } else {
        QVERIFY(entry.IsNull());
        QCOMPARE(Next(*peer), Denial(asked, reason));
    }
}

// Admissions by the local user's offers to users off the list, nobody
// online; the numbers of the served order after each step. Users: "p"
// privileged, "g3" in groups of priority 3 and 0, "g1" priority 1, others
// plain. An entry is "user:file".
void TestUploads::orderAndSlots_data()
{
    QTest::addColumn<QStringList>("offers");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("arrival among equals") << QStringList{"a:1", "b:1", "a:2"} << QStringList{"a:1", "b:1", "a:2"};
    QTest::newRow("privileged ahead of plain")
        << QStringList{"a:1", "b:1", "p:1", "p:2", "a:2"} << QStringList{"p:1", "p:2", "a:1", "b:1", "a:2"};
    QTest::newRow("highest group counts")
        << QStringList{"p:1", "g1:1", "g3:1", "a:1"} << QStringList{"g3:1", "g1:1", "p:1", "a:1"};
    QTest::newRow("burst ahead keeps its arrival order")
        << QStringList{"a:1", "b:1", "c:1", "p:1", "a:2", "p:2", "p:3"}
        << QStringList{"p:1", "p:2", "p:3", "a:1", "b:1", "c:1", "a:2"};
}

void TestUploads::orderAndSlots()
{
    QFETCH(QStringList, offers);
    QFETCH(QStringList, order);
    UploadBed bed;
    QMap<QString, qint64> files;
    for (const QString& offer : offers)
        files.insert(offer.section(':', 1) + ".bin", 5000000000LL);
    bed.Share(files);
    SetFlag(User("p"), "is_privileged", true);
    for (const auto& groups : {QPair<QString, QList<int>>{"g3", {3, 0}}, {"g1", {1}}}) {
        const Item entry = User(groups.first).NewItem("in_user_list");
        for (int priority : groups.second) {
            const Item group = d.GetType("user_list_group")->GetItem(Value(QString("prio%1").arg(priority)));
            group += d.GetType("group_download_priority")->GetItem(Value(priority));
            entry += group;
        }
    }
    QCOMPARE(TransferQueueManager::GetUserGroupDownloadPriority("g3"), 3);
    QCOMPARE(TransferQueueManager::GetUserGroupDownloadPriority("nobody"), 0);
    for (const QString& offer : offers)
        bed.Manager().AddUpload(offer.section(':', 0, 0), bed.Wire(offer.section(':', 1) + ".bin"));
    bed.Manager().SettleUploadOrder();
    QMap<qint64, QString> numbered;
    for (const QString& offer : offers) {
        const Item entry = UploadBed::EntryOf(offer.section(':', 0, 0), bed.Wire(offer.section(':', 1) + ".bin"));
        QVERIFY(!numbered.contains(entry["effective_upload_order"].AsInt64()));
        numbered.insert(entry["effective_upload_order"].AsInt64(), offer);
    }
    QCOMPARE(numbered.values(), order);
    QCOMPARE(numbered.firstKey(), qint64(1));
    QCOMPARE(numbered.lastKey(), qint64(order.size()));

    // Online now: two free slots; the best user's two entries count as one,
    // so the first and the next user's entry are requested, in full size.
    // Users coming online start their waiting uploads; with no slot stored
    // yet nothing starts, so the slots set below decide what does.
    Settings::Set("upload_slots", "0");
    for (const QString& offer : offers)
        SetFlag(User(offer.section(':', 0, 0)), "is_online", true);
    QCOMPARE(bed.Manager().ActiveUploadCount(), 0);
    std::map<QString, std::unique_ptr<FakePeer>> peers;
    QStringList users;
    for (const QString& entry : order)
        if (!users.contains(entry.section(':', 0, 0)))
            users << entry.section(':', 0, 0);
    for (const QString& user : users.mid(0, 2)) {
        peers[user] = bed.Connect(user);
        QVERIFY(QTest::qWaitFor([&] { return User(user).IsConnected("peer_socket"); }, 5000));
    }
    bed.Manager().SetUploadSlots(0);
    bed.Manager().SetUploadSlots(100);
    QCOMPARE(bed.Manager().ActiveUploadCount(), 0);
    bed.Manager().SetUploadSlots(2);
    QCOMPARE(bed.Manager().ActiveUploadCount(), 2);
    for (const QString& user : users.mid(0, 2)) {
        const QString first = order[order.indexOf(QRegularExpression("^" + user + ":.*"))];
        ExpectRequest(*peers[user], bed.Wire(first.section(':', 1) + ".bin"), 5000000000LL);
        QCOMPARE(StatusOf(UploadBed::EntryOf(user, bed.Wire(first.section(':', 1) + ".bin"))),
                 QString("requesting"));
    }
    // The online queue was renumbered from 0 in the served order.
    QCOMPARE(UploadBed::EntryOf(users[0], bed.Wire(order[0].section(':', 1) + ".bin"))["effective_upload_order"]
                 .AsInt(),
             0);
    // With every slot taken nothing else moves.
    bed.Manager().StartNewUploads();
    QCOMPARE(bed.Manager().ActiveUploadCount(), 2);
}

// A peer asks with backslashes for a file of a subfolder, beside which lies
// a file whose own name holds the same backslash: the request, its answers
// and the sent bytes all belong to the subfolder's file, quoted as asked.
void TestUploads::fullUploadOverAFileConnection()
{
    UploadBed bed;
    const qint64 size = kMiB + 1;
    bed.Share({{"sub/song.bin", size}, {"sub\\song.bin", 3}});
    QFile source(bed.Path("sub/song.bin"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray content = source.readAll();
    SetFlag(User("bob"), "is_online", true);
    FakePeer files;
    bed.Messenger().SetUserAddress("bob", kLoopback, files.Listen());
    auto peer = bed.Connect("bob");
    const QString asked = bed.Wire("sub/song.bin");
    bed.Ask(*peer, asked);
    const quint32 request = ExpectRequest(*peer, asked, size);
    const Item entry = UploadBed::EntryOf("bob", asked);
    QCOMPARE(StatusOf(entry), QString("requesting"));
    QCOMPARE(entry["transfer_req"].AsUInt(), request);
    bed.Answer(*peer, request, true);
    QVERIFY(files.WaitAccepted());
    QByteArray frame;
    QVERIFY(files.WaitForFrame(frame));
    QByteArray token;
    QVERIFY(files.WaitForRaw(token, 4));
    QCOMPARE(token, PeerWire().U32(request).Data());
    QCOMPARE(StatusOf(entry), QString("uploading"));
    // A second acceptance asks for no second connection.
    bed.Answer(*peer, request, true);
    QCOMPARE(StatusOf(entry), QString("uploading"));
    files.SendRaw(PeerWire().I64(100));
    QByteArray sent;
    QVERIFY(files.WaitForRaw(sent, int(size - 100), 20000));
    QCOMPARE(sent, content.mid(100));
    files.Close();
    QVERIFY(QTest::qWaitFor([&] { return StatusOf(entry) == "complete"; }, 20000));
    QVERIFY(!entry.IsConnected("upload_thread") && !entry.IsConnected("upload_file"));
    QVERIFY(!entry.IsConnected("read_position"));
    QCOMPARE(bed.Manager().ActiveUploadCount(), 0);
}

// Unshared while waiting: refused before any request names it. Unshared
// while requesting: refused on the acceptance, and nothing is opened.
void TestUploads::accessIsCheckedAgainBeforeRequestAndOpen()
{
    UploadBed bed;
    const Item folder = bed.Share({{"a.bin", 10}, {"b.bin", 10}});
    SetFlag(User("bob"), "is_online", true);
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    const quint32 request = ExpectRequest(*peer, bed.Wire("a.bin"), 10);
    bed.Ask(*peer, bed.Wire("b.bin"));
    SetFlag(folder, "shared_public", false);
    bed.Answer(*peer, request, false, "Cancelled");
    const Item first = UploadBed::EntryOf("bob", bed.Wire("a.bin"));
    QCOMPARE(StatusOf(first), QString("denied"));
    QCOMPARE(first["denial_reason"].AsString(), QString("Cancelled"));
    QCOMPARE(Next(*peer), Denial(bed.Wire("b.bin"), "File not shared."));
    QVERIFY(UploadBed::EntryOf("bob", bed.Wire("b.bin")).IsNull());

    SetFlag(folder, "shared_public", true);
    bed.Ask(*peer, bed.Wire("a.bin")); // re-queued and requested again
    const quint32 again = ExpectRequest(*peer, bed.Wire("a.bin"), 10);
    QVERIFY(again != request);
    bed.Answer(*peer, request, true); // the stale request changes nothing
    QCOMPARE(StatusOf(first), QString("requesting"));
    SetFlag(folder, "shared_public", false);
    bed.Answer(*peer, again, true);
    QCOMPARE(Next(*peer), Denial(bed.Wire("a.bin"), "File not shared."));
    QVERIFY(UploadBed::EntryOf("bob", bed.Wire("a.bin")).IsNull());
    QCOMPARE(bed.Manager().ActiveUploadCount(), 0);
}

// A shared file replaced by a link to a file outside the share after it was
// queued is never opened: "File read error." and "local error".
void TestUploads::symbolicLinkIsNeverOpened()
{
    UploadBed bed;
    bed.Share({{"a.bin", 10}});
    bed.Shares().MakeFile("secret.txt", 10);
    SetFlag(User("bob"), "is_online", true);
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    const quint32 request = ExpectRequest(*peer, bed.Wire("a.bin"), 10);
    QVERIFY(QFile::remove(bed.Path("a.bin")));
    QVERIFY(QFile::link(bed.Shares().T("secret.txt"), bed.Path("a.bin")));
    bed.Answer(*peer, request, true);
    QCOMPARE(Next(*peer), Denial(bed.Wire("a.bin"), "File read error."));
    const Item entry = UploadBed::EntryOf("bob", bed.Wire("a.bin"));
    QCOMPARE(StatusOf(entry), QString("local error"));
    QVERIFY(!entry.IsConnected("upload_file"));
}

// From "requesting" to each end: only "aborted" tells the peer, with the
// name as asked; every change stamps both times.
void TestUploads::statusChangesAndTheFailureNotice_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("notice");
    QTest::newRow("aborted") << "aborted" << true;
    QTest::newRow("complete") << "complete" << false;
    QTest::newRow("denied") << "denied" << false;
    QTest::newRow("local error") << "local error" << false;
    QTest::newRow("queued") << "queued" << false;
}

void TestUploads::statusChangesAndTheFailureNotice()
{
    QFETCH(QString, status);
    QFETCH(bool, notice);
    UploadBed bed;
    bed.Share({{"a.bin", 10}});
    SetFlag(User("bob"), "is_online", true);
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    ExpectRequest(*peer, bed.Wire("a.bin"), 10);
    const Item entry = UploadBed::EntryOf("bob", bed.Wire("a.bin"));
    entry.Disconnect("last_status_change_time");
    Settings::SetUnsaved("last_upload_state_change", "");
    bed.Manager().SetUploadEntryStatus(entry, status);
    QVERIFY(entry.IsConnected("last_status_change_time"));
    QVERIFY(!Settings::GetUnsaved("last_upload_state_change").isEmpty());
    // A second notice-free message shows whether the notice came first.
    bed.Messenger().SendUploadPlaceInLine("bob", "marker", 7);
    const QByteArray marker = PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("marker").U32(7);
    if (notice)
        QCOMPARE(Next(*peer), PeerWire().U32(PM_UPLOAD_FAILED).Str(bed.Wire("a.bin")).Data());
    QCOMPARE(Next(*peer), marker);
    // Between two inactive statuses nothing is sent, even to "aborted".
    bed.Manager().SetUploadEntryStatus(entry, "aborted");
    bed.Messenger().SendUploadPlaceInLine("bob", "marker", 7);
    QCOMPARE(Next(*peer), marker);
}

// Unsharing a user with a running upload stops it (its connection closes)
// and refuses every entry; until reshared, a new request is refused.
void TestUploads::unshareStopsARunningUpload()
{
    UploadBed bed;
    bed.Share({{"a.bin", 4 * kMiB}, {"b.bin", 10}});
    SetFlag(User("bob"), "is_online", true);
    FakePeer files;
    bed.Messenger().SetUserAddress("bob", kLoopback, files.Listen());
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    const quint32 request = ExpectRequest(*peer, bed.Wire("a.bin"), 4 * kMiB);
    bed.Ask(*peer, bed.Wire("b.bin"));
    bed.Answer(*peer, request, true);
    QVERIFY(files.WaitAccepted());
    QByteArray bytes;
    QVERIFY(files.WaitForFrame(bytes) && files.WaitForRaw(bytes, 4));
    QVERIFY(QTest::qWaitFor([&] { return bed.Manager().ActiveUploadCount() == 1 &&
                                         UploadBed::EntryOf("bob", bed.Wire("a.bin")).IsConnected("upload_thread"); },
                            5000));
    bed.Manager().UnshareUser("bob");
    QVERIFY(files.WaitForDisconnect());
    QStringList denied;
    for (int index = 0; index < 2; ++index)
        denied << QString::fromUtf8(Next(*peer).toHex());
    denied.sort();
    QStringList expected{QString::fromUtf8(Denial(bed.Wire("a.bin"), "File not shared.").toHex()),
                         QString::fromUtf8(Denial(bed.Wire("b.bin"), "File not shared.").toHex())};
    expected.sort();
    QCOMPARE(denied, expected);
    QCOMPARE(User("bob").GetItemCount("upload_entry"), qint64(0));
    QVERIFY(d.GetType("upload_thread")->GetItems().empty());
    bed.Ask(*peer, bed.Wire("b.bin"));
    QCOMPARE(Next(*peer), Denial(bed.Wire("b.bin"), "File not shared."));
}

// Removed while its connection is being made: nothing is sent, the time of
// the last change stays, and the connection that comes up later is dropped.
void TestUploads::removalWhileConnectingDropsTheLaterConnection()
{
    UploadBed bed;
    bed.Share({{"b.bin", 10}});
    SetFlag(User("bob"), "is_online", true);
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("b.bin"));
    const quint32 request = ExpectRequest(*peer, bed.Wire("b.bin"), 10);
    bed.Answer(*peer, request, true);
    const Item entry = UploadBed::EntryOf("bob", bed.Wire("b.bin"));
    QCOMPARE(StatusOf(entry), QString("connecting"));
    const QString changed = Settings::GetUnsaved("last_upload_state_change");
    bed.Manager().RemoveUpload(entry);
    QCOMPARE(Settings::GetUnsaved("last_upload_state_change"), changed);
    QCOMPARE(User("bob").GetItemCount("upload_entry"), qint64(0));
    // The peer connects back as the server asked it to.
    const quint32 token = bed.ConnectBackToken("bob", "F");
    QVERIFY(token != 0);
    FakePeer late;
    QVERIFY(late.ConnectTo(bed.Messenger().ListeningPort()));
    late.SendFrame(PeerWire::Response(token));
    QVERIFY(late.WaitForDisconnect());
    bed.Messenger().SendUploadPlaceInLine("bob", "marker", 1);
    QCOMPARE(Next(*peer), PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("marker").U32(1).Data());
}

// The number as stored, whatever the status; another spelling gets nothing.
void TestUploads::placeInLine()
{
    UploadBed bed;
    bed.Share({{"a.bin", 10}, {"b.bin", 10}});
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    bed.Ask(*peer, bed.Wire("b.bin"));
    for (const QString& name : {bed.Wire("b.bin").toUpper(), bed.Wire("b.bin")})
        bed.Send(*peer, PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE_REQUEST).Str(name),
                 &PeerMessenger::UploadPlaceInLineRequested);
    QCOMPARE(Next(*peer), PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str(bed.Wire("b.bin")).U32(2).Data());
    // Online with a free slot: the queue is numbered from 0 and "a", at its
    // head, is requested; asked now, it hears 0 although it runs.
    SetFlag(User("bob"), "is_online", true);
    bed.Manager().StartNewUploads();
    ExpectRequest(*peer, bed.Wire("a.bin"), 10);
    bed.Send(*peer, PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE_REQUEST).Str(bed.Wire("a.bin")),
             &PeerMessenger::UploadPlaceInLineRequested);
    QCOMPARE(Next(*peer), PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str(bed.Wire("a.bin")).U32(0).Data());
}

// The probe goes once per run to a user off the list; only its answer sets
// the status, and only an empty public share is warned about.
void TestUploads::emptyShareProbe_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("share"); // "folder", "private only" or "none"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("warned");
    const QString warning = "Share something first.";
    QTest::newRow("public folder without files") << false << "folder" << warning << "not_empty" << false;
    QTest::newRow("private folders only") << false << "private only" << warning << "empty" << true;
    QTest::newRow("empty message") << false << "private only" << "" << "empty" << false;
    QTest::newRow("on the user list") << true << "none" << warning << "" << false;
}

void TestUploads::emptyShareProbe()
{
    QFETCH(bool, listed);
    QFETCH(QString, share);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(bool, warned);
    UploadBed bed;
    bed.Share({{"a.bin", 10}, {"b.bin", 10}});
    Settings::Set("check_for_empty_shares", "yes");
    Settings::Set("empty_share_message", message);
    if (listed)
        User("bob").NewItem("in_user_list");
    auto peer = bed.Connect("bob");
    const QByteArray marker = PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("marker").U32(1);
    const QByteArray shareList = PeerWire().U32(PM_SHARED_FILE_LIST).Zlib(PeerWire().U32(1).Bytes("music").U32(0));
    // A share list before any probe changes nothing.
    bed.Send(*peer, shareList, &PeerMessenger::UserShare);
    QVERIFY(!User("bob").IsConnected("empty_share_check_status"));
    bed.Ask(*peer, bed.Wire("a.bin"));
    bed.Ask(*peer, bed.Wire("b.bin"));
    bed.Messenger().SendUploadPlaceInLine("bob", "marker", 1);
    if (!listed)
        QCOMPARE(Next(*peer), PeerWire().U32(PM_GET_SHARED_FILE_LIST).Data());
    QCOMPARE(Next(*peer), marker);
    if (share == "folder")
        bed.Send(*peer, shareList, &PeerMessenger::UserShare);
    if (share == "private only")
        bed.Send(*peer,
                 PeerWire().U32(PM_SHARED_FILE_LIST).Zlib(PeerWire().U32(0).U32(0).U32(1).Bytes("hidden").U32(0)),
                 &PeerMessenger::UserShare);
    QCOMPARE(User("bob")["empty_share_check_status"].AsString(), status);
    QCOMPARE(User("bob")["sent_empty_share_warning_message"].AsString(), warned ? message : QString());
}

QTEST_GUILESS_MAIN(TestUploads)
#include "tst_uploads.moc"

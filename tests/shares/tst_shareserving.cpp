// Serving the own shares to other users through the real peer messenger and
// server connection: who gets which folders, the share list and folder
// listings byte for byte, search answers, received results and the address
// rule. Replies are inflated here with zlib directly.
#include "peers/PeerCodes.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "tests/support/FakePeer.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"
#include "tests/support/RecordingPeerServerLink.h"
#include "tests/support/ShareListReply.h"
#include "server/Server.h"
#include "server/ServerEndpoint.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RawFiles.h"
#include "tests/support/ServingBed.h"
#include "tests/support/SettingsStore.h"
#include "store/NameText.h"
#include "transfers/TransferQueueManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// The serving bed with the folders and peers of these tests.
struct Bed : ServingBed {
    using ServingBed::ServingBed;
    void MakeFile(const QString& i_relative, int i_size = 1) const
    {
        QDir().mkpath(QFileInfo(T(i_relative)).path());
        QFile file(T(i_relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i_size, 'x')) != i_size)
            qFatal("no file");
    }
    // Files of long, distinct names and small sizes, enough for a share
    // list of a few hundred kilobytes.
    void MakeManyFiles(const QString& i_folder, int i_count) const
    {
        for (int i = 0; i < i_count; ++i) {
            QByteArray name;
            for (const char* salt : {"a", "b", "c"})
                name += QCryptographicHash::hash(salt + QByteArray::number(i), QCryptographicHash::Sha256).toHex();
            MakeFile(i_folder + "/" + QString::fromLatin1(name), i % 7);
        }
    }
    // With transfers started, a public folder "big" of that many files beside
    // a public "small" one of one file; returns the big one.
    Item ShareBigAndSmall(int i_files)
    {
        StartTransfers();
        MakeManyFiles("big", i_files);
        MakeFile("small/tune.ogg", 3);
        const Item big = Share("big", {"public"});
        Share("small", {"public"});
        return big;
    }
    // Shares a folder of the tree with the given flags ("public", "userlist",
    // "visible") and groups.
    Item Share(const QString& i_relative, const QStringList& i_access)
    {
        QDir().mkpath(T(i_relative));
        const Item folder = shares->AddSharedFolder(T(i_relative));
        for (const QString& access : i_access) {
            if (access == "public")
                folder += d.GetType("shared_public")->GetGlobalNullItem();
            else if (access == "userlist")
                folder += d.GetType("shared_userlist")->GetGlobalNullItem();
            else if (access == "visible")
                folder += d.GetType("visible_to_non_shared")->GetGlobalNullItem();
            else
                folder += d.GetType("user_list_group")->GetItem(Value(access));
        }
        return folder;
    }
    // A peer connected to the client as that user.
    std::unique_ptr<FakePeer> Peer(const QString& i_user)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(messenger->ListeningPort()))
            qFatal("no connection");
        peer->SendFrame(PeerWire::Init(i_user, "P"));
        return peer;
    }
    void Search(const QString& i_user, quint32 i_token, const QString& i_text)
    {
        fake.Send(fake.SessionCount() - 1, 26, PeerWire().Str(i_user).U32(i_token).Str(i_text));
    }

    // The transfer queues on top, for the upload road.
    void StartTransfers()
    {
        transfers = std::make_unique<TransferQueueManager>();
        transfers->DataLoaded();
    }
    // A file under the tree named by raw bytes, which need not be UTF-8.
    void MakeRawFile(const QByteArray& i_relative, const QByteArray& i_content) const
    {
        RawFiles::Make(QFile::encodeName(tree.path()) + "/" + i_relative, i_content);
    }
    // The wire name of a path under the tree: its bytes, "\" for "/".
    QByteArray RawWire(const QByteArray& i_relative) const
    {
        QByteArray path = QFile::encodeName(tree.path()) + "/" + i_relative;
        return path.replace('/', '\\');
    }

};

using ShareListReply::ReadFolders;

QByteArray Reply(FakePeer& io_peer, quint32 i_code)
{
    return ShareListReply::Next(io_peer, i_code);
}

QByteArray Record(const QByteArray& i_name, qint64 i_size, const QByteArray& i_extension = QByteArray(),
                  const QList<QPair<quint32, qint32>>& i_attributes = {})
{
    PeerWire wire;
    wire.U8(1).Bytes(i_name).I64(i_size).Bytes(i_extension).U32(quint32(i_attributes.size()));
    for (const auto& attribute : i_attributes)
        wire.U32(attribute.first).I32(attribute.second);
    return wire;
}

QByteArray Wire(const QString& i_path)
{
    return QString(i_path).replace('/', '\\').toUtf8();
}

// The share-list message the user would get now, built in one go.
QByteArray CurrentList(SharedFoldersManager& io_shares, const QString& i_user)
{
    const MemStream message = io_shares.GetSharedFilesMessage(i_user);
    return QByteArray(message.GetBuffer(), message.GetBufferLength());
}

// One share-list request and the raw body of the next frame that comes back.
QByteArray AskForList(FakePeer& io_peer)
{
    io_peer.SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    QByteArray body;
    return io_peer.WaitForFrame(body, 60000) ? body : QByteArray("no reply");
}

int ListsMade(const PeerLogRecorder& i_log)
{
    return int(std::count_if(i_log.m_texts.begin(), i_log.m_texts.end(),
                             [](const QString& i_text) { return i_text.startsWith("Made a share list of"); }));
}

// Records the log and, at the first line that starts with the text, makes
// a change while the code that logged it is still running.
class ChangeAtLine : public PeerLogRecorder {
public:
    ChangeAtLine(const QString& i_start, std::function<void()> i_change)
        : m_start(i_start), m_change(std::move(i_change))
    {
    }
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        PeerLogRecorder::AppendLine(i_area, i_line);
        if (!m_changed && m_texts.last().startsWith(m_start)) {
            m_changed = true;
            m_change();
        }
        return false;
    }

    bool m_changed = false;

private:
    QString m_start;
    std::function<void()> m_change;
};

// Bans bob ("banned") or takes the folder out of public access.
void Withdraw(Bed& io_bed, const QString& i_change, Item i_folder)
{
    if (i_change == "banned")
        io_bed.transfers->UnshareUser("bob");
    else
        i_folder.Disconnect(d.GetType("shared_public")->GetGlobalNullItem());
}

} // namespace

class TestShareServing : public QObject {
    Q_OBJECT

private slots:
    void accessFollowsFlagsGroupsAndAddress_data();
    void accessFollowsFlagsGroupsAndAddress();
    void shareListIsSentByteForByte();
    void repeatedRequestsShareOneListWhileOthersAreAnswered();
    void accessClassesKeepTheirOwnLists();
    void withdrawnAccessReachesTheNextReply_data();
    void withdrawnAccessReachesTheNextReply();
    void withdrawnAccessReachesTheReplyBeingMade_data();
    void withdrawnAccessReachesTheReplyBeingMade();
    void changesOfTheSharesMakeANewList_data();
    void changesOfTheSharesMakeANewList();
    void aFolderRemovedWhileAListIsGatheredIsLeftOut();
    void folderListingServesOnlySharedFoldersNamedExactly();
    void searchesAreAnsweredFromTheIndex_data();
    void searchesAreAnsweredFromTheIndex();
    void searchesPastTheCandidateLimitAreNotAnswered();
    void receivedResultsAreFilteredAndStored();
    void resultsStopPastTheLimit();
    void repeatedWishListAnswersAreThrownAway();
    void wishListAnswerersAreRememberedAcrossRestart();
    void browsedShareIsTakenApart();
    void addressRuleActsWhenAnAddressIsRecorded();
    void displayStrings();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void namesKeepTheirBytesUnderTheCLocale();
};

void TestShareServing::accessFollowsFlagsGroupsAndAddress_data()
{
    // One letter per folder kind, in the order of kKinds below: S shared,
    // P listed as private, A absent.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stranger") << "stranger" << "SAAPSPPA";
    QTest::newRow("known, not listed") << "known" << "SAAPSPPA";
    QTest::newRow("ignored") << "ignored" << "SAAPSPPA";
    QTest::newRow("listed, not in G") << "listed" << "SSAPSSPA";
    QTest::newRow("listed in G") << "inG" << "SSSPSSSA";
    QTest::newRow("unshared") << "unshared" << "AAAAAAAA";
    QTest::newRow("off the list, group still linked") << "removed" << "SAAPSPPA";
    QTest::newRow("listed in G, name from a wrong address") << "wrongAddress" << "SAAPSPPA";
    QTest::newRow("listed in G, the reported address") << "rightAddress" << "SSSPSSSA";
}

void TestShareServing::accessFollowsFlagsGroupsAndAddress()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    Bed bed;
    const QList<QPair<QString, QStringList>> kinds = {
        {"public", {"public"}},   {"userlist", {"userlist"}},     {"group", {"G"}},
        {"visible", {"visible"}}, {"pubvis", {"public", "visible"}}, {"ulvis", {"userlist", "visible"}},
        {"gvis", {"G", "visible"}}, {"none", {}}};
    std::vector<Item> files;
    for (const auto& folder : kinds) {
        bed.MakeFile(folder.first + "/f.txt");
        bed.Share(folder.first, folder.second);
        files.push_back(bed.shares->GetSharedFileItem(bed.T(folder.first + "/f.txt")));
    }
    const QString name = "alice";
    Type* users = d.GetType("user");
    if (kind != "stranger")
        users->GetItem(Value(name));
    if (kind == "ignored")
        users->GetItem(Value(name)) += d.GetType("is_ignored")->GetGlobalNullItem();
    if (kind == "unshared")
        users->GetItem(Value(name)) += d.GetType("unshared")->GetGlobalNullItem();
    if (kind == "listed" || kind == "inG" || kind == "wrongAddress" || kind == "rightAddress" || kind == "removed") {
        const Item entry = users->GetItem(Value(name)).NewItem("in_user_list");
        if (kind != "listed")
            entry += d.GetType("user_list_group")->GetItem(Value("G"));
        if (kind == "removed")
            entry.Remove();
    }
    auto peer = bed.Peer(name);
    if (kind == "wrongAddress" || kind == "rightAddress") {
        // The connection seen as coming from 8.8.8.8; the server reports 8.8.8.8
        // or 8.8.4.4 for the name.
        QVERIFY(QTest::qWaitFor([&] { return users->GetItem(Value(name)).IsConnected("peer_socket"); }));
        users->GetItem(Value(name))["peer_socket"] += d.GetType("peer_socket_address")->GetItem(Value(0x08080808u));
        bed.messenger->SetUserAddress(name, kind == "rightAddress" ? 0x08080808u : 0x08080404u, 2234);
    }
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    const QByteArray payload = Reply(*peer, PM_SHARED_FILE_LIST);
    QDataStream in(payload);
    in.setByteOrder(QDataStream::LittleEndian);
    const QStringList shared = ReadFolders(in);
    quint32 table = 1;
    in >> table;
    const QStringList seen = ReadFolders(in);
    QCOMPARE(table, 0u);
    QCOMPARE(in.status(), QDataStream::Ok);
    QString outcome;
    for (int k = 0; k < kinds.size(); ++k) {
        const QChar got = shared.contains(kinds[k].first) ? 'S' : seen.contains(kinds[k].first) ? 'P' : 'A';
        outcome += got;
        QCOMPARE(bed.shares->IsFileSharedWithUser(files[size_t(k)], name), got == 'S');
    }
    QCOMPARE(outcome, expected);
}

void TestShareServing::shareListIsSentByteForByte()
{
    Bed bed;
    bed.MakeFile("music/a/song.MP3", 7);
    bed.MakeFile("music/a/readme.txt", 5);
    bed.MakeFile("music/a b/x.txt", 2);
    bed.MakeFile("music/a/x/y.txt", 3);
    QDir().mkpath(bed.T("music/empty"));
    bed.Share("music", {"public"});
    const Item song = bed.shares->GetSharedFileItem(bed.T("music/a/song.MP3"));
    song += d.GetType("bitrate")->GetItem(Value("192"));
    song += d.GetType("bitrate_mode")->GetItem(Value("vbr"));
    auto peer = bed.Peer("bob");
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    const QByteArray expected = PeerWire()
                                    .U32(5)
                                    .Bytes(Wire(bed.T("music"))).U32(0)
                                    .Bytes(Wire(bed.T("music/a"))).U32(2)
                                    .Raw(Record("readme.txt", 5))
                                    .Raw(Record("song.MP3", 7, "mp3", {{0, 192}, {2, 1}}))
                                    .Bytes(Wire(bed.T("music/a b"))).U32(1).Raw(Record("x.txt", 2))
                                    .Bytes(Wire(bed.T("music/a/x"))).U32(1).Raw(Record("y.txt", 3))
                                    .Bytes(Wire(bed.T("music/empty"))).U32(0)
                                    .U32(0)
                                    .U32(0);
    // The share's root, an empty folder listed with no files, and "a b"
    // sorting between "a" and "a\x".
    QCOMPARE(Reply(*peer, PM_SHARED_FILE_LIST), expected);
}

// A hundred requests on one connection from a peer that does not read: the
// list is made once, a copy at a time waits in the send buffer, another
// peer is answered meanwhile, and once the peer reads it gets a hundred
// identical replies (a hundred copies at once would pass the unsent-bytes
// cap and close the connection).
void TestShareServing::repeatedRequestsShareOneListWhileOthersAreAnswered()
{
    Bed bed;
    PeerLogRecorder log;
    bed.MakeManyFiles("big", 2000);
    bed.Share("big", {"public"});
    auto flooder = bed.Peer("bob");
    flooder->PauseReading(true);
    for (int i = 0; i < 100; ++i)
        flooder->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    auto other = bed.Peer("carol");
    const QByteArray one = AskForList(*other);
    QCOMPARE(one, CurrentList(*bed.shares, "carol"));
    QVERIFY2(one.size() * 100 > PeerMessenger::kMaxUnsentBytes, "the copies would fit under the cap together");
    // Once the system's buffers are full, the client holds one copy at most.
    const Item connection = d.GetType("user")->HasItem(Value("bob"))["peer_socket"];
    QVERIFY(connection.IsNotNull());
    QTcpSocket* sending = connection.AsPtr<QTcpSocket>();
    QTRY_VERIFY_WITH_TIMEOUT(sending->bytesToWrite() > 0, 60000);
    PeerTestBed::Pump(200);
    QVERIFY(d.GetType("user")->HasItem(Value("bob"))["peer_socket"] == connection);
    QVERIFY2(sending->bytesToWrite() <= qint64(one.size()) + 4,
             qPrintable(QString("%1 bytes held").arg(sending->bytesToWrite())));
    flooder->PauseReading(false);
    for (int i = 0; i < 100; ++i) {
        QByteArray body;
        QVERIFY2(flooder->WaitForFrame(body, 60000), qPrintable(QString("reply %1 missing").arg(i)));
        QVERIFY2(body == one, qPrintable(QString("reply %1 differs").arg(i)));
    }
    QVERIFY(flooder->IsConnected());
    QCOMPARE(ListsMade(log), 1);
}

// Users of different access ask in turn: each gets the list of what it may
// use and see, and users of the same access share one list.
void TestShareServing::accessClassesKeepTheirOwnLists()
{
    Bed bed;
    PeerLogRecorder log;
    for (const char* folder : {"pub", "ul", "grp", "vis"})
        bed.MakeFile(QString(folder) + "/f.txt");
    bed.Share("pub", {"public"});
    bed.Share("ul", {"userlist"});
    bed.Share("grp", {"G"});
    bed.Share("vis", {"visible"});
    Type* users = d.GetType("user");
    users->GetItem(Value("listed")).NewItem("in_user_list");
    users->GetItem(Value("inG")).NewItem("in_user_list") += d.GetType("user_list_group")->GetItem(Value("G"));
    users->GetItem(Value("eve")) += d.GetType("unshared")->GetGlobalNullItem();
    const QStringList order = {"stranger", "inG", "listed", "eve", "other", "inG", "listed", "stranger"};
    std::map<QString, QByteArray> lists;
    for (const QString& user : order) {
        auto peer = bed.Peer(user);
        const QByteArray list = AskForList(*peer);
        QCOMPARE(list, CurrentList(*bed.shares, user));
        lists[user] = list;
    }
    QCOMPARE(lists["other"], lists["stranger"]);
    const std::set<QByteArray> distinct = {lists["stranger"], lists["listed"], lists["inG"], lists["eve"]};
    QCOMPARE(distinct.size(), size_t(4));
    QCOMPARE(ListsMade(log), 4);
}

void TestShareServing::withdrawnAccessReachesTheNextReply_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("user banned") << "banned";
    QTest::newRow("folder taken out of public access") << "withdrawn";
}

// A peer keeps a hundred requests in flight and does not read, so a copy of
// the list waits in the send buffer; then the local user bans it, or takes
// the big folder out of public access, and it asks five times more. Every
// copy that goes out after the change is the list of what it may see now,
// the very next one included.
void TestShareServing::withdrawnAccessReachesTheNextReply()
{
    QFETCH(QString, change);
    Bed bed;
    const Item big = bed.ShareBigAndSmall(2000);
    PeerLogRecorder log;
    const QByteArray before = CurrentList(*bed.shares, "bob");
    auto bob = bed.Peer("bob");
    bob->PauseReading(true);
    const QString asked = "Received PM_GET_SHARED_FILE_LIST message from user bob";
    const QString sent = "Send PM_SHARED_FILE_LIST message to user bob";
    for (int i = 0; i < 100; ++i)
        bob->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    QTRY_COMPARE_WITH_TIMEOUT(log.Count(asked), 100, 60000);
    const Item connection = d.GetType("user")->HasItem(Value("bob"))["peer_socket"];
    QVERIFY(connection.IsNotNull());
    QTRY_VERIFY_WITH_TIMEOUT(connection.AsPtr<QTcpSocket>()->bytesToWrite() > 0, 60000);
    const int sentBefore = log.Count(sent);
    QVERIFY(sentBefore < 100);
    Withdraw(bed, change, big);
    const QByteArray after = CurrentList(*bed.shares, "bob");
    QVERIFY(after != before);
    for (int i = 0; i < 5; ++i)
        bob->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    QTRY_COMPARE_WITH_TIMEOUT(log.Count(asked), 105, 60000);
    bob->PauseReading(false);
    QStringList replies;
    for (int i = 0; i < 105; ++i) {
        QByteArray body;
        QVERIFY2(bob->WaitForFrame(body, 60000), qPrintable(QString("reply %1 missing").arg(i)));
        replies << (body == before ? "before" : body == after ? "after" : "other");
    }
    QStringList expected;
    for (int i = 0; i < 105; ++i)
        expected << (i < sentBefore ? "before" : "after");
    QCOMPARE(replies, expected);
}

void TestShareServing::withdrawnAccessReachesTheReplyBeingMade_data()
{
    withdrawnAccessReachesTheNextReply_data();
}

// The local user bans the peer, or takes the big folder out of public
// access, just as the list its request asked for is made: the reply carries
// what the peer may see when it goes out, not what it could see when it
// asked.
void TestShareServing::withdrawnAccessReachesTheReplyBeingMade()
{
    QFETCH(QString, change);
    Bed bed;
    const Item big = bed.ShareBigAndSmall(50);
    const QByteArray before = CurrentList(*bed.shares, "bob");
    auto bob = bed.Peer("bob");
    ChangeAtLine log("Made a share list of", [&] { Withdraw(bed, change, big); });
    const QByteArray reply = AskForList(*bob);
    QVERIFY(log.m_changed);
    const QByteArray after = CurrentList(*bed.shares, "bob");
    QVERIFY(after != before);
    QCOMPARE(reply == before ? "before" : reply == after ? "after" : "other", "after");
}

void TestShareServing::changesOfTheSharesMakeANewList_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"file added", "file removed", "bitrate surveyed", "made visible only", "group linked"})
        QTest::newRow(change) << change;
}

void TestShareServing::changesOfTheSharesMakeANewList()
{
    QFETCH(QString, change);
    Bed bed;
    bed.MakeFile("music/a.mp3", 3);
    bed.MakeFile("music/b.txt", 4);
    bed.MakeFile("other/c.txt", 5);
    const Item music = bed.Share("music", {"public"});
    const Item other = bed.Share("other", {});
    d.GetType("user")->GetItem(Value("bob")).NewItem("in_user_list") +=
        d.GetType("user_list_group")->GetItem(Value("G"));
    auto peer = bed.Peer("bob");
    const QByteArray before = AskForList(*peer);
    QCOMPARE(AskForList(*peer), before);
    if (change == "file added") {
        bed.MakeFile("music/d.txt", 6);
        bed.shares->RescanShares();
    } else if (change == "file removed") {
        QVERIFY(QFile::remove(bed.T("music/b.txt")));
        bed.shares->RescanShares();
    } else if (change == "bitrate surveyed") {
        bed.shares->GetSharedFileItem(bed.T("music/a.mp3")) += d.GetType("bitrate")->GetItem(Value("128"));
    } else if (change == "made visible only") {
        music.Disconnect(d.GetType("shared_public")->GetGlobalNullItem());
        music += d.GetType("visible_to_non_shared")->GetGlobalNullItem();
    } else {
        other += d.GetType("user_list_group")->GetItem(Value("G"));
    }
    const QByteArray after = AskForList(*peer);
    QVERIFY(after != before);
    QCOMPARE(after, CurrentList(*bed.shares, "bob"));
}

// The gather holds folder items between its slices: a folder that goes
// before the list is done makes it start over without that folder.
void TestShareServing::aFolderRemovedWhileAListIsGatheredIsLeftOut()
{
    Bed bed;
    bed.MakeFile("music/a/x.txt", 1);
    bed.MakeFile("music/b/y.txt", 2);
    bed.Share("music", {"public"});
    QByteArray list;
    bed.shares->RequestSharedFilesMessage("bob", [&](const MemStream& i_message) {
        list = QByteArray(i_message.GetBuffer(), i_message.GetBufferLength());
    });
    QVERIFY(QDir(bed.T("music/a")).removeRecursively());
    bed.shares->RescanShares();
    QVERIFY(QTest::qWaitFor([&] { return !list.isEmpty(); }, 60000));
    QCOMPARE(list, CurrentList(*bed.shares, "bob"));
}

void TestShareServing::folderListingServesOnlySharedFoldersNamedExactly()
{
    Bed bed;
    bed.MakeFile("music/Rock/song.mp3", 4);
    bed.MakeFile("music/Rock/b.txt", 6);
    bed.MakeFile("hidden/c.txt", 1);
    bed.Share("music", {"public"});
    bed.Share("hidden", {"visible"});
    const Item song = bed.shares->GetSharedFileItem(bed.T("music/Rock/song.mp3"));
    song += d.GetType("bitrate")->GetItem(Value("192"));
    auto peer = bed.Peer("bob");
    // A case variant, a doubled separator and a visible-only folder get no
    // reply: the first reply is the one to request 3.
    const QByteArray asked = Wire(bed.T("music/Rock"));
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(1).Bytes(Wire(bed.T("music/rock"))));
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(2).Bytes(Wire(bed.T("hidden"))));
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(4).Bytes(Wire(bed.T("music//Rock"))));
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(3).Bytes(asked));
    QCOMPARE(Reply(*peer, PM_SHARED_FILES_IN_FOLDER),
             QByteArray(PeerWire().U32(3).Bytes(asked).U32(1).Bytes(asked).U32(2)
                            .Raw(Record("b.txt", 6)).Raw(Record("song.mp3", 4))));
}

void TestShareServing::searchesAreAnsweredFromTheIndex_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("publicFiles");
    QTest::addColumn<QStringList>("privateFiles");
    const QStringList none;
    QTest::newRow("a word") << "bob" << "quiet" << QStringList{"pub/Quiet Night.ogg", "pub/Quiet/day.ogg"} << none;
    QTest::newRow("two words") << "bob" << "quiet night" << QStringList{"pub/Quiet Night.ogg"} << none;
    QTest::newRow("excluded word in a capitalised folder") << "bob" << "day -quiet" << none << none;
    QTest::newRow("excluded word") << "bob" << "quiet -day" << QStringList{"pub/Quiet Night.ogg"} << none;
    QTest::newRow("part word inside a word") << "bob" << "quiet *igh" << QStringList{"pub/Quiet Night.ogg"} << none;
    QTest::newRow("private only") << "bob" << "secret" << none << QStringList{"vis/secret.ogg"};
    QTest::newRow("both") << "bob" << "ogg" << QStringList{"pub/Quiet Night.ogg", "pub/Quiet/day.ogg"}
                          << QStringList{"vis/secret.ogg"};
    QTest::newRow("own name in other case") << "Me" << "secret" << none << QStringList{"vis/secret.ogg"};
    QTest::newRow("a word not indexed") << "bob" << "quiet zebra" << none << none;
    QTest::newRow("only short words") << "bob" << "qu 42" << none << none;
    QTest::newRow("only excluded words") << "bob" << "-quiet" << none << none;
    QTest::newRow("own name") << "me" << "quiet" << none << none;
    QTest::newRow("unshared user") << "eve" << "quiet" << none << none;
}

void TestShareServing::searchesAreAnsweredFromTheIndex()
{
    QFETCH(QString, user);
    QFETCH(QString, text);
    QFETCH(QStringList, publicFiles);
    QFETCH(QStringList, privateFiles);
    Bed bed;
    bed.MakeFile("pub/Quiet Night.ogg", 3);
    bed.MakeFile("pub/Quiet/day.ogg", 4);
    bed.MakeFile("vis/secret.ogg", 5);
    bed.Share("pub", {"public"});
    bed.Share("vis", {"visible"});
    d.GetType("user")->GetItem(Value("eve")) += d.GetType("unshared")->GetGlobalNullItem();
    auto peer = bed.Peer(user == "me" ? "bob" : user);
    QSignalSpy processed(bed.shares.get(), &SharedFoldersManager::SearchProcessed);
    bed.Search(user, 7, text);
    // A search from bob that is always answered follows: when it has come
    // through, the first search was handled, and for bob its answer comes first.
    bed.Search("bob", 8, "secret");
    QVERIFY(QTest::qWaitFor([&] { return !processed.isEmpty() && processed.last().first() == "secret"; }));
    if (user == "me") {
        QCOMPARE(processed.size(), 1);
        return;
    }
    const bool answered = !publicFiles.isEmpty() || !privateFiles.isEmpty();
    QCOMPARE(processed.first(), (QVariantList{text, answered}));
    if (user == "eve")
        return;
    auto records = [&](const QStringList& i_files) {
        PeerWire wire;
        wire.U32(quint32(i_files.size()));
        for (const QString& file : i_files)
            wire.Raw(Record(Wire(bed.T(file)), QFileInfo(bed.T(file)).size()));
        return QByteArray(wire);
    };
    const QByteArray expected = PeerWire().Str("me").U32(answered ? 7 : 8)
                                    .Raw(records(publicFiles))
                                    .U8(1).U32(0).U32(0).U32(0)
                                    .Raw(records(answered ? privateFiles : QStringList{"vis/secret.ogg"}));
    QCOMPARE(Reply(*peer, PM_FILE_SEARCH_RESULT), expected);
}

void TestShareServing::searchesPastTheCandidateLimitAreNotAnswered()
{
    for (const int count : {2001, 2000}) {
        Bed bed;
        for (int i = 0; i < count; ++i)
            bed.MakeFile(QString("pub/many %1.ogg").arg(i), 0);
        bed.MakeFile("pub/other.ogg", 0);
        bed.Share("pub", {"public"});
        auto peer = bed.Peer("bob");
        bed.Search("bob", 1, "many");
        bed.Search("bob", 2, "other");
        QByteArray payload = Reply(*peer, PM_FILE_SEARCH_RESULT);
        QDataStream in(payload);
        in.setByteOrder(QDataStream::LittleEndian);
        quint32 length = 0, token = 0, results = 0;
        in >> length;
        in.skipRawData(int(length));
        in >> token >> results;
        QCOMPARE(token, count == 2000 ? 1u : 2u);
        QCOMPARE(results, count == 2000 ? 2000u : 1u);
    }
}

namespace {

// A search of the own, as the search view starts it.
Item StartSearch(quint32 i_token, const QString& i_text)
{
    const Item request = d.GetType("search_request")->NewItem(Value(QString::number(i_token)));
    request += d.GetType("search_request_text")->GetItem(Value(i_text));
    return request;
}

QByteArray Answer(const QString& i_user, quint32 i_token, const QList<QByteArray>& i_public,
                  const QList<QByteArray>& i_private = {})
{
    PeerWire wire;
    wire.Str(i_user).U32(i_token).U32(quint32(i_public.size()));
    for (const QByteArray& record : i_public)
        wire.Raw(record);
    wire.U8(1).U32(100).U32(3).U32(0).U32(quint32(i_private.size()));
    for (const QByteArray& record : i_private)
        wire.Raw(record);
    return PeerWire().U32(PM_FILE_SEARCH_RESULT).Zlib(wire);
}

QStringList Results(const Item& i_request)
{
    QStringList results;
    for (const Item& answer : i_request.GetItems("search_results"))
        for (const Item& result : answer.GetItems("search_result"))
            results << answer["user"].AsString() + ":" + result["search_result_file_folder"].AsString() + "|" +
                           result["search_result_file_name"].AsString() + " " + result["file_size"].AsString() +
                           (result.IsConnected("is_private") ? " private" : "") + " " +
                           SharedFoldersManager::GetFileItemDisplayString(result);
    results.sort();
    return results;
}

} // namespace

void TestShareServing::receivedResultsAreFilteredAndStored()
{
    Bed bed;
    PeerLogRecorder log;
    Settings::Set("show_private_search_results", "yes");
    const Item request = StartSearch(5, "night -live");
    QSignalSpy stored(bed.shares.get(), &SharedFoldersManager::SearchResults);
    int received = 0;
    QObject::connect(bed.messenger.get(), &PeerMessenger::ReceivedSearchResults, [&] { ++received; });
    auto bob = bed.Peer("bob");
    auto eve = bed.Peer("eve");
    d.GetType("user")->GetItem(Value("eve")) += d.GetType("is_ignored")->GetGlobalNullItem();
    const QByteArray song = PeerWire().U8(1).Bytes("music\\Night.mp3").I64(9).Bytes("mp3").U32(3)
                                .U32(0).I32(320).U32(2).I32(0).U32(1).I32(245);
    bob->SendFrame(Answer("bob", 5, {song, Record("music\\night live.mp3", 1), Record("x/Night.ogg", -4)},
                          {Record("p/Night.txt", 2)}));
    bob->SendFrame(Answer("bob", 5, {song}));
    bob->SendFrame(Answer("bob", 99, {song}));
    eve->SendFrame(Answer("eve", 5, {song}));
    QVERIFY(QTest::qWaitFor([&] { return received == 4; }));
    // Bob's repeat of the same file is no new result; the token without a
    // search is dropped silently.
    QCOMPARE(stored.size(), 1);
    auto carol = bed.Peer("carol");
    Settings::Set("show_private_search_results", "no");
    carol->SendFrame(Answer("carol", 5, {song, song}, {Record("p/Night.txt", 2)}));
    carol->SendFrame(Answer("carol", 5, {Record("live/Night", 1)}));
    QVERIFY(QTest::qWaitFor([&] { return received == 6; }));
    // Carol's repeat inside one answer is kept twice; her private result is
    // not taken; her last answer is all filtered out and leaves nothing.
    QCOMPARE(stored.size(), 2);
    QCOMPARE(log.Count("Filtered out search result live/Night from user carol"), 1);
    QCOMPARE(Results(request), (QStringList{"bob:music|Night.mp3 9 320 CBR, 4m5s", "bob:p|Night.txt 2 private ",
                                            "carol:music|Night.mp3 9 320 CBR, 4m5s",
                                            "carol:music|Night.mp3 9 320 CBR, 4m5s"}));
    QCOMPARE(log.Count("Filtered out search result music\\night live.mp3 from user bob"), 1);
    QCOMPARE(log.Count("Discarding search results from ignored user eve"), 1);
    QCOMPARE(log.Count("Invalid size of search result x/Night.ogg from user bob"), 1);
    QCOMPARE(request.GetItems("search_results").size(), size_t(2));
}

void TestShareServing::resultsStopPastTheLimit()
{
    Bed bed;
    PeerLogRecorder log;
    Settings::Set("max_results_per_search_enabled", "yes");
    Settings::Set("max_results_per_search", "10");
    const Item request = StartSearch(6, "night");
    auto answer = [](const QString& i_user, int i_count) {
        QList<QByteArray> records;
        for (int i = 0; i < i_count; ++i)
            records << Record(QString("night%1").arg(i).toUtf8(), 1);
        return Answer(i_user, 6, records);
    };
    int received = 0;
    QObject::connect(bed.messenger.get(), &PeerMessenger::ReceivedSearchResults, [&] { ++received; });
    auto bob = bed.Peer("bob");
    auto carl = bed.Peer("carl");
    auto dora = bed.Peer("dora");
    // Exactly the limit goes on; the answer that passes it keeps all of its
    // results; the next is dropped.
    bob->SendFrame(answer("bob", 10));
    QVERIFY(QTest::qWaitFor([&] { return received == 1; }));
    QVERIFY(!request.IsConnected("search_stopped"));
    carl->SendFrame(answer("carl", 6));
    QVERIFY(QTest::qWaitFor([&] { return received == 2; }));
    dora->SendFrame(answer("dora", 3));
    QVERIFY(QTest::qWaitFor([&] { return received == 3; }));
    QCOMPARE(log.Count("Stopping search for night at 16 results."), 1);
    QCOMPARE(Results(request).size(), 16);
}

void TestShareServing::repeatedWishListAnswersAreThrownAway()
{
    Bed bed;
    PeerLogRecorder log;
    const Item wish = d.GetType("wish_list_item")->GetItem(Value("night"));
    wish += d.GetType("discard_repeated_results")->GetGlobalNullItem();
    const Item first = StartSearch(11, "night");
    first += wish;
    int received = 0;
    QObject::connect(bed.messenger.get(), &PeerMessenger::ReceivedSearchResults, [&] { ++received; });
    auto bob = bed.Peer("bob");
    bob->SendFrame(Answer("bob", 11, {Record("a\\night.ogg", 1)}));
    bob->SendFrame(Answer("bob", 11, {Record("b\\night.ogg", 1)}));
    QVERIFY(QTest::qWaitFor([&] { return received == 2; }));
    // A later run of the same wish-list search.
    const Item second = StartSearch(12, "night");
    second += wish;
    bob->SendFrame(Answer("bob", 12, {Record("c\\night.ogg", 1)}));
    QVERIFY(QTest::qWaitFor([&] { return received == 3; }));
    QCOMPARE(Results(first), QStringList{"bob:a|night.ogg 1 "});
    QCOMPARE(second.GetItems("search_results").size(), size_t(0));
    QCOMPARE(log.Count("Throwing away repeated search results from user bob"), 2);
}

void TestShareServing::wishListAnswerersAreRememberedAcrossRestart()
{
    QTemporaryDir snapshots;
    {
        Bed bed;
        const Item wish = d.GetType("wish_list_item")->GetItem(Value("night"));
        wish += d.GetType("discard_repeated_results")->GetGlobalNullItem();
        const Item first = StartSearch(11, "night");
        first += wish;
        int received = 0;
        QObject::connect(bed.messenger.get(), &PeerMessenger::ReceivedSearchResults, [&] { ++received; });
        auto bob = bed.Peer("bob");
        bob->SendFrame(Answer("bob", 11, {Record("a\\night.ogg", 1)}));
        QVERIFY(QTest::qWaitFor([&] { return received == 1; }));
        QCOMPARE(Results(first), QStringList{"bob:a|night.ogg 1 "});
        d.RemoveDisconnectedItems();
        dataSaver->Save(snapshots.path());
    }
    Bed bed(snapshots.path());
    PeerLogRecorder log;
    const Item wish = d.GetType("wish_list_item")->HasItem(Value("night"));
    QVERIFY(!wish.IsNull());
    const Item second = StartSearch(12, "night");
    second += wish;
    int received = 0;
    QObject::connect(bed.messenger.get(), &PeerMessenger::ReceivedSearchResults, [&] { ++received; });
    auto carl = bed.Peer("carl");
    auto bob = bed.Peer("bob");
    // A user who never answered is taken; the one who answered before the
    // restart is still thrown away.
    carl->SendFrame(Answer("carl", 12, {Record("c\\night.ogg", 1)}));
    QVERIFY(QTest::qWaitFor([&] { return received == 1; }));
    bob->SendFrame(Answer("bob", 12, {Record("b\\night.ogg", 1)}));
    QVERIFY(QTest::qWaitFor([&] { return received == 2; }));
    QCOMPARE(Results(second), QStringList{"carl:c|night.ogg 1 "});
    QCOMPARE(log.Count("Throwing away repeated search results from user bob"), 1);
}

void TestShareServing::browsedShareIsTakenApart()
{
    Bed bed;
    const Item user = d.GetType("user")->GetItem(Value("bob"));
    const Item share = d.GetType("user_share")->NewItem();
    share += user;
    const Item parent = share.NewItem("user_share_folder");
    const Item child = share.NewItem("user_share_folder");
    const Item down = child.NewItem("user_share_folder_parent");
    down += parent.NewItem("user_share_folder_child");
    const Item file = child.NewItem("user_share_file");
    file += Item("user_share_file_name", "only.mp3");
    file += Item("file_size", "1000");
    // A value that something else still uses stays.
    d.GetType("search_result")->NewItem() += Item("file_size", "1000");
    bed.shares->RemoveUserShare("nobody");
    QCOMPARE(d.GetType("user_share_folder")->ItemCount(), size_t(2));
    bed.shares->RemoveUserShare("bob");
    for (const char* type : {"user_share", "user_share_folder", "user_share_file", "user_share_folder_parent",
                             "user_share_folder_child", "user_share_file_name"})
        QCOMPARE(d.GetType(type)->ItemCount(), size_t(0));
    QVERIFY(d.GetType("file_size")->HasItem(Value("1000")).IsNotNull());
}

void TestShareServing::addressRuleActsWhenAnAddressIsRecorded()
{
    Bed bed;
    Type* users = d.GetType("user");
    users->GetItem(Value("first")) += d.GetType("unshared")->GetGlobalNullItem();
    bed.messenger->SetUserAddress("first", 0x01020304u, 2234);
    bed.messenger->SetUserAddress("second", 0x01020304u, 2235);
    QVERIFY(users->HasItem(Value("second")).IsConnected("unshared"));
    // Unsharing later does not spread to users already recorded there.
    bed.messenger->SetUserAddress("third", 0x05060708u, 2236);
    bed.messenger->SetUserAddress("fourth", 0x05060708u, 2237);
    users->GetItem(Value("third")) += d.GetType("unshared")->GetGlobalNullItem();
    bed.messenger->SetUserAddress("fourth", 0x05060708u, 2237);
    QVERIFY(!users->HasItem(Value("fourth")).IsConnected("unshared"));
    QVERIFY(!bed.shares->IsUserAddressUnshared("nobody"));
}

void TestShareServing::displayStrings()
{
    Bed bed;
    const QList<QPair<QStringList, QString>> cases = {
        {{"bitrate=320", "bitrate_mode=cbr", "length_seconds=245"}, "320 CBR, 4m5s"},
        {{"length_seconds=61"}, ", 1m1s"},
        {{"bitrate=192", "bitrate_mode=vbr"}, "192 VBR"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        const Item result = d.GetType("search_result")->NewItem();
        for (const QString& attribute : c.first)
            result += d.GetType(attribute.section('=', 0, 0).toUtf8().constData())->GetItem(Value(attribute.section('=', 1)));
        QCOMPARE(SharedFoldersManager::GetFileItemDisplayString(result), c.second);
    }
}

namespace {

// A tree of names that text would mix up or lose: two names that differ
// only in bytes outside UTF-8, names that differ only in letter case, a name
// holding a backslash, a folder whose name is no UTF-8, and an MP3 file
// whose name is no UTF-8. Each file's content is its own, so a file served
// in place of another shows.
const QList<QByteArray> kRawNames = {
    "clash/caf\xe9.txt", "clash/caf\xe8.txt", "cases/Song.txt", "cases/song.txt",
    "slash/a\\b.txt",   "d\xe9j\xe0/inside.txt", "tunes/\xff\xfe.mp3",
};

QByteArray ContentOf(const QByteArray& i_relative)
{
    return i_relative.repeated(3) + QByteArray::number(i_relative.size());
}

// The records of a search answer's public list, as ReadFiles gives them.
QMap<QByteArray, QString> AnsweredFiles(const QByteArray& i_payload)
{
    QDataStream in(i_payload);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 length = 0, token = 0, count = 0;
    in >> length;
    in.skipRawData(int(length));
    in >> token >> count;
    QMap<QByteArray, QString> files;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray name;
        QString description;
        ShareListReply::ReadRecord(in, name, description);
        files.insert(name, description);
    }
    return files;
}

} // namespace

// Each row is one file of the tree, and the word of its folder that a
// search names: the file is listed, found, served and refused by its very
// bytes, and the MP3 file is surveyed once.
void TestShareServing::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<QByteArray>>("answered");
    const QList<QByteArray> clash{kRawNames[0], kRawNames[1]};
    const QList<QByteArray> cases{kRawNames[2], kRawNames[3]};
    QTest::newRow("latin-1 e acute") << kRawNames[0] << "clash" << clash;
    QTest::newRow("latin-1 e grave") << kRawNames[1] << "clash" << clash;
    QTest::newRow("capital S") << kRawNames[2] << "cases" << cases;
    QTest::newRow("small s") << kRawNames[3] << "cases" << cases;
    QTest::newRow("backslash in the name") << kRawNames[4] << "slash" << QList<QByteArray>{kRawNames[4]};
    QTest::newRow("folder name no UTF-8") << kRawNames[5] << "inside" << QList<QByteArray>{kRawNames[5]};
    QTest::newRow("mp3 named no UTF-8") << kRawNames[6] << "tunes" << QList<QByteArray>{kRawNames[6]};
}

void TestShareServing::namesKeepTheirBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, word);
    QFETCH(QList<QByteArray>, answered);
    Bed bed;
    QFile mp3(QFINDTESTDATA("data/cbr128.mp3"));
    QVERIFY(mp3.open(QIODevice::ReadOnly));
    QMap<QByteArray, QString> listed;
    for (const QByteArray& name : kRawNames) {
        const QByteArray content = name.endsWith(".mp3") ? mp3.readAll() : ContentOf(name);
        bed.MakeRawFile("names/" + name, content);
        listed.insert(bed.RawWire("names/" + name), QString::number(content.size()));
    }
    QSignalSpy surveys(bed.shares.get(), &SharedFoldersManager::MP3ScanRequired);
    bed.Share("names", {"public"});
    bed.StartTransfers();
    const QString mp3Path = NameText::FromBytes(QFile::encodeName(bed.T("names/")) + kRawNames[6]);
    QTRY_VERIFY_WITH_TIMEOUT(bed.shares->GetSharedFileItem(mp3Path).IsConnected("bitrate"), 30000);
    listed[bed.RawWire("names/" + kRawNames[6])] += " 0:128,2:0";
    QMap<QByteArray, QString> found;
    for (const QByteArray& name : answered)
        found.insert(bed.RawWire("names/" + name), listed.value(bed.RawWire("names/" + name)));
    const QByteArray wire = bed.RawWire("names/" + file);

    // Listed: every name once, with its own size.
    auto peer = bed.Peer("bob");
    peer->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
    QDataStream list(Reply(*peer, PM_SHARED_FILE_LIST));
    list.setByteOrder(QDataStream::LittleEndian);
    QCOMPARE(ShareListReply::ReadFiles(list), listed);

    // Found: the answer holds the folder's files by their bytes.
    bed.Search("bob", 9, word);
    QCOMPARE(AnsweredFiles(Reply(*peer, PM_FILE_SEARCH_RESULT)), found);

    // Served: the transfer request and the bytes sent are this very file's.
    d.GetType("user")->GetItem(Value("bob")) += d.GetType("is_online")->GetGlobalNullItem();
    FakePeer files;
    bed.messenger->SetUserAddress("bob", 0x7F000001, files.Listen());
    const QByteArray content = file.endsWith(".mp3") ? (mp3.seek(0), mp3.readAll()) : ContentOf(file);
    peer->SendFrame(PeerWire().U32(PM_QUEUE_UPLOAD).Bytes(wire));
    QByteArray frame;
    QVERIFY(peer->WaitForFrame(frame));
    const quint32 request = qFromLittleEndian<quint32>(frame.constData() + 8);
    QCOMPARE(frame, QByteArray(PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(request).Bytes(wire).I64(content.size())));
    peer->SendFrame(PeerWire().U32(PM_TRANSFER_RESPONSE).U32(request).U8(1));
    QVERIFY(files.WaitAccepted());
    QVERIFY(files.WaitForFrame(frame));
    QVERIFY(files.WaitForRaw(frame, 4));
    files.SendRaw(PeerWire().I64(0));
    QByteArray sent;
    QVERIFY(files.WaitForRaw(sent, content.size(), 20000));
    QCOMPARE(sent, content);

    // Refused: a name that is not shared is quoted back byte for byte.
    const QByteArray missing = wire + "\xfe";
    peer->SendFrame(PeerWire().U32(PM_QUEUE_UPLOAD).Bytes(missing));
    QVERIFY(peer->WaitForFrame(frame));
    QCOMPARE(frame, QByteArray(PeerWire().U32(PM_UPLOAD_DENIED).Bytes(missing).Str("File not shared.")));

    // Surveyed once: a rescan asks for no survey of the surveyed file.
    bed.shares->RescanShares();
    QCoreApplication::processEvents();
    QCOMPARE(surveys.size(), 1);
}

// The names do not go through the locale: the same row in a run of this
// test under the C locale.
void TestShareServing::namesKeepTheirBytesUnderTheCLocale()
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    environment.insert("LANG", "C");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {"namesKeepTheirBytes:latin-1 e acute"});
    QVERIFY(run.waitForFinished(240000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestShareServing::namesKeepTheirBytes(latin-1 e acute)"), output.constData());
}

QTEST_MAIN(TestShareServing)
#include "tst_shareserving.moc"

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
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The server connection, the peer messenger and the shares as the main
// window makes them, over a temporary tree; with a snapshot folder, the
// store starts from what was saved there, as after a restart.
struct Bed {
    explicit Bed(const QString& i_snapshots = QString())
    {
        fake.AcceptLogins();
        if (!fake.Listen())
            qFatal("no server");
        qputenv(ServerEndpoint::kHostVariable, fake.HostAndPort().toUtf8());
        saver = StartSettingsStore();
        Settings::Set("username", "me");
        Settings::Set("password", "secret");
        Settings::Set("show_diagnostics", "yes");
        server = std::make_unique<Server>();
        server->Connect();
        if (!QTest::qWaitFor([this] { return server->IsConnected(); }, 5000))
            qFatal("no login");
        messenger = std::make_unique<PeerMessenger>(std::make_unique<RecordingPeerServerLink>());
        ListenOnFreePorts(*messenger);
        shares = std::make_unique<SharedFoldersManager>(nullptr);
        if (!i_snapshots.isEmpty())
            dataSaver->Load(i_snapshots);
        shares->Init();
        if (!QTest::qWaitFor([this] { return !shares->IsMergePending(); }, 60000))
            qFatal("no merge");
    }
    ~Bed()
    {
        shares.reset();
        // The messenger frees what its connection items hold when they are
        // removed, and the messages still queued when it goes.
        d.GetType("peer_socket")->GetItems().Remove();
        messenger.reset();
        server.reset();
        PeerTestBed::Pump(0);
        saver.reset();
        d.Reset();
        qunsetenv(ServerEndpoint::kHostVariable);
    }
    QString T(const QString& i_relative) const { return tree.path() + "/" + i_relative; }
    void MakeFile(const QString& i_relative, int i_size = 1) const
    {
        QDir().mkpath(QFileInfo(T(i_relative)).path());
        QFile file(T(i_relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i_size, 'x')) != i_size)
            qFatal("no file");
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

    FakeServer fake;
    std::unique_ptr<DataSaver> saver;
    std::unique_ptr<Server> server;
    std::unique_ptr<PeerMessenger> messenger;
    std::unique_ptr<SharedFoldersManager> shares;
    QTemporaryDir tree;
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

} // namespace

class TestShareServing : public QObject {
    Q_OBJECT

private slots:
    void accessFollowsFlagsGroupsAndAddress_data();
    void accessFollowsFlagsGroupsAndAddress();
    void shareListIsSentByteForByte();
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

QTEST_MAIN(TestShareServing)
#include "tst_shareserving.moc"

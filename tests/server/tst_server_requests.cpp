// What the client sends: the golden bytes of every request, the checks and
// store changes of the requests that have them, the port mappings after a
// login, and the settings the schema and the load leave behind. (The order of
// the messages after a login is checked with the whole window.)
#include "support/FakeRandomSource.h"
#include "support/ServerHarness.h"
#include "support/ServerSignalLog.h"
#include "support/ServerTestAccess.h"
#include "support/Wire.h"

#include "server/ServerEndpoint.h"
#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QtTest>
#include <functional>

namespace {

// One request and the frame it must produce. goldenBytes() runs m_call on a logged-in server,
// nothingLeavesWhileNotLoggedIn() on one still waiting for its login, so a call has to work in
// both states.
struct Golden {
    // Becomes the name of the test row, so it tells variants of one request apart.
    const char* mp_name;
    std::function<void(Server&)> m_call;
    quint32 m_code;
    // The body alone, without the frame length and the code.
    QByteArray m_fields;
};

// Built once, at the first call, which comes from goldenBytes_data() before a harness exists. The
// store may therefore be touched only inside the lambdas, which run later.
const QList<Golden>& GoldenTable()
{
    // Some rows pin down what is easily reversed: SendDNetHasParent(true) writes 0 and false
    // writes 1, and away is 1 while available is 2. CR and LF each become a space, so "a\r\nb"
    // leaves as "a" and "b" with two spaces between. The searches expect token 1 because each row
    // runs on a fresh server. A second text in FileSearch() changes the code from 26 to 103, and a
    // name is cut at its NUL. UntrackUser needs the TrackUser before it, as an untracked user
    // sends nothing.
    static const QList<Golden> table{
        {"SetWaitPort", [](Server& s) { s.SetWaitPort(2234, 2235); }, 2, Wire().U32(2234).U32(1).U32(2235)},
        {"AddUser", [](Server& s) { s.AddUser("bob"); }, 5, Wire().Str("bob")},
        {"GetUserStatus", [](Server& s) { s.GetUserStatus("bob"); }, 7, Wire().Str("bob")},
        {"SendRoomChat", [](Server& s) { s.SendRoomChat("den", "hi all"); }, 13, Wire().Str("den").Str("hi all")},
        {"EnterRoom public", [](Server& s) { s.EnterRoom("den", false); }, 14, Wire().Str("den").U32(0)},
        {"EnterRoom private", [](Server& s) { s.EnterRoom("den", true); }, 14, Wire().Str("den").U32(1)},
        {"SendPrivateChat CR LF", [](Server& s) { s.SendPrivateChat("bob", "a\r\nb"); }, 22,
         Wire().Str("bob").Str("a  b")},
        {"SetAvailabilityStatus away", [](Server& s) { s.SetAvailabilityStatus(false); }, 28, Wire().U32(1)},
        {"SetAvailabilityStatus available", [](Server& s) { s.SetAvailabilityStatus(true); }, 28, Wire().U32(2)},
        {"SendFilesFolders", [](Server& s) { s.SendFilesFolders(3, 700); }, 35, Wire().U32(3).U32(700)},
        {"GetUserStats", [](Server& s) { s.GetUserStats("bob"); }, 36, Wire().Str("bob")},
        {"GetRoomList", [](Server& s) { s.GetRoomList(); }, 64, QByteArray()},
        {"SendDNetHasParent true", [](Server& s) { s.SendDNetHasParent(true); }, 71, Wire().U8(0)},
        {"SendDNetHasParent false", [](Server& s) { s.SendDNetHasParent(false); }, 71, Wire().U8(1)},
        {"GetOwnPrivilegesStatus", [](Server& s) { s.GetOwnPrivilegesStatus(); }, 92, QByteArray()},
        {"SendDNetCanParent", [](Server& s) { s.SendDNetCanParent(true); }, 100, Wire().U8(1)},
        {"SetRoomTicker", [](Server& s) { s.SetRoomTicker("den", "wall"); }, 116, Wire().Str("den").Str("wall")},
        {"SendUploadSpeed", [](Server& s) { s.SendUploadSpeed(65536); }, 121, Wire().U32(65536)},
        {"GiftPrivileges", [](Server& s) { s.GiftPrivileges("bob", 7); }, 123, Wire().Str("bob").U32(7)},
        {"SendDNetLevel", [](Server& s) { s.SendDNetLevel(-1); }, 126, Wire().I32(-1)},
        {"SendDNetGroupLeader", [](Server& s) { s.SendDNetGroupLeader(""); }, 127, Wire().Str("")},
        {"SendChildDepth", [](Server& s) { s.SendChildDepth(false); }, 129, Wire().U8(0)},
        {"BannedUser", [](Server& s) { s.BannedUser("troll"); }, 132, Wire().Str("troll")},
        {"AddPrivateRoomMember", [](Server& s) { s.AddPrivateRoomMember("den", "bob"); }, 134,
         Wire().Str("den").Str("bob")},
        {"RemovePrivateRoomMember", [](Server& s) { s.RemovePrivateRoomMember("den", "bob"); }, 135,
         Wire().Str("den").Str("bob")},
        {"GiveUpPrivateRoomMembership", [](Server& s) { s.GiveUpPrivateRoomMembership("den"); }, 136, Wire().Str("den")},
        {"GiveUpPrivateRoom", [](Server& s) { s.GiveUpPrivateRoom("den"); }, 137, Wire().Str("den")},
        {"EnablePrivateRoomAdd", [](Server& s) { s.EnablePrivateRoomAdd(true); }, 141, Wire().U8(1)},
        {"ChangePassword", [](Server& s) { s.ChangePassword("n3w"); }, 142, Wire().Str("n3w")},
        {"AddPrivateRoomOperator", [](Server& s) { s.AddPrivateRoomOperator("den", "bob"); }, 143,
         Wire().Str("den").Str("bob")},
        {"RemovePrivateRoomOperator", [](Server& s) { s.RemovePrivateRoomOperator("den", "bob"); }, 144,
         Wire().Str("den").Str("bob")},
        {"MessageUsers", [](Server& s) { s.MessageUsers({"a", "b"}, "hey"); }, 149,
         Wire().U32(2).Str("a").Str("b").Str("hey")},
        {"MessageUsers nobody", [](Server& s) { s.MessageUsers({}, "hey"); }, 149, Wire().U32(0).Str("hey")},
        {"GetSearchCorrelations", [](Server& s) { s.GetSearchCorrelations("jazz"); }, 153, Wire().Str("jazz")},
        {"SendCantConnectToPeer", [](Server& s) { s.SendCantConnectToPeer(4000000000u, "bob"); }, 1001,
         Wire().U32(4000000000u).Str("bob")},
        {"FileSearch", [](Server& s) { s.FileSearch("jazz", ""); }, 26, Wire().U32(1).Str("jazz")},
        {"FileSearch wish list", [](Server& s) { s.FileSearch("jazz", "jazz"); }, 103, Wire().U32(1).Str("jazz")},
        {"SearchRoom", [](Server& s) { s.SearchRoom("den", "jazz"); }, 120, Wire().Str("den").U32(1).Str("jazz")},
        {"TrackUser", [](Server& s) { s.TrackUser("bob"); }, 5, Wire().Str("bob")},
        {"UntrackUser", [](Server& s) { s.TrackUser("bob"); s.UntrackUser("bob"); }, 6, Wire().Str("bob")},
        {"GetUserAddress", [](Server& s) { s.GetUserAddress("bob"); }, 3, Wire().Str("bob")},
        {"LeaveRoom", [](Server& s) {
             // LeaveRoom() sends nothing for a room without the in_room mark, so the mark is set
             // in the store directly, without joining through the server.
             d.GetType("room")->GetItem(Value("den")).Connect(d.GetType("in_room")->GetGlobalNullItem());
             s.LeaveRoom("den");
         }, 15, Wire().Str("den")},
        {"user name with NUL", [](Server& s) { s.AddUser(QString("bo") + QChar(0) + "b"); }, 5, Wire().Str("bo")},
    };
    return table;
}

// Uses GetItem(), not HasItem(), so that a test can name a user the store has not met yet. The
// store must have been prepared before.
Item UserItem(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

// A flag is a connection to the global null item of the type named ip_flag; IsConnected() with the
// same name reads it back.
void Mark(const Item& i_item, const char* ip_flag)
{
    i_item.Connect(d.GetType(ip_flag)->GetGlobalNullItem());
}

} // namespace

// Tests that need a connection start a ServerHarness of their own, a Server talking to the fake
// server m_fake. Token counter and received frames thus begin anew in each, and the expected
// tokens do not depend on the order of the tests.
class TestServerRequests : public QObject {
    Q_OBJECT

private slots:
    // Requests have to go out here, so the flag that holds them back is cleared.
    void init() { g_showIsOver = false; }

    void goldenBytes_data()
    {
        // The column carries only the index; the body looks up the callable and the expected bytes
        // in the table.
        QTest::addColumn<int>("row");
        for (int row = 0; row < GoldenTable().size(); ++row)
            QTest::newRow(GoldenTable()[row].mp_name) << row;
    }

    void goldenBytes()
    {
        QFETCH(int, row);
        const Golden& golden = GoldenTable()[row];
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        // The login sends messages of its own. Left in the list, one with the same code could end
        // the wait below and be compared in place of the request.
        harness.m_fake.ClearFrames();
        golden.m_call(harness.server());
        QVERIFY(harness.m_fake.WaitForFrames(golden.m_code, 1));
        const FakeServer::Frame frame = harness.m_fake.FramesWithCode(golden.m_code).last();
        // Compared as hex, so that a failure prints readable bytes, zeros included.
        QCOMPARE(frame.m_fields.toHex(), golden.m_fields.toHex());
    }

    void nothingLeavesWhileNotLoggedIn()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        // The login stays unanswered, so the connection is open but the server is not logged in.
        // The silence tested below then comes from the state and not from a missing socket.
        harness.m_fake.IgnoreLogins();
        harness.server().Connect();
        // Once the login message has arrived, the connection is known to be up.
        QVERIFY(harness.m_fake.WaitForFrames(1, 1));
        for (const Golden& golden : GoldenTable())
            golden.m_call(harness.server());
        // A request made once logged in follows whatever left before it.
        ServerTestAccess::SetState(harness.server(), Server::StateLoggedIn);
        // Serves as an end marker: bytes on one connection keep their order, so a request that had
        // slipped out earlier would arrive before this one.
        harness.server().TrackUser("zed");
        QVERIFY(harness.m_fake.WaitForFrames(5, 1));
        // The exact list is compared, as the table itself holds requests with code 5 and a search
        // for that code alone would not notice a leak.
        QCOMPARE(harness.m_fake.Codes(), (QList<quint32>{1, 5}));
        // The store changes were made all the same.
        QVERIFY(UserItem("bob").IsConnected("user_address_request"));
        QCOMPARE(Settings::Get("accept_room_list"), QString("yes"));
    }

    void requestsSentOnlyOnce()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        harness.m_fake.ClearFrames();
        Server& server = harness.server();
        // Seven calls leave three frames: 5 for bob, 3 for carl and 5 for zed. The repeats are
        // dropped, and so are leaving a room not entered and untracking a user never tracked.
        server.TrackUser("bob");
        server.TrackUser("bob");
        server.GetUserAddress("carl");
        server.GetUserAddress("carl");
        server.LeaveRoom("not-in-it");
        server.UntrackUser("never-tracked");
        // A last request follows whatever left before it.
        server.TrackUser("zed");
        QVERIFY(harness.m_fake.WaitForFrameCount(3));
        QCOMPARE(harness.m_fake.Codes(), (QList<quint32>{5, 3, 5}));
        // The answer clears the pending mark; the next request goes out.
        harness.m_fake.ClearFrames();
        // The frames were cleared just before, so the wait for code 3 at the end can only be met
        // by a new request and not by the first one for carl.
        harness.m_fake.Send(0, 3, Wire().Str("carl").U32(1).I32(2).I32(0).U16(0));
        // Runs the event loop until the answer has been handled. Asking again while the mark is
        // still set would send nothing.
        QVERIFY(QTest::qWaitFor([&] { return !UserItem("carl").IsConnected("user_address_request"); }));
        server.GetUserAddress("carl");
        QVERIFY(harness.m_fake.WaitForFrames(3, 1));
    }

    void searchesShareOneTokenCounter()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        ServerSignalLog log(harness.server());
        Server& server = harness.server();
        // The three users are both in the user list and online, which is what SearchUserList()
        // asks for.
        for (const char* name : {"ann", "ben", "cy"}) {
            const Item user = UserItem(name);
            user.NewItem("in_user_list");
            Mark(user, "is_online");
        }
        // In the list but without is_online, so no search may go to this user.
        UserItem("offline").NewItem("in_user_list");
        QCOMPARE(server.FileSearch("a", ""), 1u);
        // One token serves the whole list: three messages leave, all with token 2, and the next
        // search gets 3.
        QCOMPARE(server.SearchUserList("b"), 2u);
        QCOMPARE(server.SearchRoom("den", "c"), 3u);
        QCOMPARE(server.FileSearch("d", "d"), 4u);
        // Code 103 belongs to the last search, so once it has arrived the earlier messages are
        // there too.
        QVERIFY(harness.m_fake.WaitForFrames(103, 1));
        QStringList listSearches;
        for (const FakeServer::Frame& frame : harness.m_fake.FramesWithCode(42)) {
            // The body of code 42 is read in the order it was written: user name, token, search
            // text.
            WireReader reader(frame.m_fields);
            const QString user = reader.Str();
            listSearches << QString("%1:%2:%3").arg(user).arg(reader.U32()).arg(reader.Str());
        }
        // The order in which the users are visited is not part of the check.
        listSearches.sort();
        QCOMPARE(listSearches, (QStringList{"ann:2:b", "ben:2:b", "cy:2:b"}));
        // Of the four searches only those made by FileSearch() are announced; the last value is 1
        // when a second text was given.
        QCOMPARE(log.m_lines, (QStringList{"SearchRequested(1,a,0)", "SearchRequested(4,d,1)"}));
        // Requests are stored under their token as text, hence "4" for the fourth search.
        const Item request = d.GetType("search_request")->HasItem(Value("4"));
        QCOMPARE(request["search_request_text"].AsString(), QString("d"));
        QCOMPARE(request["wish_list_item"].AsString(), QString("d"));
        // Search 2 came without a wish list entry, so nothing is stored under that name.
        QVERIFY(d.GetType("search_request")->HasItem(Value("2"))["wish_list_item"].IsNull());
    }

    void indirectConnectionTokens()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        // The first call draws 0 and 77 and returns 77. The second draws 77, 0 and 91 and returns
        // 91. The third meets 91, already used, with no new value to follow, and returns 91 + 1 =
        // 92.
        FakeRandomSource random({0, 77, 77, 0, 91, 91});
        // Replaces the random source before the first token is drawn; the server gets a pointer to
        // the local object.
        ServerTestAccess::SetTokenSource(harness.server(), &random);
        // Zero and repeats are drawn again; a source stuck on a used value is stepped past.
        QCOMPARE(harness.server().SendIndirectConnectionRequest("bob", "P"), 77u);
        QCOMPARE(harness.server().SendIndirectConnectionRequest("bob", "F"), 91u);
        QCOMPARE(harness.server().SendIndirectConnectionRequest("bob", "D"), 92u);
        QVERIFY(harness.m_fake.WaitForFrames(18, 3));
        // The body holds the token first, then the user name and the connection type.
        QCOMPARE(harness.m_fake.FramesWithCode(18).first().m_fields, QByteArray(Wire().U32(77).Str("bob").Str("P")));
    }

    void privateChatSentSignal()
    {
        // No login is made here: the signal is emitted even though the message cannot leave. It
        // carries the text after the line feed has become a space.
        ServerHarness harness;
        QVERIFY(harness.Start());
        ServerSignalLog log(harness.server());
        harness.server().SendPrivateChat("bob", "x\ny");
        QCOMPARE(log.m_lines, QStringList{"PrivateChatSent(bob,x y)"});
    }

    void portMappingsAfterLogin_data()
    {
        QTest::addColumn<QString>("upnp");
        QTest::addColumn<QString>("natpmp");
        QTest::addColumn<int>("obfuscatedPort");
        QTest::addColumn<QStringList>("expected");
        // The expected order is part of the check: UPnP for both ports, then NAT-PMP for both, and
        // Connected() only after all of them.
        QTest::newRow("both methods, two ports")
            << "yes" << "yes" << 2235
            << QStringList{"UPnPPortMappingRequested(2234)", "UPnPPortMappingRequested(2235)",
                           "NatPMPPortMappingRequested(2234)", "NatPMPPortMappingRequested(2235)", "Connected()"};
        // Port 0 stands for no second port, so each method asks for 2234 only.
        QTest::newRow("no scrambled port") << "yes" << "yes" << 0
                                           << QStringList{"UPnPPortMappingRequested(2234)",
                                                          "NatPMPPortMappingRequested(2234)", "Connected()"};
        // An empty setting counts as off just like "no", and a second port by itself requests
        // nothing.
        QTest::newRow("none") << "no" << "" << 2235 << QStringList{"Connected()"};
    }

    void portMappingsAfterLogin()
    {
        QFETCH(QString, upnp);
        QFETCH(QString, natpmp);
        QFETCH(int, obfuscatedPort);
        QFETCH(QStringList, expected);
        ServerHarness harness;
        QVERIFY(harness.Start());
        // The settings go in after Start(), and before LogIn(), which triggers the mappings that
        // read them.
        Settings::Set("use_upnp", upnp);
        Settings::Set("use_natpmp", natpmp);
        Settings::Set("listening_port", "2234");
        Settings::Set("obfuscated_listening_port", QString::number(obfuscatedPort));
        ServerSignalLog log(harness.server());
        QVERIFY(harness.LogIn());
        // These two belong to the connection attempt and not to the login. The discovery line also
        // depends on use_upnp and would make the rows differ for a reason not tested here.
        log.m_lines.removeAll("Connecting()");
        log.m_lines.removeAll("UPnPDiscoveryRequested()");
        QCOMPARE(log.m_lines, expected);
    }

    void discoveryAtEveryAttemptWithUPnP()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        Settings::Set("use_upnp", "yes");
        ServerSignalLog log(harness.server());
        harness.server().Connect();
        // Compared right after Connect() without running the event loop, so both signals have to
        // be emitted within the call, in this order.
        QCOMPARE(log.m_lines, (QStringList{"Connecting()", "UPnPDiscoveryRequested()"}));
    }

    void dataLoadedTurnsUPnPOnForANewProfile_data()
    {
        QTest::addColumn<bool>("natpmpKey");
        QTest::addColumn<QString>("upnp");
        // Without the use_natpmp key the stored "no" is turned into "yes"; with the key it stays
        // "no".
        QTest::newRow("new profile") << false << "yes";
        QTest::newRow("choice stored") << true << "no";
    }

    void dataLoadedTurnsUPnPOnForANewProfile()
    {
        QFETCH(bool, natpmpKey);
        QFETCH(QString, upnp);
        ServerHarness harness;
        QVERIFY(harness.Start());
        Settings::Set("use_upnp", "no");
        // Only the key is made, without a value: its presence is what marks a profile whose choice
        // was already stored.
        if (natpmpKey)
            Settings::Key("use_natpmp");
        harness.server().DataLoaded();
        QCOMPARE(Settings::Get("use_upnp"), upnp);
    }

    void schemaDefaults()
    {
        // The schema alone is tested, so no harness and no server are started.
        PrepareServerStore();
        QCOMPARE(Settings::Get("server_port"), QString("80"));
        QCOMPARE(Settings::Get("server_host"), QString(ServerEndpoint::kDefaultHost));
        QCOMPARE(Settings::Get("default_login_username"), QString("LarkspurQT"));
        const Item user = UserItem("bob");
        // The second connection must take the place of the first, so that a user has a single
        // last_online_status_change however often it is set.
        user.Connect(d.GetType("last_online_status_change")->GetItem(Value("a")));
        user.Connect(d.GetType("last_online_status_change")->GetItem(Value("b")));
        QCOMPARE(user.GetItems("last_online_status_change").size(), size_t(1));
    }

    void hostOverride_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host only") << "example.test" << "example.test" << 80;
        QTest::newRow("host and port") << "127.0.0.1:2242" << "127.0.0.1" << 2242;
        // 99999 is above 65535, the highest port. The host is still taken, and the port keeps its
        // former value of 80.
        QTest::newRow("bad port") << "h:99999" << "h" << 80;
        // The brackets separate the address from the port; without them, as in the next row, every
        // colon belongs to the address.
        QTest::newRow("v6 with port") << "[::1]:5000" << "::1" << 5000;
        QTest::newRow("bare v6") << "::1" << "::1" << 80;
    }

    void hostOverride()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        // Filled beforehand, because ParseOverride() leaves the port alone when the text gives no
        // usable one.
        ServerEndpoint endpoint{"default", 80};
        ServerEndpoint::ParseOverride(text, endpoint);
        QCOMPARE(endpoint.m_host, host);
        QCOMPARE(endpoint.m_port, port);
    }

    void messageCodeNames()
    {
        int named = 0;
        // The range starts below zero and ends above the highest code used, so codes without a
        // name are tried as well; they must give an empty string.
        for (int code = -5; code < 1100; ++code)
            named += Server::MessageCodeToString(code).isEmpty() ? 0 : 1;
        // An exact count, so a name added or lost anywhere in the range shows up here and the
        // number has to be changed with it.
        QCOMPARE(named, 107);
        QCOMPARE(Server::MessageCodeToString(1), QString("SM_LOGIN"));
        QCOMPARE(Server::MessageCodeToString(1001), QString("SE_CANT_CONNECT_TO_PEER"));
        QCOMPARE(Server::MessageCodeToString(1003), QString());
    }
};

QTEST_MAIN(TestServerRequests)
#include "tst_server_requests.moc"

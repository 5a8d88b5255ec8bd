// The dispatcher of received server messages: items written, signals
// emitted and replies sent for each handled code, frame assembly over split
// and merged arrivals, and bodies cut short anywhere.
#include "support/FakeClock.h"
#include "support/ServerHarness.h"
#include "support/ServerSignalLog.h"
#include "support/ServerTestAccess.h"
#include "support/Wire.h"

#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QtTest>

namespace {

// Hands hand-built message bodies to a logged-in Server and checks what they leave behind: items
// and flags in the store, lines in the signal log, settings, and frames that reach the fake
// server. Most tests use Dispatch, which gives the body to the server directly; privateMessages
// sends through the fake server instead and waits for the replies. Qt Test runs init and cleanup
// around every test function and data row, so a test starts from a new harness, a finished login
// and an empty log. TakeSignals empties the log as it reads, so a comparison covers only what was
// emitted since the previous call.
Item UserItem(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

// Asking for a room this way also brings it into existence, which roomList relies on for "known".
// Where absence is what a test checks, it must use HasItem instead.
Item RoomItem(const QString& i_name)
{
    return d.GetType("room")->GetItem(Value(i_name));
}

// A flag is a connection to the global null item of the type named by the flag, so IsConnected
// with that type name reads it back, as FlagsOf does.
void Mark(const Item& i_item, const char* ip_flag)
{
    i_item.Connect(d.GetType(ip_flag)->GetGlobalNullItem());
}

// The values of the items of a type connected to an item, sorted, joined by ",".
QString Values(const Item& i_item, const char* ip_type)
{
    // Gives an empty string when nothing of the type is connected, so the same call can check for
    // absence.
    QStringList values;
    for (const Item& other : i_item.GetItems(ip_type))
        values << other.AsString();
    // Sorting makes the result independent of the order in which the set is walked. Expected
    // strings must therefore be in text order: operators sent as ben, ann are compared with
    // "ann,ben".
    values.sort();
    return values.join(',');
}

// The flags among the given ones that the item carries, in the order given.
QString FlagsOf(const Item& i_item, const QStringList& i_flags)
{
    // Only the listed flags are looked at; a flag outside the list goes unnoticed, so a test must
    // name every flag it cares about.
    QStringList held;
    for (const QString& flag : i_flags) {
        if (i_item.IsConnected(flag.toUtf8().constData()))
            held << flag;
    }
    return held.join(',');
}

// The code comes first as 32 bits and the fields follow unchanged. No length is put in front,
// since this is the body and not a whole frame.
QByteArray Body(quint32 i_code, const QByteArray& i_fields = QByteArray())
{
    return Wire().U32(i_code).Raw(i_fields);
}

// The order here fixes the order in the expected strings, such as "is_private,is_owner,is_member";
// reordering the list breaks those comparisons.
const QStringList kRoomFlags{"in_room", "is_private", "is_owner", "is_member", "is_operator", "room_autojoin"};

} // namespace

// One object serves all the slots, so whatever belongs to a single test sits behind the two
// pointers that init fills and cleanup deletes.
class TestServerDispatcher : public QObject {
    Q_OBJECT

    ServerHarness* mp_harness = nullptr;
    // Built on the harness's server, so it must be created after the harness and deleted before
    // it.
    ServerSignalLog* mp_log = nullptr;

    Server& server() { return mp_harness->server(); }
    FakeServer& fake() { return mp_harness->m_fake; }
    // The effects on store, settings and log can be checked on the next line. Replies to the fake
    // server still cross the connection and need WaitForFrames.
    void Dispatch(quint32 i_code, const QByteArray& i_fields = QByteArray())
    {
        ServerTestAccess::Dispatch(server(), Body(i_code, i_fields));
    }
    QStringList TakeSignals()
    {
        // The copy is taken before the clear; the two lists share data only until one of them
        // changes, so the copy keeps its lines.
        const QStringList lines = mp_log->m_lines;
        mp_log->m_lines.clear();
        return lines;
    }

private slots:
    // The order matters: frames sent during login are dropped before the test starts counting, and
    // the log is attached last so that it records nothing from the login.
    void init()
    {
        g_showIsOver = false;
        mp_harness = new ServerHarness;
        QVERIFY(mp_harness->Start("me", "pw"));
        QVERIFY(mp_harness->LogIn());
        fake().ClearFrames();
        mp_log = new ServerSignalLog(server());
    }

    void cleanup()
    {
        // The log goes first because it was constructed with the server that the harness provides.
        delete mp_log;
        delete mp_harness;
    }

    void nothingIsHandledWhileDisconnected()
    {
        // Signals caused by the disconnect itself are thrown away, so the empty list below speaks
        // only for the two messages. The second one is a successful login reply, which would show
        // up in IsConnected if it were handled.
        server().Disconnect();
        TakeSignals();
        Dispatch(66, Wire().Str("hello"));
        Dispatch(1, Wire().U8(1).Str("").U32(0).Str("").U8(1));
        QCOMPARE(TakeSignals(), QStringList());
        QVERIFY(!server().IsConnected());
    }

    void loginReplyIsIgnoredOnceLoggedIn()
    {
        // A refusal, with success byte 0 and a reason. Arriving after login, it must neither emit
        // a signal nor end the connection.
        Dispatch(1, Wire().U8(0).Str("INVALIDPASS"));
        QCOMPARE(TakeSignals(), QStringList());
        QVERIFY(server().IsConnected());
    }

    void supporterFlagOfLoginReply_data()
    {
        QTest::addColumn<quint8>("supporter");
        QTest::addColumn<QString>("stored");
        QTest::newRow("supporter") << quint8(1) << "yes";
        QTest::newRow("not a supporter") << quint8(0) << "";
    }

    void supporterFlagOfLoginReply()
    {
        QFETCH(quint8, supporter);
        QFETCH(QString, stored);
        // Starting from "yes" lets the row with flag 0 show that the reply overwrites the setting
        // rather than only ever turning it on.
        Settings::Set("is_supporter", "yes");
        // A login reply is ignored once logged in, so the state has to go back to connecting
        // before this one can take effect.
        ServerTestAccess::SetState(server(), Server::StateConnecting);
        Dispatch(1, Wire().U8(1).Str("hi").U32(1).Str("x").U8(supporter));
        QCOMPARE(Settings::Get("is_supporter"), stored);
        QVERIFY(server().IsConnected());
        QCOMPARE(TakeSignals(), QStringList{"Connected()"});
    }

    // Each row holds a complete body, code included, and the exact log lines it must produce. An
    // empty list means that the message is passed over without a signal.
    void relays_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("admin message") << Body(66, Wire().Str("maintenance")) << QStringList{"AdminMessage(maintenance)"};
        QTest::newRow("relogged") << Body(41) << QStringList{"LoggedInElsewhere()"};
        QTest::newRow("password changed") << Body(142, Wire().Str("new")) << QStringList{"PasswordChanged(new)"};
        // Above 2147483647, the largest signed 32-bit value, so the token is printed correctly
        // only if it stays unsigned all the way to the signal.
        QTest::newRow("cannot connect") << Body(1001, Wire().U32(4000000000u))
                                        << QStringList{"IndirectPeerConnectionFailure(4000000000)"};
        QTest::newRow("relayed search") << Body(26, Wire().Str("bob").U32(3000000000u).Str("jazz"))
                                        << QStringList{"DirectFileSearch(bob,3000000000,jazz)"};
        QTest::newRow("wish list wait") << Body(104, Wire().U32(720)) << QStringList{"WishListWait(720)"};
        // The opposite case: a negative value must survive, so this field has to be read as
        // signed.
        QTest::newRow("parent min speed") << Body(83, Wire().I32(-5)) << QStringList{"DNetParentMinSpeed(-5)"};
        QTest::newRow("speed ratio") << Body(84, Wire().I32(50)) << QStringList{"DNetParentSpeedConnectionRatio(50)"};
        QTest::newRow("delivery report") << Body(128, Wire().I32(9)) << QStringList{"DNetDeliveryReport(9)"};
        QTest::newRow("dnet reset") << Body(130) << QStringList{"DNetReset()"};
        // The log shows the size of the payload: one byte plus a four-byte integer gives 5. The
        // code itself is not counted, as the empty row with 0 confirms.
        QTest::newRow("dnet message, rest of body") << Body(93, Wire().U8(4).I32(2)) << QStringList{"DNetMessage(5)"};
        QTest::newRow("dnet message, empty") << Body(93) << QStringList{"DNetMessage(0)"};
        QTest::newRow("private room add") << Body(141, Wire().U8(0)) << QStringList{"PrivateRoomAddEnabled(0)"};
        // Three entries are announced, but the third ends after its address, before the port. The
        // two whole entries are still delivered and the partial one is dropped.
        QTest::newRow("possible parents, third cut")
            << Body(102, Wire().U32(3).Str("p1").U32(2130706433).I32(2234).Str("p2").U32(1).I32(2).Str("p3").U32(7))
            << QStringList{"DNetPossibleParents(p1@2130706433:2234,p2@1:2)"};
        // The count is 131073 although one whole entry follows. The signal still comes, with an
        // empty list, so not even that entry is taken.
        QTest::newRow("possible parents, count too big")
            << Body(102, Wire().U32(0x20001).Str("p1").U32(1).I32(1)) << QStringList{"DNetPossibleParents()"};
        QTest::newRow("user stats") << Body(36, Wire().Str("bob").Stats(1200, 34))
                                    << QStringList{"ReceivedUserStats(bob,1200,34)"};
        QTest::newRow("unknown user") << Body(5, Wire().Str("ghost").U8(0)) << QStringList{"AddUserResponse(ghost,0)"};
        QTest::newRow("chat line") << Body(13, Wire().Str("lobby").Str("bob").Str("hi"))
                                   << QStringList{"RoomChat(lobby,bob,hi)"};
        QTest::newRow("unknown code") << Body(61, Wire().Str("x")) << QStringList();
        QTest::newRow("code without a name") << Body(9999) << QStringList();
    }

    // Calls the test access directly because the rows already contain the code; Dispatch would put
    // a second one in front.
    void relays()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        ServerTestAccess::Dispatch(server(), body);
        QCOMPARE(TakeSignals(), expected);
    }

    // The relays row for the same code checks the signal; here the new password must also reach
    // the settings.
    void passwordChangeIsStored()
    {
        Dispatch(142, Wire().Str("changed"));
        QCOMPARE(Settings::Get("password"), QString("changed"));
    }

    void nonexistentUserGetsNoItem()
    {
        // The exists byte is 0, so the status that follows must not lead to a stored user. The
        // check uses HasItem, as UserItem would create the very item it looks for.
        Dispatch(5, Wire().Str("ghost").U8(0).I32(2));
        QVERIFY(d.GetType("user")->HasItem(Value("ghost")).IsNull());
    }

    void addUserStoresPresence()
    {
        // Has to be in place before the first dispatch, since the stamps compared below are read
        // from it: 12:00:00 at first, then 12:00:05 after five seconds are added.
        FakeClock clock;
        // The stamp reads the same under any locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Dispatch(5, Wire().Str("bob").U8(1).I32(2).Stats(10, 20).Str("NZ"));
        const Item bob = UserItem("bob");
        QCOMPARE(FlagsOf(bob, {"is_online"}), QString("is_online"));
        QCOMPARE(Values(bob, "country_code"), QString("NZ"));
        QCOMPARE(Values(bob, "last_online_status_change"), QString("Wed Nov 6 12:00:00 2013"));
        // Repeating the same answer stamps again.
        clock.AdvanceSecs(5);
        Dispatch(5, Wire().Str("bob").U8(1).I32(2).Stats(10, 20).Str("NZ"));
        QCOMPARE(Values(bob, "last_online_status_change"), QString("Wed Nov 6 12:00:05 2013"));
        // Status 0 takes the user offline, and the country sent with it is not stored: "NZ" stays
        // and "ignored" appears nowhere.
        Dispatch(5, Wire().Str("bob").U8(1).I32(0).Stats(10, 20).Str("ignored"));
        QCOMPARE(FlagsOf(bob, {"is_online"}), QString());
        QCOMPARE(Values(bob, "country_code"), QString("NZ"));
        // The second value is the exists byte and not the status, so the offline answer gives the
        // same line as the two online ones.
        QCOMPARE(TakeSignals(), (QStringList{"AddUserResponse(bob,1)", "AddUserResponse(bob,1)", "AddUserResponse(bob,1)"}));
        QLocale::setDefault(previous);
    }

    // Status 1 means online and away, 2 online, and both 0 and -1 offline. A stamp is expected
    // only when the online state changes, so 2 for a user already online leaves none. This differs
    // from the answer with code 5, which stamps again on a repeat.
    void userStatus_data()
    {
        QTest::addColumn<bool>("wasOnline");
        QTest::addColumn<qint32>("status");
        QTest::addColumn<quint8>("privileged");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("stamped");
        const QStringList none;
        QTest::newRow("away") << false << 1 << quint8(0) << "is_online,is_away,is_privileged" << true;
        QTest::newRow("online") << false << 2 << quint8(1) << "is_online,is_privileged" << true;
        QTest::newRow("still online") << true << 2 << quint8(0) << "is_online,is_privileged" << false;
        QTest::newRow("offline") << true << 0 << quint8(0) << "is_privileged" << true;
        QTest::newRow("still offline") << false << -1 << quint8(0) << "is_privileged" << false;
    }

    void userStatus()
    {
        QFETCH(bool, wasOnline);
        QFETCH(qint32, status);
        QFETCH(quint8, privileged);
        QFETCH(QString, flags);
        QFETCH(bool, stamped);
        FakeClock clock;
        const Item bob = UserItem("bob");
        // Both flags are set beforehand so that the rows show what a message removes: away goes
        // with any status but 1, while a privileged byte of 0 leaves is_privileged in place.
        Mark(bob, "is_away");
        Mark(bob, "is_privileged");
        if (wasOnline)
            Mark(bob, "is_online");
        Dispatch(7, Wire().Str("bob").I32(status).U8(privileged));
        QCOMPARE(FlagsOf(bob, {"is_online", "is_away", "is_privileged"}), flags);
        // Counts on bob having no stamp before the dispatch, so a connection found here can only
        // come from this message.
        QCOMPARE(bob.IsConnected("last_online_status_change"), stamped);
    }

    void privilegedListOnlyAdds()
    {
        // This user is absent from the list sent below and must keep the flag: the list adds to
        // the privileged users and does not replace them.
        Mark(UserItem("old"), "is_privileged");
        Dispatch(69, Wire().U32(2).Str("b").Str("a"));
        for (const char* name : {"old", "a", "b"})
            QVERIFY(UserItem(name).IsConnected("is_privileged"));
    }

    // All rows carry the same last port, 50000. It reaches the signal only when the integer before
    // it is 1; with 0 the signal reports 0. For the user's own name no signal comes and the
    // request stays open.
    void peerAddress_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<qint32>("obfuscation");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("plain") << "bob" << 0 << QStringList{"UserAddressReceived(bob,2130706433,2234,0) pending"} << false;
        QTest::newRow("scrambled") << "bob" << 1 << QStringList{"UserAddressReceived(bob,2130706433,2234,50000) pending"}
                                   << false;
        QTest::newRow("own name") << "me" << 1 << QStringList() << true;
    }

    void peerAddress()
    {
        QFETCH(QString, user);
        QFETCH(qint32, obfuscation);
        QFETCH(QStringList, expected);
        QFETCH(bool, stillPending);
        // The request must be made first, because it is what connects user_address_request to the
        // user. Without it neither "pending" nor the final check would mean anything.
        server().GetUserAddress(user);
        QStringList seen;
        // The request is sampled while the signal is being emitted. For bob it must still read
        // "pending" there and be gone after the dispatch, which pins the order: emit first, then
        // clear. A receiver can thus still find the request.
        connect(&server(), &Server::UserAddressReceived, this, [&](QString u, quint32 a, int p, int o) {
            seen << QString("UserAddressReceived(%1,%2,%3,%4) %5")
                        .arg(u).arg(a).arg(p).arg(o)
                        .arg(UserItem(u).IsConnected("user_address_request") ? "pending" : "done");
        });
        Dispatch(3, Wire().Str(user).U32(2130706433).I32(2234).I32(obfuscation).U16(50000));
        QCOMPARE(seen, expected);
        QCOMPARE(UserItem(user).IsConnected("user_address_request"), stillPending);
    }

    void relayedConnectionRequest_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("privileged");
        // With the integer after the privileged byte at 0, the bytes behind it are not taken as a
        // port: the text "x" stands there and the signal still reports 0.
        QTest::newRow("plain")
            << QByteArray(Wire().Str("bob").Str("F").U32(16909060).I32(2000).U32(77).U8(0).I32(0).Str("x"))
            << "UserAddressReceived(bob,16909060,2000,0)" << false;
        // The second port is a 32-bit field here, unlike the 16-bit one in the address reply with
        // code 3.
        QTest::newRow("scrambled, privileged")
            << QByteArray(Wire().Str("bob").Str("F").U32(16909060).I32(2000).U32(77).U8(1).I32(1).I32(2001))
            << "UserAddressReceived(bob,16909060,2000,2001)" << true;
    }

    void relayedConnectionRequest()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, address);
        QFETCH(bool, privileged);
        Dispatch(18, fields);
        QCOMPARE(TakeSignals(), QStringList{address});
        // Besides the address signal, the message must leave a request item on the user, holding
        // the token 77 and the connection type for later use.
        const Item request = UserItem("bob")["peer_connection_request"];
        QVERIFY(request.IsNotNull());
        QCOMPARE(Values(request, "peer_connection_request_id"), QString("77"));
        QCOMPARE(Values(request, "peer_connection_type"), QString("F"));
        QCOMPARE(UserItem("bob").IsConnected("is_privileged"), privileged);
    }

    // Ignoring the sender suppresses the signal but not the search for the word "privileges". That
    // search is case sensitive and matches inside longer words: "unprivilegesd" counts,
    // "Privileges" does not.
    void privateMessages_data()
    {
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("asksPrivileges");
        QTest::newRow("plain") << false << "hello" << QStringList{"PrivateChat(bob,hello,1386000000,1)"} << false;
        QTest::newRow("ignored sender") << true << "hello" << QStringList() << false;
        QTest::newRow("inside a word") << false << "unprivilegesd" << QStringList{"PrivateChat(bob,unprivilegesd,1386000000,1)"}
                                       << true;
        QTest::newRow("capital") << false << "Privileges" << QStringList{"PrivateChat(bob,Privileges,1386000000,1)"} << false;
        QTest::newRow("ignored, privileges") << true << "privileges" << QStringList() << true;
    }

    void privateMessages()
    {
        QFETCH(bool, ignored);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(bool, asksPrivileges);
        if (ignored)
            Mark(UserItem("bob"), "is_ignored");
        // Goes through the connection because the replies matter here. The acknowledgement must
        // repeat the message id, 4242, and is expected for ignored senders too.
        fake().Send(0, 22, Wire().U32(4242).U32(1386000000).Str("bob").Str(text).U8(1));
        QVERIFY(fake().WaitForFrames(23, 1));
        QCOMPARE(fake().FramesWithCode(23).first().m_fields, QByteArray(Wire().U32(4242)));
        QCOMPARE(TakeSignals(), expected);
        // The next message's acknowledgement comes after all the first one sent.
        fake().Send(0, 22, Wire().U32(4243).U32(1386000000).Str("carl").Str("ok").U8(1));
        QVERIFY(fake().WaitForFrames(23, 2));
        // Two acknowledgements are certain, and a privileges request with code 92 makes a third
        // frame. Checking the total as well rules out replies with other codes.
        QCOMPARE(fake().FramesWithCode(92).size(), asksPrivileges ? 1 : 0);
        QCOMPARE(fake().Frames().size(), asksPrivileges ? 3 : 2);
        TakeSignals();
    }

    void chatFromIgnoredUserIsDropped()
    {
        Mark(UserItem("bob"), "is_ignored");
        Dispatch(13, Wire().Str("lobby").Str("bob").Str("hi"));
        // A line from someone without a user item is passed on, yet must not create one; the
        // ignore check therefore has to look the user up without adding it.
        Dispatch(13, Wire().Str("lobby").Str("stranger").Str("hi"));
        QCOMPARE(TakeSignals(), QStringList{"RoomChat(lobby,stranger,hi)"});
        QVERIFY(d.GetType("user")->HasItem(Value("stranger")).IsNull());
    }

    // The same room is joined with and without the owner and operator fields at the end of the
    // body.
    void joinRoom_data()
    {
        QTest::addColumn<bool>("privateRoom");
        QTest::newRow("public") << false;
        QTest::newRow("private") << true;
    }

    void joinRoom()
    {
        QFETCH(bool, privateRoom);
        const Item room = RoomItem("den");
        // These earlier records separate the two rows: a public join leaves owner and operators as
        // they were, a private one replaces both. The user "gone" must disappear either way, as
        // the new user list replaces the old.
        room.NewItem("room_owner").Connect(UserItem("oldowner"));
        room.NewItem("room_operators").Connect(UserItem("oldop"));
        room.Connect(UserItem("gone"));
        Wire fields;
        // The body is a run of parallel lists, each with its own count: names, statuses, stats,
        // one left empty here, and countries. Entries belong together by position, so ben, second
        // by name, gets the stats 200 and 2.
        fields.Str("den").U32(2).Str("ann").Str("ben").U32(2).I32(0).I32(0);
        fields.U32(2).Stats(100, 1).Stats(200, 2).U32(0).U32(2).Str("FR").Str("DE");
        // The owner's name and the operator list follow only for a private room; a public body
        // ends after the countries.
        if (privateRoom)
            fields.Str("ann").U32(2).Str("ben").Str("ann");
        Dispatch(14, fields);
        QVERIFY(room.IsConnected("in_room"));
        QCOMPARE(Values(room, "user"), QString("ann,ben"));
        QCOMPARE(Values(UserItem("ben"), "average_download_speed"), QString("200"));
        QCOMPARE(Values(UserItem("ben"), "shared_file_count"), QString("2"));
        QCOMPARE(Values(UserItem("ann"), "country_code"), QString("FR"));
        QCOMPARE(Values(room["room_owner"], "user"), QString(privateRoom ? "ann" : "oldowner"));
        QCOMPARE(Values(room["room_operators"], "user"), QString(privateRoom ? "ann,ben" : "oldop"));
    }

    void joinWithUnequalListsPairsUpToTheShorter()
    {
        // Three names, one stats entry and two countries. All three users enter the room, but
        // details stop at the shorter of stats and countries, min(1, 2) = 1. So a gets "FR", while
        // b gets nothing even though "DE" is there. The two empty lists do not hold a back.
        Dispatch(14, Wire().Str("den").U32(3).Str("a").Str("b").Str("c").U32(0).U32(1).Stats(5, 6).U32(0)
                         .U32(2).Str("FR").Str("DE"));
        QCOMPARE(Values(RoomItem("den"), "user"), QString("a,b,c"));
        QCOMPARE(Values(UserItem("a"), "country_code"), QString("FR"));
        QVERIFY(!UserItem("b").IsConnected("country_code"));
        QVERIFY(!UserItem("b").IsConnected("average_download_speed"));
    }

    void roomPresence()
    {
        const Item room = RoomItem("den");
        // Someone entering is recorded along with stats and country, even though the room is not
        // flagged in_room.
        Dispatch(16, Wire().Str("den").Str("cy").I32(0).Stats(300, 3).I32(0).Str("IT"));
        QCOMPARE(Values(room, "user"), QString("cy"));
        QCOMPARE(Values(UserItem("cy"), "country_code"), QString("IT"));
        // Leaving a room not entered keeps its users.
        Dispatch(15, Wire().Str("den"));
        QCOMPARE(Values(room, "user"), QString("cy"));
        // With this flag set, the second message with code 15 below takes effect: it clears the
        // flag and removes the remaining user, where the first one changed nothing.
        Mark(room, "in_room");
        Dispatch(17, Wire().Str("den").Str("cy"));
        QCOMPARE(Values(room, "user"), QString());
        Dispatch(16, Wire().Str("den").Str("dee").I32(0).Stats(1, 1).I32(0).Str(""));
        Dispatch(15, Wire().Str("den"));
        QCOMPARE(FlagsOf(room, kRoomFlags), QString());
        QCOMPARE(Values(room, "user"), QString());
        Mark(room, "room_autojoin");
        Dispatch(1003, Wire().Str("den"));
        QVERIFY(!room.IsConnected("room_autojoin"));
    }

    // Without permission, a public room already in the store still gets its new user count, but an
    // unknown one is not added.
    void roomList_data()
    {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("publicRooms");
        QTest::newRow("asked for") << "yes" << "known=4,new=9";
        QTest::newRow("not asked for") << "no" << "known=4";
    }

    void roomList()
    {
        QFETCH(QString, permission);
        QFETCH(QString, publicRooms);
        Settings::Set("accept_room_list", permission);
        RoomItem("known");
        // This room is missing from the lists sent below. It must lose is_owner and is_member,
        // while is_private and is_operator stay.
        Mark(RoomItem("formerlyowned"), "is_owner");
        Mark(RoomItem("formerlyowned"), "is_member");
        Mark(RoomItem("formerlyowned"), "is_private");
        Mark(RoomItem("formerlyowned"), "is_operator");
        Wire fields;
        // Four groups in a row: public rooms, owned rooms and joined private rooms, each as names
        // followed by user counts, then the names of operated rooms. "mine" is in the second and
        // third group and so ends up both owner and member.
        fields.U32(2).Str("known").Str("new").U32(2).I32(4).I32(9);
        fields.U32(1).Str("mine").U32(1).I32(1);
        fields.U32(2).Str("theirs").Str("mine").U32(2).I32(7).I32(1);
        fields.U32(1).Str("theirs");
        Dispatch(64, fields);
        // The permission is good for one list: whatever it was before, it reads "no" afterwards.
        QCOMPARE(Settings::Get("accept_room_list"), QString("no"));
        QStringList counts;
        for (const char* name : {"known", "new"}) {
            // RoomItem would create "new" and hide whether the message had done so.
            const Item room = d.GetType("room")->HasItem(Value(name));
            if (room.IsNotNull())
                counts << QString("%1=%2").arg(name, Values(room, "user_count"));
        }
        QCOMPARE(counts.join(','), publicRooms);
        // The private rooms get their flags in both rows, so the permission limits only the public
        // part of the list.
        QCOMPARE(FlagsOf(RoomItem("mine"), kRoomFlags), QString("is_private,is_owner,is_member"));
        QCOMPARE(FlagsOf(RoomItem("theirs"), kRoomFlags), QString("is_private,is_member,is_operator"));
        QCOMPARE(FlagsOf(RoomItem("formerlyowned"), kRoomFlags), QString("is_private,is_operator"));
    }

    void roomTickers()
    {
        const Item room = RoomItem("den");
        // The list is numbered from 1 in the order sent, and the single ticker added next
        // continues with 4.
        Dispatch(113, Wire().Str("den").U32(3).Str("a").Str("one").Str("b").Str("two").Str("c").Str("three"));
        Dispatch(114, Wire().Str("den").Str("d").Str("four"));
        QStringList tickers;
        for (const Item& ticker : room.GetItems("room_ticker").SortNumericBy("room_ticker_order", true))
            tickers << Values(ticker, "user") + ":" + Values(ticker, "room_ticker_text") + "#" +
                           Values(ticker, "room_ticker_order");
        QCOMPARE(tickers, (QStringList{"a:one#1", "b:two#2", "c:three#3", "d:four#4"}));
        // A user's second ticker replaces the first; a new list replaces all.
        Dispatch(114, Wire().Str("den").Str("a").Str("again"));
        // The count stays at 4 because the new text takes the place of the user's old ticker.
        QCOMPARE(room.GetItems("room_ticker").size(), size_t(4));
        QCOMPARE(Values(d.GetItem(UserItem("a"), room, "room_ticker"), "room_ticker_text"), QString("again"));
        Dispatch(113, Wire().Str("den").U32(1).Str("z").Str("only"));
        // Counts the tickers of the whole type and not just those of the room, so the replaced
        // ones must be gone from the store and not merely detached.
        QCOMPARE(d.GetType("room_ticker")->GetItems().size(), size_t(1));
    }

    void privateRoomRecordsAndFlags()
    {
        const Item room = RoomItem("club");
        // Code 133 sets the whole member list, 134 adds one name and 135 removes one: m1, m2, plus
        // m3, minus m1 leaves m2, m3. Removing a name that is not on the list changes nothing.
        // Codes 148, 143 and 144 do the same for operators.
        Dispatch(133, Wire().Str("club").U32(2).Str("m1").Str("m2"));
        Dispatch(134, Wire().Str("club").Str("m3"));
        Dispatch(135, Wire().Str("club").Str("m1"));
        Dispatch(135, Wire().Str("club").Str("stranger"));
        QCOMPARE(Values(room["room_members"], "user"), QString("m2,m3"));
        Dispatch(148, Wire().Str("club").U32(1).Str("o1"));
        Dispatch(143, Wire().Str("club").Str("o2"));
        Dispatch(144, Wire().Str("club").Str("o1"));
        QCOMPARE(Values(room["room_operators"], "user"), QString("o2"));
        Dispatch(133, Wire().Str("club").U32(0));
        QCOMPARE(Values(room["room_members"], "user"), QString());
        // This message is what sets is_operator; the other two flags in the next comparison are
        // put there by hand.
        Dispatch(145, Wire().Str("club"));
        Mark(room, "is_owner");
        Mark(room, "in_room");
        QCOMPARE(FlagsOf(room, kRoomFlags), QString("in_room,is_owner,is_operator"));
        // Takes away the owner and operator flags but leaves in_room, so losing the private
        // standing does not count as leaving the room.
        Dispatch(140, Wire().Str("club"));
        QCOMPARE(FlagsOf(room, kRoomFlags), QString("in_room"));
        // The relays row for this code checks the signal; here the value 1 must also be stored as
        // "yes".
        Dispatch(141, Wire().U8(1));
        QCOMPARE(Settings::Get("accept_private_room_add"), QString("yes"));
    }

    void membershipJoinsTheRoom()
    {
        // One message has two effects: it sets both flags, and it makes the server ask to join the
        // room. The join frame carries the room name and a zero.
        Dispatch(139, Wire().Str("club"));
        QCOMPARE(FlagsOf(RoomItem("club"), kRoomFlags), QString("is_private,is_member"));
        QVERIFY(fake().WaitForFrames(14, 1));
        QCOMPARE(fake().FramesWithCode(14).first().m_fields, QByteArray(Wire().Str("club").U32(0)));
        Dispatch(146, Wire().Str("club"));
    }

    void ownPrivileges_data()
    {
        QTest::addColumn<qint32>("seconds");
        QTest::addColumn<QString>("supporter");
        QTest::newRow("none left") << 0 << "";
        QTest::newRow("a day") << 86400 << "yes";
    }

    void ownPrivileges()
    {
        QFETCH(qint32, seconds);
        QFETCH(QString, supporter);
        // Removes any earlier value so that what is read back after the dispatch is due to this
        // message: 86400 seconds must give "yes".
        ServerItems_ClearSupporter();
        Dispatch(92, Wire().I32(seconds));
        QCOMPARE(Settings::Get("privileges_time_left"), QString::number(seconds));
        QCOMPARE(Settings::Get("is_supporter"), supporter);
        QCOMPARE(TakeSignals(), QStringList{QString("ReceivedOwnPrivilegesStatus(%1)").arg(seconds)});
    }

    void searchCorrelationsReplaceEarlierOnes()
    {
        // Both of these must be gone after the next message, which carries a new list for the same
        // text.
        Dispatch(153, Wire().Str("jazz").U32(2).Str("blues").I32(5).Str("swing").I32(-1));
        // Two entries are announced, but the second has two bytes where a four-byte rank belongs.
        // It is dropped and "bebop" remains, which is why exactly one correlation is expected.
        Dispatch(153, Wire().Str("jazz").U32(2).Str("bebop").I32(3).Str("cut").U16(1));
        const Item text = d.GetType("search_request_text")->GetItem(Value("jazz"));
        const ItemSet related = text.GetItems("search_correlation");
        QCOMPARE(related.size(), size_t(1));
        // Turning the set into a single item makes sense only because the size was just checked to
        // be 1.
        QCOMPARE(Values(Item(related), "correlation_text"), QString("bebop"));
        QCOMPARE(Values(Item(related), "correlation_rank"), QString("3"));
        // A count of 0 is a valid list: it clears the earlier correlations and still emits the
        // signal, hence three lines in the log.
        Dispatch(153, Wire().Str("jazz").U32(0));
        QCOMPARE(text.GetItems("search_correlation").size(), size_t(0));
        QCOMPARE(TakeSignals(), (QStringList{"SearchCorrelations(jazz)", "SearchCorrelations(jazz)", "SearchCorrelations(jazz)"}));
    }

private:
    // Breaks the connection to the stored value instead of writing another one, so the key is left
    // without any value.
    static void ServerItems_ClearSupporter() { Settings::Key("is_supporter").Disconnect("global_value"); }
};

// Supplies main(), which runs the slots. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestServerDispatcher)
#include "tst_server_dispatcher.moc"

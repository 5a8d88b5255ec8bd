// A room session as the server plays it over the wire: public and private
// rooms entered and left, users coming and going, room lists with and
// without permission, tickers and private-room membership; then the relayed
// search, distributed-network and privilege messages with bodies cut short.
#include "support/ServerHarness.h"
#include "support/ServerSignalLog.h"
#include "support/Wire.h"

#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QtTest>
#include <memory>

namespace {

// Fetches the room by name. Where a test must find out whether a room exists at all, it asks
// HasItem instead.
Item RoomItem(const QString& i_name)
{
    return d.GetType("room")->GetItem(Value(i_name));
}

Item UserItem(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

// Joins the texts of the linked items of one type. Sorting makes the result independent of the
// order of the links, so {"me", "bob"} gives "bob,me"; no links give an empty string.
QString Values(const Item& i_item, const char* ip_type)
{
    QStringList values;
    for (const Item& other : i_item.GetItems(ip_type))
        values << other.AsString();
    values.sort();
    return values.join(',');
}

// Flags are listed in the order of this array, not in the order they were set, so expected strings
// must follow it: "in_room,is_private,is_owner,is_member".
QString FlagsOf(const Item& i_item)
{
    QStringList held;
    for (const char* flag : {"in_room", "is_private", "is_owner", "is_member", "is_operator"}) {
        if (i_item.IsConnected(flag))
            held << flag;
    }
    return held.join(',');
}

// The room's tickers in their order: "user:text".
QStringList Tickers(const Item& i_room)
{
    QStringList tickers;
    for (const Item& ticker : i_room.GetItems("room_ticker").SortNumericBy("room_ticker_order", true))
        tickers << Values(ticker, "user") + ":" + Values(ticker, "room_ticker_text");
    return tickers;
}

// Uses the same sort as Tickers, so position n here belongs to ticker n there. The numbers are
// read back as they are stored, which lets a test compare them across a replacement.
QList<qint64> TickerOrders(const Item& i_room)
{
    QList<qint64> orders;
    for (const Item& ticker : i_room.GetItems("room_ticker").SortNumericBy("room_ticker_order", true))
        orders << Values(ticker, "room_ticker_order").toLongLong();
    return orders;
}

// Equal neighbours fail too, since two tickers with the same order number would have no fixed
// sequence. Lists of none or one pass.
bool Increasing(const QList<qint64>& i_values)
{
    for (int n = 1; n < i_values.size(); ++n) {
        if (i_values[n] <= i_values[n - 1])
            return false;
    }
    return true;
}

// A join answer: users with their statistics and countries, and for a
// private room the owner and operators.
Wire JoinAnswer(const QString& i_room, const QStringList& i_users, const QString& i_owner = QString(),
                const QStringList& i_operators = QStringList())
{
    // The answer is a row of parallel arrays, each with its own count, matched by position. User n
    // gets speed 100 * (n + 1), n + 1 files and country "C" plus n, so the second user has 200, 2
    // and "C1".
    Wire fields;
    const quint32 count = quint32(i_users.size());
    fields.Str(i_room).U32(count);
    for (const QString& user : i_users)
        fields.Str(user);
    fields.U32(count);
    for (int n = 0; n < i_users.size(); ++n)
        fields.I32(2);
    fields.U32(count);
    for (int n = 0; n < i_users.size(); ++n)
        fields.Stats(100 * (n + 1), n + 1);
    fields.U32(count);
    for (int n = 0; n < i_users.size(); ++n)
        fields.I32(0);
    fields.U32(count);
    for (int n = 0; n < i_users.size(); ++n)
        fields.Str(QString("C%1").arg(n));
    // Null, the default, means a public room and writes nothing at all. A private room writes the
    // owner and then the operator count even when there are no operators.
    if (!i_owner.isNull()) {
        fields.Str(i_owner).U32(quint32(i_operators.size()));
        for (const QString& op : i_operators)
            fields.Str(op);
    }
    return fields;
}

struct RoomCount {
    QString m_name;
    qint32 m_count;
};

// Names and counts go out as two separate arrays, each with its length: lobby 5 and stranger 3
// become 2, "lobby", "stranger", 2, 5, 3.
void AddRooms(Wire& io_fields, const QList<RoomCount>& i_rooms)
{
    io_fields.U32(quint32(i_rooms.size()));
    for (const RoomCount& room : i_rooms)
        io_fields.Str(room.m_name);
    io_fields.U32(quint32(i_rooms.size()));
    for (const RoomCount& room : i_rooms)
        io_fields.I32(room.m_count);
}

// The order is fixed: public, owned, member, then operated rooms, which carry names without
// counts. An empty group still writes its zero lengths, as the reader finds the later groups by
// position.
Wire RoomList(const QList<RoomCount>& i_public, const QList<RoomCount>& i_owned, const QList<RoomCount>& i_member,
              const QStringList& i_operated)
{
    Wire fields;
    AddRooms(fields, i_public);
    AddRooms(fields, i_owned);
    AddRooms(fields, i_member);
    fields.U32(quint32(i_operated.size()));
    for (const QString& room : i_operated)
        fields.Str(room);
    return fields;
}

} // namespace

// Each test gets a fresh server and a logged-in client. Push plays the server's side, the signal
// log shows what the client announced, and the effects on rooms and users are read from the item
// store through the helpers above.
class TestRoomSession : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerHarness> mp_harness;
    // Listens to the server owned by the harness, so it is created after the harness and released
    // before it.
    std::unique_ptr<ServerSignalLog> mp_log;

    FakeServer& fake() { return mp_harness->m_fake; }
    Server& server() { return mp_harness->server(); }

    // Sends a frame from the fake server and waits until the client handled
    // it: a marker message sent after it arrives after it.
    void Push(quint32 i_code, const QByteArray& i_fields)
    {
        // Sessions are numbered from 0, so the highest index is the newest connection.
        fake().Send(fake().SessionCount() - 1, i_code, i_fields);
        fake().Send(fake().SessionCount() - 1, 66, Wire().Str("marker"));
        QVERIFY(QTest::qWaitFor([this] { return mp_log->m_lines.contains("AdminMessage(marker)"); }, 5000));
        // Removing the marker keeps it out of the expected signals and stops the next Push from
        // taking an old marker as its own.
        mp_log->m_lines.removeAll("AdminMessage(marker)");
    }

    // Empties the log as it reads it, so a comparison covers exactly the signals since the
    // previous call.
    QStringList TakeSignals()
    {
        const QStringList lines = mp_log->m_lines;
        mp_log->m_lines.clear();
        return lines;
    }

    // The last frame of the code that the fake server received, waiting for it.
    QByteArray Received(quint32 i_code, int i_count)
    {
        // The count is the total of such frames since init cleared them, not the number of new
        // ones. "none" keeps a missing frame apart from a frame with an empty body, which is a
        // valid request for code 64.
        if (!fake().WaitForFrames(i_code, i_count))
            return QByteArray("none");
        return fake().FramesWithCode(i_code).last().m_fields;
    }

private slots:
    // Frames are cleared and the log is attached after the login, so counts start at 1 for what a
    // test does itself and the login's signals are not recorded. The user name "me" is what later
    // makes the client the owner of a room.
    void init()
    {
        g_showIsOver = false;
        mp_harness = std::make_unique<ServerHarness>();
        QVERIFY(mp_harness->Start("me", "pw"));
        QVERIFY(mp_harness->LogIn());
        fake().ClearFrames();
        mp_log = std::make_unique<ServerSignalLog>(server());
    }

    void cleanup()
    {
        mp_log.reset();
        mp_harness.reset();
    }

    void roomSession()
    {
        const Item lobby = RoomItem("lobby");
        const Item club = RoomItem("club");

        // A public room entered: the users, their statistics, no owner.
        server().EnterRoom("lobby", false);
        // The number after the name is 0 for a room entered as public and 1 for one entered as
        // private.
        QCOMPARE(Received(14, 1), QByteArray(Wire().Str("lobby").U32(0)));
        Push(14, JoinAnswer("lobby", {"me", "bob"}));
        QCOMPARE(FlagsOf(lobby), QString("in_room"));
        QCOMPARE(Values(lobby, "user"), QString("bob,me"));
        QCOMPARE(Values(UserItem("bob"), "average_download_speed"), QString("200"));
        QCOMPARE(Values(UserItem("bob"), "country_code"), QString("C1"));
        QVERIFY(lobby["room_owner"].IsNull());

        // Users join and leave.
        Push(16, Wire().Str("lobby").Str("cy").I32(2).Stats(700, 7).I32(0).Str("IT"));
        // Joining and leaving change the user list one at a time: {"bob", "me"} plus cy and minus
        // bob leaves "cy,me".
        Push(17, Wire().Str("lobby").Str("bob"));
        QCOMPARE(Values(lobby, "user"), QString("cy,me"));
        QCOMPARE(Values(UserItem("cy"), "shared_file_count"), QString("7"));
        Push(13, Wire().Str("lobby").Str("cy").Str("hello"));
        // Nothing has emptied the log since init, so this also shows that the join answer, the
        // arrival and the departure before it added no line.
        QCOMPARE(TakeSignals(), QStringList{"RoomChat(lobby,cy,hello)"});

        // A private room entered: owner and operators recorded.
        server().EnterRoom("club", true);
        // The second join frame since init; the first was for the lobby.
        QCOMPARE(Received(14, 2), QByteArray(Wire().Str("club").U32(1)));
        Push(14, JoinAnswer("club", {"me", "ann"}, "me", {"ann"}));
        QCOMPARE(Values(club["room_owner"], "user"), QString("me"));
        QCOMPARE(Values(club["room_operators"], "user"), QString("ann"));
        QCOMPARE(Values(club, "user"), QString("ann,me"));

        // Leaving the public room.
        server().LeaveRoom("lobby");
        // The request goes out first, and the room is looked at after the server's own 15 has been
        // handled. By then both the flag and the user list are gone.
        QCOMPARE(Received(15, 1), QByteArray(Wire().Str("lobby")));
        Push(15, Wire().Str("lobby"));
        QCOMPARE(FlagsOf(lobby), QString());
        QCOMPARE(Values(lobby, "user"), QString());

        // A list nobody asked for: known rooms get counts, no room is made.
        Settings::Set("accept_room_list", "no");
        // The setting at "no" marks the list as unasked for. The lobby still takes its count
        // although it has been left, and the club keeps its flags because it is listed as owned.
        Push(64, RoomList({{"lobby", 5}, {"stranger", 3}}, {{"club", 2}}, {}, {}));
        QCOMPARE(Values(lobby, "user_count"), QString("5"));
        // HasItem looks the room up without asking for it to be there, which is the point of the
        // check.
        QVERIFY(d.GetType("room")->HasItem(Value("stranger")).IsNull());
        QCOMPARE(FlagsOf(club), QString("in_room,is_private,is_owner,is_member"));

        // An asked-for list where the owned room is gone: it keeps being
        // private and entered, with its users.
        server().GetRoomList();
        QCOMPARE(Received(64, 1), QByteArray());
        Push(64, RoomList({{"lobby", 6}, {"stranger", 3}}, {}, {}, {}));
        // The setting is back at "no" once the list has been handled, so a further list that
        // nobody requested is held back again, as the previous step showed.
        QCOMPARE(Settings::Get("accept_room_list"), QString("no"));
        QCOMPARE(Values(RoomItem("stranger"), "user_count"), QString("3"));
        // The club is in none of the four groups, so ownership and membership go, while the two
        // flags that keep the room open remain.
        QCOMPARE(FlagsOf(club), QString("in_room,is_private"));
        QCOMPARE(Values(club, "user"), QString("ann,me"));

        // Tickers: a list of three, one added, one replaced, then a new list.
        Push(113, Wire().Str("club").U32(3).Str("ann").Str("one").Str("me").Str("two").Str("bob").Str("three"));
        Push(114, Wire().Str("club").Str("cy").Str("four"));
        QCOMPARE(Tickers(club), (QStringList{"ann:one", "me:two", "bob:three", "cy:four"}));
        // Kept from before the replacement, so that the new number can be compared with the
        // highest one used so far.
        QList<qint64> orders = TickerOrders(club);
        QVERIFY(Increasing(orders));
        Push(114, Wire().Str("club").Str("ann").Str("again"));
        QCOMPARE(Tickers(club), (QStringList{"me:two", "bob:three", "cy:four", "ann:again"}));
        // A replaced ticker does not take over its old place: it gets a number above cy's, the
        // highest until then, and so moves from first to last.
        QVERIFY(TickerOrders(club).last() > orders.last());
        Push(113, Wire().Str("club").U32(1).Str("me").Str("only"));
        QCOMPARE(Tickers(club), QStringList{"me:only"});
        // Counts tickers of all rooms. The four old ones must be gone from the store, not merely
        // unlinked from the club.
        QCOMPARE(d.GetType("room_ticker")->GetItems().size(), size_t(1));

        // Membership given: the room is joined at once.
        Push(139, Wire().Str("den"));
        const Item den = RoomItem("den");
        // Being a member does not mean being inside: in_room is missing until the join answer
        // arrives further down.
        QCOMPARE(FlagsOf(den), QString("is_private,is_member"));
        // The client sent this join by itself, the third since init. It asks with 0 although the
        // room is already marked private.
        QCOMPARE(Received(14, 3), QByteArray(Wire().Str("den").U32(0)));
        Push(14, JoinAnswer("den", {"me", "ann"}, "ann", {}));
        Push(133, Wire().Str("den").U32(2).Str("x").Str("y"));
        Push(134, Wire().Str("den").Str("z"));
        Push(135, Wire().Str("den").Str("x"));
        Push(135, Wire().Str("den").Str("nobody"));
        // The list gives x and y, then z is added and x removed. Removing a user who is not a
        // member changes nothing.
        QCOMPARE(Values(den["room_members"], "user"), QString("y,z"));
        Push(148, Wire().Str("den").U32(1).Str("y"));
        Push(143, Wire().Str("den").Str("z"));
        Push(144, Wire().Str("den").Str("y"));
        // The same steps for operators: the list gives y, then z is added and y removed.
        QCOMPARE(Values(den["room_operators"], "user"), QString("z"));
        Push(145, Wire().Str("den"));
        // Message 145 names no user, as it is about the client's own standing, and therefore shows
        // up as a flag on the room.
        QCOMPARE(FlagsOf(den), QString("in_room,is_private,is_member,is_operator"));
        // Membership taken: the flags go, the room stays entered with its users.
        Push(140, Wire().Str("den"));
        // Losing membership takes the operator flag along with it, even though no separate message
        // withdrew that right.
        QCOMPARE(FlagsOf(den), QString("in_room,is_private"));
        QCOMPARE(Values(den, "user"), QString("ann,me"));
        Push(141, Wire().U8(0));
        QCOMPARE(Settings::Get("accept_private_room_add"), QString("no"));
        QCOMPARE(TakeSignals(), QStringList{"PrivateRoomAddEnabled(0)"});
    }

    // Each row is one message body and the signals it must lead to. A field that is cut short or
    // absent reads as zero or empty, and the signal is still emitted once, so receivers must cope
    // with such values.
    void relays_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QStringList>("expected");
        // The largest 32-bit number shows that the token is unsigned. The same four bytes under
        // code 83 come out as -1.
        QTest::newRow("26 whole") << 26u << QByteArray(Wire().Str("bob").U32(0xFFFFFFFFu).Str("jazz"))
                                  << QStringList{"DirectFileSearch(bob,4294967295,jazz)"};
        QTest::newRow("26 without its text") << 26u << QByteArray(Wire().Str("bob").U32(7))
                                             << QStringList{"DirectFileSearch(bob,7,)"};
        // Two of the four bytes of the token are there. They are not taken as 7: the token is 0,
        // and the text after it is empty.
        QTest::newRow("26 token cut") << 26u << QByteArray(Wire().Str("bob").U16(7))
                                      << QStringList{"DirectFileSearch(bob,0,)"};
        QTest::newRow("26 empty") << 26u << QByteArray() << QStringList{"DirectFileSearch(,0,)"};
        QTest::newRow("104 unsigned") << 104u << QByteArray(Wire().U32(0xFFFFFFFFu))
                                      << QStringList{"WishListWait(4294967295)"};
        QTest::newRow("104 empty") << 104u << QByteArray() << QStringList{"WishListWait(0)"};
        QTest::newRow("83 signed") << 83u << QByteArray(Wire().U32(0xFFFFFFFFu)) << QStringList{"DNetParentMinSpeed(-1)"};
        QTest::newRow("83 empty") << 83u << QByteArray() << QStringList{"DNetParentMinSpeed(0)"};
        QTest::newRow("84 signed") << 84u << QByteArray(Wire().I32(-30))
                                   << QStringList{"DNetParentSpeedConnectionRatio(-30)"};
        QTest::newRow("84 cut") << 84u << QByteArray(Wire().U8(5)) << QStringList{"DNetParentSpeedConnectionRatio(0)"};
        // The log notes the size of the stream handed on: one byte of code, four of string length
        // and three letters make 8.
        QTest::newRow("93 passes the rest") << 93u << QByteArray(Wire().U8(3).Str("abc"))
                                            << QStringList{"DNetMessage(8)"};
        QTest::newRow("93 empty") << 93u << QByteArray() << QStringList{"DNetMessage(0)"};
        QTest::newRow("102 count zero") << 102u << QByteArray(Wire().U32(0)) << QStringList{"DNetPossibleParents()"};
        QTest::newRow("102 empty") << 102u << QByteArray() << QStringList{"DNetPossibleParents()"};
        // The second name promises ten bytes and two follow. The parent that was read whole is
        // kept and the broken one is dropped.
        QTest::newRow("102 second name cut")
            << 102u << QByteArray(Wire().U32(2).Str("p1").U32(16909060).I32(2234).U32(10).Raw("p2"))
            << QStringList{"DNetPossibleParents(p1@16909060:2234)"};
        // Here the broken entry is the only one, so the list is empty, yet the signal is still
        // emitted.
        QTest::newRow("102 port cut") << 102u << QByteArray(Wire().U32(1).Str("p1").U32(1).U16(2))
                                      << QStringList{"DNetPossibleParents()"};
        // A count of 131072 is accepted with a single entry behind it; reading stops where the
        // bytes end and keeps that entry.
        QTest::newRow("102 largest count allowed")
            << 102u << QByteArray(Wire().U32(0x20000).Str("p1").U32(1).I32(2))
            << QStringList{"DNetPossibleParents(p1@1:2)"};
        QTest::newRow("92 negative") << 92u << QByteArray(Wire().I32(-5))
                                     << QStringList{"ReceivedOwnPrivilegesStatus(-5)"};
        QTest::newRow("92 empty") << 92u << QByteArray() << QStringList{"ReceivedOwnPrivilegesStatus(0)"};
        QTest::newRow("153 list unreadable") << 153u << QByteArray(Wire().Str("jazz"))
                                             << QStringList{"SearchCorrelations(jazz)"};
        // The count is one above 131072. The complete entry after it does not help: the list is
        // refused as a whole and the text alone is passed on.
        QTest::newRow("153 count too big") << 153u << QByteArray(Wire().Str("jazz").U32(0x20001).Str("a").I32(1))
                                           << QStringList{"SearchCorrelations(jazz)"};
        QTest::newRow("153 empty") << 153u << QByteArray() << QStringList{"SearchCorrelations()"};
    }

    void relays()
    {
        QFETCH(quint32, code);
        QFETCH(QByteArray, fields);
        QFETCH(QStringList, expected);
        Push(code, fields);
        // Compares the whole log, so a second signal from the same message would fail the row as
        // well.
        QCOMPARE(TakeSignals(), expected);
    }

    // The stream of 93 can be read only while the signal runs.
    void dnetMessageIsReadDuringTheSignal()
    {
        QString text;
        quint8 code = 0;
        // Sender and receiver live in the same thread, so this slot runs inside the emission,
        // while the stream is still valid. A queued connection would come too late.
        connect(&server(), &Server::DNetMessage, this, [&](MemStream& i_message) {
            i_message.Read(code);
            i_message.Read(text);
        });
        Push(93, Wire().U8(3).Str("abc"));
        QCOMPARE(int(code), 3);
        QCOMPARE(text, QString("abc"));
    }

    // Privileges: the time left is stored whatever its sign; only a positive
    // time makes a supporter, and none takes it away.
    void privilegesCutShortOrNegative()
    {
        // Starts as a supporter, so that a change by either of the two messages below would be
        // seen.
        Settings::Set("is_supporter", "yes");
        Push(92, Wire().I32(-5));
        QCOMPARE(Settings::Get("privileges_time_left"), QString("-5"));
        QCOMPARE(Settings::Get("is_supporter"), QString("yes"));
        // Two bytes cannot fill the four-byte time, so 0 is stored rather than 1. Neither this nor
        // the negative time touches the supporter setting.
        Push(92, Wire().U16(1));
        QCOMPARE(Settings::Get("privileges_time_left"), QString("0"));
        QCOMPARE(Settings::Get("is_supporter"), QString("yes"));
    }

    // Related searches of a text are replaced even when the new answer
    // cannot be read, and other texts keep theirs.
    void unreadableCorrelationsClearTheOldOnes()
    {
        Push(153, Wire().Str("jazz").U32(1).Str("blues").I32(5));
        Push(153, Wire().Str("rock").U32(1).Str("metal").I32(2));
        Push(153, Wire().Str("jazz").U32(3).Str("swing"));
        Type* texts = d.GetType("search_request_text");
        // The last answer promised three entries and broke off after the name of the first.
        // Neither blues nor the half-read swing may remain, whereas rock keeps metal.
        QCOMPARE(texts->GetItem(Value("jazz")).GetItems("search_correlation").size(), size_t(0));
        QCOMPARE(texts->GetItem(Value("rock")).GetItems("search_correlation").size(), size_t(1));
    }
};

QTEST_MAIN(TestRoomSession)
#include "tst_room_session.moc"

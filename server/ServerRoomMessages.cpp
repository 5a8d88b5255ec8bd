#include "Server.h"
#include "ServerItems.h"
#include "ServerMessageReader.h"
#include "store/Settings.h"

#include <algorithm>
#include <memory>
#include <set>

using namespace ServerItems;

namespace {

void SetUserStatistics(const Item& i_user, const UserStats& i_stats)
{
    SetAttribute(i_user, "average_download_speed", Value(i_stats.m_averageSpeed));
    SetAttribute(i_user, "shared_file_count", Value(i_stats.m_sharedFileCount));
}

// Rooms and their user counts, paired up to the shorter list.
struct RoomCounts {
    std::vector<QString> m_names;
    std::vector<qint32> m_counts;
    std::size_t Size() const { return std::min(m_names.size(), m_counts.size()); }
    bool Holds(const QString& i_name) const
    {
        return std::find(m_names.begin(), m_names.begin() + std::ptrdiff_t(Size()), i_name) !=
               m_names.begin() + std::ptrdiff_t(Size());
    }
};

RoomCounts ReadRoomCounts(ServerMessageReader& io_reader)
{
    RoomCounts rooms;
    rooms.m_names = io_reader.StrList();
    rooms.m_counts = io_reader.I32List();
    return rooms;
}

// Takes the flag from every flagged room whose name none of the lists holds.
void KeepFlagOnly(TypeName i_flag, std::initializer_list<const RoomCounts*> i_lists)
{
    for (const Item& room : Flagged(i_flag, "room")) {
        const QString name = room.AsString();
        const bool listed = std::any_of(i_lists.begin(), i_lists.end(),
                                        [&name](const RoomCounts* ip_list) { return ip_list->Holds(name); });
        if (!listed)
            SetFlag(room, i_flag, false);
    }
}

// Users connected to the room, or given their statistics, in one step of a
// join: a slice of a large room's join then ends close to its time budget.
constexpr std::size_t kJoinUsersPerStep = 64;

// What a join answer does to its users, a step at a time: every listed user
// is connected to the room, then each user's statistics and country are set,
// both in list order, as the answer's handler would in one go.
struct RoomJoin {
    QString m_room;
    std::vector<QString> m_users;
    std::vector<UserStats> m_stats;
    std::vector<QString> m_countries;
    std::size_t m_next = 0;
    bool m_connecting = true;

    // One step; true once the whole join is applied.
    bool Step()
    {
        const Item room = Room(m_room);
        const std::size_t count = m_connecting ? m_users.size() : Paired();
        const std::size_t end = std::min(count, m_next + kJoinUsersPerStep);
        for (; m_next < end; ++m_next) {
            const Item user = User(m_users[m_next]);
            if (m_connecting) {
                room.Connect(user);
            } else {
                SetUserStatistics(user, m_stats[m_next]);
                SetAttribute(user, "country_code", Value(m_countries[m_next]));
            }
        }
        if (m_next < count)
            return false;
        if (!m_connecting)
            return true;
        m_connecting = false;
        m_next = 0;
        return Paired() == 0;
    }
    std::size_t Paired() const { return std::min({m_users.size(), m_stats.size(), m_countries.size()}); }
};

} // namespace

void Server::OnRoomChat(ServerMessageReader& io_reader)
{
    const QString room = io_reader.Str();
    const QString user = io_reader.Str();
    const QString text = io_reader.Str();
    if (!FindUser(user).IsConnected("is_ignored"))
        emit RoomChat(room, user, text);
}

// The room's own state changes at once; its users, as many as a large room
// holds, arrive in the next steps of the frame queue, before the next frame.
void Server::OnJoinRoom(ServerMessageReader& io_reader)
{
    auto join = std::make_shared<RoomJoin>();
    join->m_room = io_reader.Str();
    join->m_users = io_reader.StrList();
    io_reader.I32List();
    join->m_stats = io_reader.StatsList();
    io_reader.I32List();
    join->m_countries = io_reader.StrList();
    const Item room = Room(join->m_room);
    QString owner;
    if (io_reader.TryStr(owner)) {
        const std::set<QString> operators = io_reader.StrSet();
        room.NewItem("room_owner").Connect(User(owner));
        ReplaceRoomRecord(room, "room_operators", operators);
    }
    SetFlag(room, "in_room", true);
    room.Disconnect("user");
    if (!join->Step())
        FinishInSlices([join] { return join->Step(); });
}

void Server::OnLeaveRoom(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    if (!room.IsConnected("in_room"))
        return;
    SetFlag(room, "in_room", false);
    room.Disconnect("user");
}

void Server::OnUserJoinedRoom(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    const Item user = User(io_reader.Str());
    io_reader.I32();
    const UserStats stats = io_reader.Stats();
    io_reader.I32();
    const QString country = io_reader.Str();
    room.Connect(user);
    SetUserStatistics(user, stats);
    SetAttribute(user, "country_code", Value(country));
}

void Server::OnUserLeftRoom(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    const Item user = User(io_reader.Str());
    room.Disconnect(user);
}

void Server::OnCantJoinRoom(ServerMessageReader& io_reader)
{
    SetFlag(Room(io_reader.Str()), "room_autojoin", false);
}

void Server::OnRoomList(ServerMessageReader& io_reader)
{
    const bool accepted = Settings::Get("accept_room_list") == QLatin1String("yes");
    Settings::Set("accept_room_list", "no");
    const RoomCounts publicRooms = ReadRoomCounts(io_reader);
    const RoomCounts ownedRooms = ReadRoomCounts(io_reader);
    const RoomCounts memberRooms = ReadRoomCounts(io_reader);
    const std::set<QString> operated = io_reader.StrSet();

    for (std::size_t n = 0; n < publicRooms.Size(); ++n) {
        const QString& name = publicRooms.m_names[n];
        const Item room = accepted ? Room(name) : FindRoom(name);
        if (room.IsNotNull())
            SetAttribute(room, "user_count", Value(publicRooms.m_counts[n]));
    }
    for (std::size_t n = 0; n < ownedRooms.Size(); ++n) {
        const Item room = Room(ownedRooms.m_names[n]);
        SetAttribute(room, "user_count", Value(ownedRooms.m_counts[n]));
        for (const char* flag : {"is_owner", "is_private", "is_member"})
            SetFlag(room, flag, true);
    }
    KeepFlagOnly("is_owner", {&ownedRooms});
    for (std::size_t n = 0; n < memberRooms.Size(); ++n) {
        const Item room = Room(memberRooms.m_names[n]);
        SetAttribute(room, "user_count", Value(memberRooms.m_counts[n]));
        if (operated.count(memberRooms.m_names[n]) != 0)
            SetFlag(room, "is_operator", true);
        SetFlag(room, "is_private", true);
        SetFlag(room, "is_member", true);
    }
    KeepFlagOnly("is_member", {&ownedRooms, &memberRooms});
}

void Server::AddRoomTicker(const Item& i_room, const QString& i_user, const QString& i_text)
{
    const Item ticker = d.GetType("room_ticker")->NewItem();
    ticker.Connect(User(i_user));
    ticker.Connect(i_room);
    SetAttribute(ticker, "room_ticker_text", Value(i_text));
    SetAttribute(ticker, "room_ticker_order", Value(m_tickerOrder++));
}

void Server::OnRoomTickers(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    const auto tickers = io_reader.Pairs<QString>();
    // A new list replaces the old one whole; tickers it drops are removed.
    room.GetItems("room_ticker").Remove();
    for (const auto& ticker : tickers) {
        const Item item = d.GetType("room_ticker")->NewItem();
        item.Connect(User(ticker.first));
        SetAttribute(item, "room_ticker_text", Value(ticker.second));
        SetAttribute(item, "room_ticker_order", Value(m_tickerOrder++));
        item.Connect(room);
    }
}

void Server::OnRoomTickerAdded(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    const QString user = io_reader.Str();
    const QString text = io_reader.Str();
    d.GetItem(User(user), room, "room_ticker").Remove();
    AddRoomTicker(room, user, text);
}

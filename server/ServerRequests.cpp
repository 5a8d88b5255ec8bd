/*
 * Builds the messages the client sends to the server, most of them by passing the arguments
 * straight to Send. Tracking and address requests also keep a flag on the user item, which
 * suppresses repeats and lets OnConnectedToServer send them again. Searches take tokens from the
 * shared counter m_searchToken and are recorded in the store when the search types exist.
 * Connection requests draw random tokens instead, checked against those recently used.
 */
#include "Server.h"
#include "ServerCodes.h"
#include "ServerItems.h"
#include "store/RandomSource.h"
#include "store/Settings.h"

using namespace ServerCode;
using namespace ServerItems;

namespace {

// Indirect connection tokens remembered to keep new ones unique; far more
// than the connection attempts that can be pending at once.
constexpr std::size_t kRememberedConnectTokens = 4096;
// Draws before a token that repeats a remembered one is stepped past instead.
constexpr int kTokenDraws = 16;

} // namespace

void Server::SetWaitPort(int i_port, int i_obfuscatedPort)
{
    Send(SM_SET_WAIT_PORT, quint32(i_port), quint32(1), quint32(i_obfuscatedPort));
}

void Server::AddUser(const QString& i_user)
{
    Send(SM_ADD_USER, i_user);
}

void Server::TrackUser(const QString& i_user)
{
    const Item user = User(i_user);
    // The flag shows that the user is already tracked, so repeated calls send nothing.
    if (user.IsConnected("is_tracked"))
        return;
    SetFlag(user, "is_tracked", true);
    AddUser(i_user);
}

void Server::UntrackUser(const QString& i_user)
{
    const Item user = User(i_user);
    // Only a tracked user is removed, which keeps SM_REMOVE_USER paired with an earlier TrackUser.
    if (!user.IsConnected("is_tracked"))
        return;
    SetFlag(user, "is_tracked", false);
    Send(SM_REMOVE_USER, i_user);
}

void Server::GetUserStatus(const QString& i_user)
{
    Send(SM_GET_USER_STATUS, i_user);
}

void Server::GetUserAddress(const QString& i_user)
{
    const Item user = User(i_user);
    // A flagged user already has an address request out, so a second call sends nothing.
    if (user.IsConnected("user_address_request"))
        return;
    Send(SM_GET_PEER_ADDRESS, i_user);
    SetFlag(user, "user_address_request", true);
}

void Server::SendRoomChat(const QString& i_room, const QString& i_text)
{
    Send(SM_SAY_CHATROOM, i_room, i_text);
}

void Server::EnterRoom(const QString& i_room, bool i_private)
{
    Send(SM_JOIN_ROOM, i_room, quint32(i_private ? 1 : 0));
}

void Server::LeaveRoom(const QString& i_room)
{
    // Leaves the flag alone; OnLeaveRoom clears it, and the room's users, when the server answers.
    if (Room(i_room).IsConnected("in_room"))
        Send(SM_LEAVE_ROOM, i_room);
}

unsigned int Server::NextConnectToken()
{
    // 0 is never given out, so the starting value below always leads to at least one draw.
    const auto usable = [this](unsigned int i_token) {
        return i_token != 0 && m_recentConnectTokenSet.count(i_token) == 0;
    };
    unsigned int token = 0;
    // Stops at the first usable token or after 16 draws. If the last draw is 7 while 7 and 8 are
    // remembered, the stepping loop ends at 9; an overflow wraps to 0, which is stepped over as
    // well.
    for (int draw = 0; draw < kTokenDraws && !usable(token); ++draw)
        token = mp_tokenSource->Generate();
    // Only a broken source gets here; stepping on still ends unique.
    while (!usable(token))
        ++token;
    // The queue keeps the order of age and the set answers the lookups, so both must change
    // together.
    m_recentConnectTokens.push_back(token);
    m_recentConnectTokenSet.insert(token);
    // The 4097th entry pushes out the oldest, so a token can return only after 4096 others have
    // been used.
    if (m_recentConnectTokens.size() > kRememberedConnectTokens) {
        m_recentConnectTokenSet.erase(m_recentConnectTokens.front());
        m_recentConnectTokens.pop_front();
    }
    return token;
}

unsigned int Server::SendIndirectConnectionRequest(const QString& i_user, const QString& i_type)
{
    const unsigned int token = NextConnectToken();
    Send(SM_CONNECT_TO_PEER, quint32(token), i_user, i_type);
    return token;
}

void Server::SendPrivateChat(const QString& i_user, const QString& i_text)
{
    QString text = i_text;
    // Each line break character becomes one space, so "a\r\nb" is sent with two spaces between the
    // letters. The signal carries this changed text, not the caller's.
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    Send(SM_MESSAGE_USER, i_user, text);
    emit PrivateChatSent(i_user, text);
}

Item Server::RecordSearch(unsigned int i_token, const QString& i_search)
{
    Type* requests = OptionalType("search_request");
    Type* texts = OptionalType("search_request_text");
    // Without both types the search goes unrecorded and callers get a null item; the search
    // messages are sent all the same.
    if (!requests || !texts)
        return Item();
    const Item request = requests->NewItem(Value(i_token));
    request.Connect(texts->GetItem(Value(i_search)));
    return request;
}

unsigned int Server::FileSearch(const QString& i_search, const QString& i_wishListItem)
{
    // A wish list entry selects the low-priority code and is later linked to the recorded request.
    const bool wishList = !i_wishListItem.isEmpty();
    // The value before the increment is used: a counter at 41 sends 41 and leaves 42 for the next
    // search of whatever kind.
    const unsigned int token = m_searchToken++;
    Send(wishList ? SM_LOW_PRIORITY_FILE_SEARCH : SM_FILE_SEARCH, quint32(token), i_search);
    // Recorded before SearchRequested is emitted, so a slot can already find the request by its
    // token.
    const Item request = RecordSearch(token, i_search);
    Type* wishListItems = OptionalType("wish_list_item");
    if (wishList && request.IsNotNull() && wishListItems)
        request.Connect(wishListItems->GetItem(Value(i_wishListItem)));
    emit SearchRequested(token, i_search, wishList);
    return token;
}

unsigned int Server::SearchUserList(const QString& i_search)
{
    const unsigned int token = m_searchToken++;
    RecordSearch(token, i_search);
    // Goes from the items of "in_user_list" to the users connected to them.
    const ItemSet listed = d.GetType("in_user_list")->GetItems().GetItems("user");
    // Sends one message per listed user who is online, all under the same token, so they count as
    // one search. With nobody online nothing is sent, yet the search is recorded and its token
    // returned.
    for (const Item& user : listed.Connected("is_online"))
        Send(SM_SEARCH_USER_FILES, WireName(user), quint32(token), i_search);
    return token;
}

unsigned int Server::SearchRoom(const QString& i_room, const QString& i_search)
{
    const unsigned int token = m_searchToken++;
    RecordSearch(token, i_search);
    Send(SM_SEARCH_ROOM, i_room, quint32(token), i_search);
    return token;
}

void Server::SetAvailabilityStatus(bool i_available)
{
    Send(SM_SET_STATUS, quint32(i_available ? 2 : 1));
}

void Server::SendFilesFolders(int i_folders, int i_files)
{
    Send(SM_SHARED_FOLDERS_FILES, quint32(i_folders), quint32(i_files));
}

void Server::GetUserStats(const QString& i_user)
{
    Send(SM_GET_USER_STATS, i_user);
}

void Server::GetRoomList()
{
    Send(SM_ROOM_LIST);
    // OnRoomList creates items for unknown public rooms only while this is "yes", and sets it to
    // "no" as it reads a list. Each request therefore opens the way for one list.
    Settings::Set("accept_room_list", "yes");
}

void Server::SendDNetHasParent(bool i_hasParent)
{
    // The field is the reverse of the argument: 0 with a parent, 1 without one.
    Send(SM_SEND_DISTRIBUTIONS, quint8(i_hasParent ? 0 : 1));
}

void Server::GetOwnPrivilegesStatus()
{
    Send(SM_GET_OWN_PRIVILEGES_STATUS);
}

void Server::SendDNetCanParent(bool i_canParent)
{
    Send(SM_CAN_PARENT, quint8(i_canParent ? 1 : 0));
}

void Server::SetRoomTicker(const QString& i_room, const QString& i_text)
{
    Send(SM_SET_TICKER, i_room, i_text);
}

void Server::SendUploadSpeed(int i_bytesPerSecond)
{
    Send(SM_UPLOAD_SPEED, quint32(i_bytesPerSecond));
}

void Server::GiftPrivileges(const QString& i_user, int i_days)
{
    Send(SM_GIVE_PRIVILEGE, i_user, quint32(i_days));
}

void Server::SendDNetLevel(int i_level)
{
    // Sent as a signed number, unlike the counts and ports in this class.
    Send(SM_DNET_LEVEL, qint32(i_level));
}

void Server::SendDNetGroupLeader(const QString& i_user)
{
    Send(SM_DNET_GROUP_LEADER, i_user);
}

void Server::SendChildDepth(bool i_hasChildren)
{
    Send(SM_DNET_CHILD_DEPTH, quint8(i_hasChildren ? 1 : 0));
}

void Server::BannedUser(const QString& i_user)
{
    Send(SM_BAN_USER, i_user);
}

void Server::AddPrivateRoomMember(const QString& i_room, const QString& i_user)
{
    // Only asks the server; the "room_members" record changes when OnAddRoomMember handles a
    // message.
    Send(SM_ADD_ROOM_MEMBER, i_room, i_user);
}

void Server::RemovePrivateRoomMember(const QString& i_room, const QString& i_user)
{
    Send(SM_REMOVE_ROOM_MEMBER, i_room, i_user);
}

void Server::GiveUpPrivateRoomMembership(const QString& i_room)
{
    // The room's flags stay as they are until OnRemoveRoomMembership clears them.
    Send(SM_REMOVE_OWN_ROOM_MEMBERSHIP, i_room);
}

void Server::GiveUpPrivateRoom(const QString& i_room)
{
    Send(SM_GIVE_UP_ROOM, i_room);
}

void Server::EnablePrivateRoomAdd(bool i_enabled)
{
    // Does not store the choice: OnPrivateRoomAddEnabled writes the setting from the value the
    // server reports.
    Send(SM_ENABLE_PRIVATE_ROOM_ADD, quint8(i_enabled ? 1 : 0));
}

void Server::ChangePassword(const QString& i_password)
{
    Send(SM_CHANGE_PASSWORD, i_password);
}

void Server::AddPrivateRoomOperator(const QString& i_room, const QString& i_user)
{
    Send(SM_ADD_ROOM_OPERATOR, i_room, i_user);
}

void Server::RemovePrivateRoomOperator(const QString& i_room, const QString& i_user)
{
    Send(SM_REMOVE_ROOM_OPERATOR, i_room, i_user);
}

void Server::MessageUsers(const QStringList& i_users, const QString& i_text)
{
    // The text goes out as given and PrivateChatSent is not emitted, unlike in SendPrivateChat.
    Send(SM_MESSAGE_USERS, i_users, i_text);
}

void Server::GetSearchCorrelations(const QString& i_search)
{
    Send(SM_SEARCH_CORRELATIONS, i_search);
}

void Server::SendCantConnectToPeer(unsigned int i_token, const QString& i_user)
{
    Send(SE_CANT_CONNECT_TO_PEER, quint32(i_token), i_user);
}

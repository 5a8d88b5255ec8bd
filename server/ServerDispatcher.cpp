/*
 * Turns one received message into changes of the store and signals. HandleMessage looks the code
 * up in a sorted table and runs the handler found there on a reader over the message; a handler
 * may leave the rest of its work behind through m_messageRest, which goes back to the caller.
 * Handlers take the fields strictly in the order of the message, so even unwanted ones must be
 * read to reach those behind them. The login reply moves the connection state on, and with it
 * decides whether later messages are handled and requests are sent.
 */
#include "Server.h"
#include "ServerCodes.h"
#include "ServerItems.h"
#include "ServerMessageReader.h"
#include "store/Settings.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace ServerCode;
using namespace ServerItems;

// Every handled code, sorted by code; every other code is skipped unread.
const Server::HandlerEntry Server::kHandlers[] = {
    {SM_LOGIN, &Server::OnLoginReply},
    {SM_GET_PEER_ADDRESS, &Server::OnPeerAddress},
    {SM_ADD_USER, &Server::OnAddUser},
    {SM_GET_USER_STATUS, &Server::OnUserStatus},
    {SM_SAY_CHATROOM, &Server::OnRoomChat},
    {SM_JOIN_ROOM, &Server::OnJoinRoom},
    {SM_LEAVE_ROOM, &Server::OnLeaveRoom},
    {SM_USER_JOINED_ROOM, &Server::OnUserJoinedRoom},
    {SM_USER_LEFT_ROOM, &Server::OnUserLeftRoom},
    {SM_CONNECT_TO_PEER, &Server::OnConnectToPeer},
    {SM_MESSAGE_USER, &Server::OnPrivateMessage},
    {SM_FILE_SEARCH, &Server::OnFileSearch},
    {SM_GET_USER_STATS, &Server::OnUserStats},
    {SM_RELOGGED, &Server::OnRelogged},
    {SM_ROOM_LIST, &Server::OnRoomList},
    {SM_ADMIN_MESSAGE, &Server::OnAdminMessage},
    {SM_PRIVILEGED_LIST, &Server::OnPrivilegedList},
    {SM_SET_PARENT_MIN_SPEED, &Server::OnParentMinSpeed},
    {SM_SET_PARENT_SPEED_CONNECTION_RATIO, &Server::OnParentSpeedConnectionRatio},
    {SM_GET_OWN_PRIVILEGES_STATUS, &Server::OnOwnPrivilegesStatus},
    {SM_DNET_MESSAGE, &Server::OnDNetMessage},
    {SM_POSSIBLE_PARENTS, &Server::OnPossibleParents},
    {SM_WISHLIST_WAIT, &Server::OnWishListWait},
    {SM_GET_ROOM_TICKER, &Server::OnRoomTickers},
    {SM_ROOM_TICKER_USER_ADDED, &Server::OnRoomTickerAdded},
    {SM_DNET_DELIVERY_REPORT, &Server::OnDNetDeliveryReport},
    {SM_DNET_RESET, &Server::OnDNetReset},
    {SM_ROOM_MEMBERS, &Server::OnRoomMembers},
    {SM_ADD_ROOM_MEMBER, &Server::OnAddRoomMember},
    {SM_REMOVE_ROOM_MEMBER, &Server::OnRemoveRoomMember},
    {SM_ADD_ROOM_MEMBERSHIP, &Server::OnAddRoomMembership},
    {SM_REMOVE_ROOM_MEMBERSHIP, &Server::OnRemoveRoomMembership},
    {SM_ENABLE_PRIVATE_ROOM_ADD, &Server::OnPrivateRoomAddEnabled},
    {SM_CHANGE_PASSWORD, &Server::OnPasswordChanged},
    {SM_ADD_ROOM_OPERATOR, &Server::OnAddRoomOperator},
    {SM_REMOVE_ROOM_OPERATOR, &Server::OnRemoveRoomOperator},
    {SM_ADD_ROOM_OPERATORSHIP, &Server::OnAddRoomOperatorship},
    {SM_REMOVE_ROOM_OPERATORSHIP, &Server::OnRemoveRoomOperatorship},
    {SM_ROOM_OPERATORS, &Server::OnRoomOperators},
    {SM_SEARCH_CORRELATIONS, &Server::OnSearchCorrelations},
    {SE_CANT_CONNECT_TO_PEER, &Server::OnCantConnectToPeer},
    {SE_CANT_JOIN_ROOM, &Server::OnCantJoinRoom},
};

// Binary search, so an entry added out of order in kHandlers can make other codes unfindable too.
// Code 4 lands on the entry for 5, the first not below it, and the comparison of the codes turns
// that into null. A code above the last entry yields the end, which must be tested before it is
// dereferenced.
const Server::HandlerEntry* Server::FindHandler(unsigned int i_code)
{
    const auto found = std::lower_bound(std::begin(kHandlers), std::end(kHandlers), i_code,
                                        [](const HandlerEntry& i_entry, unsigned int i_wanted) {
                                            return i_entry.m_code < i_wanted;
                                        });
    return found != std::end(kHandlers) && found->m_code == i_code ? found : nullptr;
}

SlicedQueue::Step Server::HandleMessage(int i_code, MemStream& io_message)
{
    // The connection may have ended between the arrival of a frame and its turn; such a message
    // must not touch the store any more.
    if (m_state == StateDisconnected)
        return {};
    // A negative code becomes a huge unsigned one, -1 for instance 4294967295, and so matches no
    // entry.
    const HandlerEntry* entry = FindHandler(unsigned(i_code));
    if (!entry)
        return {};
    ServerMessageReader reader(io_message);
    // Cleared first, so that a step left from an earlier message can't be taken for the rest of
    // this one. The exchange below empties the member again while handing the step over.
    m_messageRest = nullptr;
    (this->*entry->m_handler)(reader);
    return std::exchange(m_messageRest, nullptr);
}

void Server::FinishInSlices(SlicedQueue::Step i_rest)
{
    // One slot only: a second call from the same handler replaces the first step instead of adding
    // to it.
    m_messageRest = std::move(i_rest);
}

void Server::OnLoginReply(ServerMessageReader& io_reader)
{
    // A reply counts only while a login is under way. A second one after the login would otherwise
    // run the work of OnConnectedToServer again.
    if (m_state != StateConnecting)
        return;
    if (!io_reader.Flag()) {
        const QString reason = io_reader.Str();
        // The attempt is over before anyone hears of it: whatever the
        // receivers do, even start a new attempt, nothing of this one is
        // left to act on it.
        m_state = StateDisconnected;
        // Wrong credentials stay wrong: the user has to change them first.
        if (reason == QLatin1String("INVALIDPASS") || reason == QLatin1String("INVALIDUSERNAME"))
            m_abruptlyDisconnected = false;
        m_socket.close();
        ClearFrames();
        emit ConnectionFailed(reason);
        return;
    }
    // Three fields nobody needs here, read only to get to the supporter flag behind them.
    io_reader.Str();
    io_reader.U32();
    io_reader.Str();
    if (io_reader.Flag())
        Settings::Set("is_supporter", "yes");
    else
        ClearSetting("is_supporter");
    // The state comes first because ordinary requests are sent only while logged in; those made by
    // OnConnectedToServer would be dropped otherwise.
    m_state = StateLoggedIn;
    OnConnectedToServer();
}

void Server::OnRelogged(ServerMessageReader&)
{
    m_abruptlyDisconnected = false;
    emit LoggedInElsewhere();
}

void Server::OnPasswordChanged(ServerMessageReader& io_reader)
{
    const QString password = io_reader.Str();
    Settings::Set("password", password);
    emit PasswordChanged(password);
}

void Server::OnAdminMessage(ServerMessageReader& io_reader)
{
    emit AdminMessage(io_reader.Str());
}

void Server::OnAddUser(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const bool exists = io_reader.Flag();
    emit AddUserResponse(name, exists);
    if (!exists)
        return;
    // The message ends after the flag for a user that doesn't exist, so nothing more is read in
    // that case.
    const qint32 status = io_reader.I32();
    io_reader.Stats();
    const Item user = User(name);
    if (status <= 0) {
        SetFlag(user, "is_online", false);
    } else {
        // The country is read only for a user who is online, with a status above 0.
        const QString country = io_reader.Str();
        SetFlag(user, "is_online", true);
        SetAttribute(user, "country_code", Value(country));
    }
    Stamp(user);
}

void Server::OnUserStatus(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const qint32 status = io_reader.I32();
    const bool privileged = io_reader.Flag();
    const Item user = User(name);
    const bool online = user.IsConnected("is_online");
    // True only when the online state changes. Status 0 for a user held as online gives true ==
    // true, and status 2 for one held as offline false == false; status 1 for one already online
    // differs, so the user isn't stamped again.
    if ((status <= 0) == online) {
        SetFlag(user, "is_online", status > 0);
        Stamp(user);
    }
    SetFlag(user, "is_away", status == 1);
    // Only ever sets the flag: a false here doesn't take the privilege away.
    if (privileged)
        SetFlag(user, "is_privileged", true);
}

void Server::OnUserStats(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const UserStats stats = io_reader.Stats();
    const Item user = User(name);
    SetAttribute(user, "average_download_speed", Value(stats.m_averageSpeed));
    SetAttribute(user, "shared_file_count", Value(stats.m_sharedFileCount));
    emit ReceivedUserStats(name, stats);
}

void Server::OnPrivilegedList(ServerMessageReader& io_reader)
{
    for (const QString& name : io_reader.StrSet())
        SetFlag(User(name), "is_privileged", true);
}

void Server::OnPeerAddress(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const TCPAddress address = io_reader.Address();
    const qint32 obfuscationType = io_reader.I32();
    const quint16 obfuscatedPort = io_reader.U16();
    if (name == Settings::Get("username"))
        return;
    emit UserAddressReceived(name, address.m_address, address.m_port, obfuscationType == 1 ? obfuscatedPort : 0);
    SetFlag(User(name), "user_address_request", false);
}

void Server::OnConnectToPeer(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const QString type = io_reader.Str();
    const TCPAddress address = io_reader.Address();
    const quint32 token = io_reader.U32();
    const bool privileged = io_reader.Flag();
    const qint32 obfuscationType = io_reader.I32();
    // Unlike in the address reply, the port is read as 32 bits here, and only when the type is 1.
    const qint32 obfuscatedPort = obfuscationType == 1 ? io_reader.I32() : 0;
    // The request's types belong to the peer network, which serves it.
    Type* requests = OptionalType("peer_connection_request");
    Type* ids = OptionalType("peer_connection_request_id");
    Type* types = OptionalType("peer_connection_type");
    // The request is recorded before the address is announced, and skipped if one of the types
    // isn't declared; the address goes out either way.
    if (requests && ids && types) {
        const Item request = requests->NewItem();
        request.Connect(ids->GetItem(Value(token)));
        request.Connect(types->GetItem(Value(type)));
        request.Connect(User(name));
    }
    emit UserAddressReceived(name, address.m_address, address.m_port, obfuscatedPort);
    if (privileged)
        SetFlag(User(name), "is_privileged", true);
}

void Server::OnCantConnectToPeer(ServerMessageReader& io_reader)
{
    emit IndirectPeerConnectionFailure(io_reader.U32());
}

void Server::OnPrivateMessage(ServerMessageReader& io_reader)
{
    const quint32 id = io_reader.U32();
    const quint32 time = io_reader.U32();
    const QString name = io_reader.Str();
    const QString text = io_reader.Str();
    const bool spontaneous = io_reader.Flag();
    MemStream ack;
    ack.Write(quint32(SM_MESSAGE_ACKED));
    ack.Write(id);
    if (!FindUser(name).IsConnected("is_ignored"))
        emit PrivateChat(name, text, time_t(time), spontaneous);
    // Acknowledged even when the sender is ignored and the chat was not shown.
    SendMessage(ack, false);
    // Such a message may announce a change of the user's own privileges, so the status is asked
    // for anew. The match is case-sensitive.
    if (text.contains(QLatin1String("privileges")))
        GetOwnPrivilegesStatus();
}

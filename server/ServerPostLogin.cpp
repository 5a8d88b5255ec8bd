/*
 * Restores the client's state on the server after a connection, using flags and settings kept in
 * the store, and then emits Connected.
 */
#include "Server.h"
#include "ServerCodes.h"
#include "ServerItems.h"
#include "store/Settings.h"

using namespace ServerItems;

void Server::OnConnectedToServer()
{
    // Auto-join rooms are entered on the first call only; later calls skip them.
    if (m_firstLogin) {
        m_firstLogin = false;
        EnterAutoJoinRooms();
    }
    RequestPortMappings();
    // These go straight to Send because TrackUser and GetUserAddress return early for users who
    // already carry the flag.
    SendForFlaggedUsers(ServerCode::SM_ADD_USER, "is_tracked");
    SendForFlaggedUsers(ServerCode::SM_GET_PEER_ADDRESS, "user_address_request");
    Settings::Set("accept_room_list", "yes");
    emit Connected();
}

void Server::EnterAutoJoinRooms()
{
    for (const Item& room : Flagged("room_autojoin", "room"))
        EnterRoom(room.AsString(), false);
}

void Server::RequestPortMappings()
{
    const int port = Settings::Get("listening_port").toInt();
    // A setting that is empty or not a number reads as 0, and then no second mapping is requested.
    const int obfuscatedPort = Settings::Get("obfuscated_listening_port").toInt();
    if (Settings::IsYes("use_upnp")) {
        emit UPnPPortMappingRequested(&m_socket, port);
        if (obfuscatedPort != 0)
            emit UPnPPortMappingRequested(&m_socket, obfuscatedPort);
    }
    if (Settings::IsYes("use_natpmp")) {
        emit NatPMPPortMappingRequested(port);
        if (obfuscatedPort != 0)
            emit NatPMPPortMappingRequested(obfuscatedPort);
    }
}

void Server::SendForFlaggedUsers(unsigned int i_code, const char* ip_flag)
{
    for (const Item& user : Flagged(ip_flag, "user"))
        Send(i_code, WireName(user));
}

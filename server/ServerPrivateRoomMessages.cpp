/*
 * Applies the server's private room messages to the store. Messages about other users change the
 * user lists in a room's records, while those about the client's own standing change flags on the
 * room item itself. The reader only moves forward, so each handler has to read the room name
 * before the users that follow it.
 */
#include "Server.h"
#include "ServerItems.h"
#include "ServerMessageReader.h"
#include "store/Settings.h"

using namespace ServerItems;

namespace {

// The user named next in the message, connected to or disconnected from one
// of the room's records.
void ChangeRecord(ServerMessageReader& io_reader, const Item& i_room, TypeName i_record, bool i_add)
{
    // Fetches the room's existing record, or makes it when the room has none yet.
    const Item record = i_room.NewItem(i_record);
    const Item user = User(io_reader.Str());
    if (i_add)
        record.Connect(user);
    else
        record.Disconnect(user);
}

void ReplaceRecord(ServerMessageReader& io_reader, const Item& i_room, TypeName i_record)
{
    // The message carries the full list, so users it does not name leave the record.
    ReplaceRoomRecord(i_room, i_record, io_reader.StrSet());
}

} // namespace

void Server::OnRoomMembers(ServerMessageReader& io_reader)
{
    // Read in its own statement: as arguments of one call, the two reads could run in either
    // order.
    const Item room = Room(io_reader.Str());
    ReplaceRecord(io_reader, room, "room_members");
}

void Server::OnRoomOperators(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    ReplaceRecord(io_reader, room, "room_operators");
}

void Server::OnAddRoomMember(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    ChangeRecord(io_reader, room, "room_members", true);
}

void Server::OnRemoveRoomMember(ServerMessageReader& io_reader)
{
    // A room or user not yet in the store is created here, even though the message only removes a
    // link.
    const Item room = Room(io_reader.Str());
    ChangeRecord(io_reader, room, "room_members", false);
}

void Server::OnAddRoomOperator(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    ChangeRecord(io_reader, room, "room_operators", true);
}

void Server::OnRemoveRoomOperator(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    ChangeRecord(io_reader, room, "room_operators", false);
}

void Server::OnAddRoomMembership(ServerMessageReader& io_reader)
{
    const QString name = io_reader.Str();
    const Item room = Room(name);
    SetFlag(room, "is_private", true);
    SetFlag(room, "is_member", true);
    // Only sends the join request; "in_room" is set once OnJoinRoom handles the answer.
    EnterRoom(name, false);
}

void Server::OnRemoveRoomMembership(ServerMessageReader& io_reader)
{
    const Item room = Room(io_reader.Str());
    // Losing membership also ends the operator and owner roles. "is_private" stays, as it
    // describes the room and not the client's place in it.
    for (const char* flag : {"is_member", "is_operator", "is_owner"})
        SetFlag(room, flag, false);
}

void Server::OnAddRoomOperatorship(ServerMessageReader& io_reader)
{
    // Changes the room's flag only; the "room_operators" record is left to OnRoomOperators and the
    // handlers for single operators.
    SetFlag(Room(io_reader.Str()), "is_operator", true);
}

void Server::OnRemoveRoomOperatorship(ServerMessageReader& io_reader)
{
    SetFlag(Room(io_reader.Str()), "is_operator", false);
}

void Server::OnPrivateRoomAddEnabled(ServerMessageReader& io_reader)
{
    const bool enabled = io_reader.Flag();
    // Stored before the signal, so a directly connected slot that reads the setting finds the new
    // value.
    Settings::Set("accept_private_room_add", enabled ? "yes" : "no");
    emit PrivateRoomAddEnabled(enabled);
}

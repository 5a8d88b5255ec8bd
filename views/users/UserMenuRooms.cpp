// The user menu's "Private Rooms" submenu: membership and operator status of
// the user in the rooms the own account owns or operates, and the requests
// its entries send to the server.
#include "UserMenuOptions.h"

#include "server/Server.h"
#include "store/Data.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QMenu>

namespace {

constexpr int kOwnedRoomWeight = 75;

// The rooms flagged so, by name as written.
ItemList FlaggedRooms(TypeName i_flag)
{
    return d.GetType("room")->GetItems().Connected(i_flag).SortAlphabetic(true, true);
}

// Members and operators are not connected to the room itself but to a record item belonging to it,
// so the test takes two steps. A room without that record counts as not containing the user.
bool InRecord(const Item& i_room, TypeName i_record, const Item& i_user)
{
    const Item record = i_room.HasItem(i_record);
    return record.IsNotNull() && i_user.IsConnected(record);
}

QAction* AddRoomAction(QMenu* ip_room, const Item& i_room, const QString& i_text, UserMenuOptions* ip_options,
                       void (UserMenuOptions::*i_slot)())
{
    QAction* action = ip_room->addAction(i_text, ip_options, i_slot);
    // The same slots serve the entries of every room, so the action has to carry the room's name;
    // SendRoomRequest reads it back from here.
    action->setData(i_room.AsString());
    return action;
}

} // namespace

void UserMenuOptions::AddPrivateRooms(QMenu* ip_menu, const Item& i_user)
{
    const ItemList owned = FlaggedRooms("is_owner");
    const ItemList operated = FlaggedRooms("is_operator");
    // Leaving before anything is added spares the menu a stray separator and an empty submenu.
    if (owned.empty() && operated.empty())
        return;
    ip_menu->addSeparator();
    QMenu* rooms = ip_menu->addMenu("Private Rooms");
    for (const Item& room : owned)
        AddOwnedRoom(rooms, room, i_user);
    // A room both owned and operated is listed once, as owned: with A and B owned and B and C
    // operated, the submenu shows A, B, C.
    for (const Item& room : operated)
        if (!room.IsConnected("is_owner"))
            AddOperatedRoom(rooms, room, i_user);
}

void UserMenuOptions::AddOwnedRoom(QMenu* ip_rooms, const Item& i_room, const Item& i_user)
{
    QMenu* room = ip_rooms->addMenu(QIcon(":/icons/chat_icon"), i_room.AsString());
    // The submenu's title is drawn from its menu action, so the font is copied from there, changed
    // and set back; the entries inside keep theirs.
    QFont font = room->menuAction()->font();
    font.setWeight(kOwnedRoomWeight);
    font.setUnderline(true);
    room->menuAction()->setFont(font);
    AddMembershipEntry(room, i_room, i_user);
    const bool member = InRecord(i_room, "room_members", i_user);
    // Operator status is tested first, so an operator is offered its removal whatever the member
    // record says. A plain member can be promoted, and a user who is neither gets only the
    // membership entry.
    if (InRecord(i_room, "room_operators", i_user)) {
        room->addSeparator();
        AddRoomAction(room, i_room, "Remove User's Operator Status", this, &UserMenuOptions::OnRemoveUserOperatorship);
    } else if (member) {
        room->addSeparator();
        AddRoomAction(room, i_room, "Make User Operator", this, &UserMenuOptions::OnAddUserOperatorship);
    }
}

void UserMenuOptions::AddOperatedRoom(QMenu* ip_rooms, const Item& i_room, const Item& i_user)
{
    // Operated rooms offer membership alone; the entries for operator status are built only for
    // owned rooms.
    AddMembershipEntry(ip_rooms->addMenu(i_room.AsString()), i_room, i_user);
}

void UserMenuOptions::AddMembershipEntry(QMenu* ip_room, const Item& i_room, const Item& i_user)
{
    if (InRecord(i_room, "room_members", i_user))
        AddRoomAction(ip_room, i_room, "Remove User's Membership", this, &UserMenuOptions::OnRemoveUserMembership);
    else
        AddRoomAction(ip_room, i_room, "Give User Membership", this, &UserMenuOptions::OnAddUserMembership);
}

// The room is the one named by the triggering entry, and only while the own
// account still owns or operates it.
void UserMenuOptions::SendRoomRequest(void (Server::*i_request)(const QString&, const QString&))
{
    // sender() is set only while a slot runs in answer to a signal. The slots below call this
    // directly, so it still names the triggered action; a slot called as a plain function sends
    // nothing.
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!action || !gp_server)
        return;
    const QString name = action->data().toString();
    const Item room = d.GetType("room")->HasItem(Value(name));
    // The store is not changed here, only the request goes out, with the room name first and the
    // user second.
    if (room.IsConnected("is_owner") || room.IsConnected("is_operator"))
        (gp_server->*i_request)(name, m_user);
}

void UserMenuOptions::OnAddUserMembership()
{
    SendRoomRequest(&Server::AddPrivateRoomMember);
}

void UserMenuOptions::OnRemoveUserMembership()
{
    SendRoomRequest(&Server::RemovePrivateRoomMember);
}

void UserMenuOptions::OnAddUserOperatorship()
{
    SendRoomRequest(&Server::AddPrivateRoomOperator);
}

void UserMenuOptions::OnRemoveUserOperatorship()
{
    SendRoomRequest(&Server::RemovePrivateRoomOperator);
}

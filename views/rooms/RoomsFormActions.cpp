// The Rooms tab's tool-bar commands: those of the room list and those of a
// room window, whose room is the tool bar's "room" key.
#include "ChatLog.h"
#include "ChatLogForm.h"
#include "CreateRoomDialog.h"
#include "RoomWallForm.h"
#include "RoomsForm.h"

#include "server/Server.h"
#include "store/Settings.h"
#include "store/ShownName.h"
#include "ui_RoomsForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/Prompts.h"
#include "ui_services/TabFocus.h"

namespace {

bool Confirmed(const QString& i_title, const QString& i_text)
{
    return Prompts::Obj().Question(nullptr, i_title, i_text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
}

// The flag types are value-less: every room shares their one item.
void ToggleFlag(const QString& i_room, TypeName i_flag)
{
    const Item room = d.GetType("room")->GetItem(Value(i_room));
    if (room.IsConnected(i_flag))
        room.Disconnect(i_flag);
    else
        room.Connect(d.GetType(i_flag)->GetGlobalNullItem());
}

} // namespace

void RoomsForm::OnToolBarActionTriggered(QWidget*, QString i_action)
{
    if (!gp_server || !actionBar)
        return;
    if (i_action == "refresh_room_list") {
        gp_server->GetRoomList();
    } else if (i_action == "create_room") {
        if (!createRoomDialog)
            new CreateRoomDialog(this);
        createRoomDialog->show();
    } else if (i_action == "enable_private_room_add") {
        gp_server->EnablePrivateRoomAdd(Settings::Get("enable_private_room_add") != "yes");
    } else if (i_action == "toggle_room_autojoin") {
        ToggleFlag(actionBar->GetKey("room"), "room_autojoin");
    } else if (i_action == "toggle_room_activity_alert") {
        ToggleFlag(actionBar->GetKey("room"), "room_activity_alert");
    } else if (i_action == "room_chat_log") {
        const QString room = actionBar->GetKey("room");
        ShowRoomView(room, "chat_log_form", ":/icons/note_icon",
                     [&] { return new ChatLogForm(ChatLog::FilePath(ChatLog::Kind::Room, room), this); });
    } else if (i_action == "room_wall") {
        const QString room = actionBar->GetKey("room");
        ShowRoomView(room, "room_wall_form", ":/icons/wall_icon", [&] { return new RoomWallForm(room, this); });
    } else if (i_action == "give_up_membership") {
        GiveUpMembership(actionBar->GetKey("room"));
    } else if (i_action == "give_up_ownership") {
        GiveUpOwnership(actionBar->GetKey("room"));
    }
}

// A view of the room in a tab of its own named after the room (the chat log
// viewer or the wall): made on the first request and found through its
// binding to the room afterwards, which the view removes when it goes; then
// brought to the front.
void RoomsForm::ShowRoomView(const QString& i_room, TypeName i_binding, const char* i_icon,
                             const std::function<QWidget*()>& i_make)
{
    const Item room = d.GetType("room")->GetItem(Value(i_room));
    QWidget* view = room[i_binding].AsPtr<QWidget>();
    if (!view) {
        view = i_make();
        mp_ui->roomsTabControl->addTab(view, QIcon(i_icon), ShownName(i_room));
        room.Connect(d.GetType(i_binding)->GetItem(Value(view)));
    }
    FocusWidgetAndParents(view);
}

void RoomsForm::GiveUpMembership(const QString& i_room)
{
    const Item room = d.GetType("room")->GetItem(Value(i_room));
    if (!room.IsConnected("is_member") || room.IsConnected("is_owner"))
        return;
    if (Confirmed("Give up membership?",
                  QString("Are you sure you want to give up your membership to the %1 private room?").arg(i_room)))
        gp_server->GiveUpPrivateRoomMembership(i_room);
}

void RoomsForm::GiveUpOwnership(const QString& i_room)
{
    const Item room = d.GetType("room")->GetItem(Value(i_room));
    if (!room.IsConnected("is_owner"))
        return;
    if (!Confirmed("Give up membership?",
                   QString("Are you SURE you want to give up your ownership of the %1 private room?").arg(i_room)))
        return;
    if (!Confirmed("REALLY?", "REALLY?"))
        return;
    gp_server->GiveUpPrivateRoom(i_room);
    gp_server->LeaveRoom(i_room);
}

// Every login starts with invitations refused until the server says otherwise.
void RoomsForm::OnConnected()
{
    Settings::Set("enable_private_room_add", "no");
}

void RoomsForm::OnPrivateRoomAddEnabled(bool i_enabled)
{
    Settings::Set("enable_private_room_add", i_enabled ? "yes" : "no");
    if (actionBar)
        actionBar->SetWidgetActionText(mp_ui->roomList, "enable_private_room_add",
                                       i_enabled ? "Reject Private Room Invitations"
                                                 : "Accept Private Room Invitations");
}

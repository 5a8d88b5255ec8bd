// The user menu: its entries as the store stands when the menu is built, and
// the slots behind them, which look the user up again when they run.
#include "UserMenuOptions.h"

#include "GiftPrivilegesDialog.h"
#include "UserGroupsDialog.h"
#include "UserInfoForm.h"
#include "UserListForm.h"
#include "UserNoteDialog.h"
#include "server/Server.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/ItemLogDialog.h"
#include "ui_services/TabFocus.h"
#include "views/browse/SharesForm.h"
#include "views/rooms/ChatsForm.h"

#include <QIcon>
#include <QMenu>

namespace {

constexpr const char* kChatIcon = ":/icons/chat_icon";
constexpr const char* kBrowseIcon = ":/icons/browse_icon";

// The options object is the receiver of the entry's signal, so Qt drops the connection when that
// object is destroyed, and an entry that outlives it does nothing.
void Add(QMenu* ip_menu, const char* i_icon, const QString& i_text, UserMenuOptions* ip_options,
         void (UserMenuOptions::*i_slot)())
{
    ip_menu->addAction(QIcon(i_icon), i_text, ip_options, i_slot);
}

// Own privileges left, in seconds; an absent or unreadable value counts as none.
bool HasPrivilegesToGive()
{
    return Settings::Get("privileges_time_left").toLongLong() > 0;
}

// A flag carries no value of its own: adding this item to a user with += makes the connection, and
// IsConnected with the same type name then tells whether the flag is set.
Item Flag(TypeName i_flag)
{
    return d.GetType(i_flag)->GetGlobalNullItem();
}

// Disconnects the user from every item of the type; nothing when the user
// item has gone since the menu was built.
void DisconnectUser(const Item& i_user, TypeName i_type)
{
    if (i_user.IsNotNull())
        i_user.Disconnect(i_type);
}

} // namespace

UserMenuOptions::UserMenuOptions(QMenu* ip_menu, const QString& i_user, QObject* ip_parent)
    : QObject(ip_parent), m_user(i_user)
{
    // Looked up once and handed to the groups below, so their entries describe the same user. It
    // is null for a name the store does not know, and building the menu does not create it.
    const Item user = User();
    // The menu may already hold the caller's entries; the separator is left out of an empty menu
    // so that it does not begin with one.
    if (!ip_menu->isEmpty())
        ip_menu->addSeparator();
    AddUserEntries(ip_menu, user);
    ip_menu->addSeparator();
    AddSharingEntries(ip_menu, user);
    AddPrivateRooms(ip_menu, user);
    if (Settings::IsYes("user_level_logging")) {
        ip_menu->addSeparator();
        ip_menu->addAction("See User Log", this, &UserMenuOptions::OnUserLog);
    }
}

Item UserMenuOptions::User() const
{
    return d.GetType("user")->HasItem(Value(m_user));
}

// List membership picks between entries with different slots, because adding and removing are
// separate operations. The note and the alert change only their text and keep one slot each, which
// finds out the current state itself.
void UserMenuOptions::AddUserEntries(QMenu* ip_menu, const Item& i_user)
{
    Add(ip_menu, kChatIcon, "Message user", this, &UserMenuOptions::OnMessageUser);
    if (i_user.IsConnected("in_user_list")) {
        Add(ip_menu, ":/icons/users_icon", "Set user's groups", this, &UserMenuOptions::OnSetUserGroups);
        Add(ip_menu, ":/icons/remove_user_icon", "Remove user from list", this, &UserMenuOptions::OnRemoveUser);
    } else {
        Add(ip_menu, ":/icons/add_user_icon", "Add user to list", this, &UserMenuOptions::OnAddUser);
    }
    Add(ip_menu, kBrowseIcon, "Browse user's files", this, &UserMenuOptions::OnBrowseUser);
    Add(ip_menu, kBrowseIcon, "Upload to user", this, &UserMenuOptions::OnUploadToUser);
    Add(ip_menu, ":/icons/info_icon", "Get User Info", this, &UserMenuOptions::OnGetUserInfo);
    Add(ip_menu, ":/icons/note_icon", i_user.IsConnected("user_note") ? "Edit user note" : "Add user note", this,
        &UserMenuOptions::OnUserNote);
    Add(ip_menu, ":/icons/alert_icon",
        i_user.IsConnected("user_online_alert") ? "Remove online status alert" : "Alert when user goes online", this,
        &UserMenuOptions::OnAddRemoveOnlineAlert);
    // The balance is read when the menu is built: "3600" brings the entry, while "0", an empty
    // value or a negative one leaves it out.
    if (HasPrivilegesToGive())
        Add(ip_menu, ":/icons/gift_icon", "Gift Privileges", this, &UserMenuOptions::OnGiftPrivileges);
}

// Each pair shows exactly one of its two entries, chosen by the user's present state, and each
// entry has its own slot, so a slot never has to work out the direction.
void UserMenuOptions::AddSharingEntries(QMenu* ip_menu, const Item& i_user)
{
    if (i_user.IsConnected("unshared"))
        Add(ip_menu, kBrowseIcon, "Re-share files with user", this, &UserMenuOptions::OnReshareFilesWithUser);
    else
        Add(ip_menu, kBrowseIcon, "Unshare files from user", this, &UserMenuOptions::OnUnshareFilesFromUser);
    if (i_user.IsConnected("is_ignored"))
        Add(ip_menu, kChatIcon, "Unignore user", this, &UserMenuOptions::OnUnignoreUser);
    else
        Add(ip_menu, kChatIcon, "Ignore user", this, &UserMenuOptions::OnIgnoreUser);
}

void UserMenuOptions::OnMessageUser()
{
    // The form is reached through a global pointer that may be null; the entry is offered
    // regardless and then has no effect. The browse, upload and user info slots follow the same
    // rule.
    if (chatsForm)
        chatsForm->OpenChatForm(m_user);
}

// The groups belong to the user's list entry: nothing to show once the user
// has left the list.
void UserMenuOptions::OnSetUserGroups()
{
    // The dialog gets no parent, so its life is not tied to this object, which may go once the
    // menu has closed.
    if (User().IsConnected("in_user_list"))
        (new UserGroupsDialog(m_user, nullptr))->show();
}

// Listed at once, without asking the server whether the user exists.
void UserMenuOptions::OnAddUser()
{
    // GetItem creates the user when the store has none, unlike User(), so a name met only in a
    // chat can be listed too. The list entry must exist before the groups dialog opens, since the
    // groups belong to it.
    const Item user = d.GetType("user")->GetItem(Value(m_user));
    user.NewItem("in_user_list");
    if (Settings::IsYes("open_groups_on_user_add"))
        (new UserGroupsDialog(m_user, nullptr))->show();
}

void UserMenuOptions::OnRemoveUser()
{
    // Only the connection to the list entry is cut here; the note, the alert and the ignore flag
    // are not touched.
    DisconnectUser(User(), "in_user_list");
}

void UserMenuOptions::OnBrowseUser()
{
    if (sharesForm)
        sharesForm->OpenShareBrowse(m_user);
}

void UserMenuOptions::OnUploadToUser()
{
    if (sharesForm)
        sharesForm->OpenUploadBrowse(m_user);
}

void UserMenuOptions::OnUserLog()
{
    const Item user = User();
    if (user.IsNotNull())
        (new ItemLogDialog(user, nullptr))->show();
}

void UserMenuOptions::OnUnshareFilesFromUser()
{
    // No flag is written here, unlike for ignoring: the whole change is left to the transfer queue
    // manager, and without one nothing happens.
    if (transferQueueManager)
        transferQueueManager->UnshareUser(m_user);
}

void UserMenuOptions::OnReshareFilesWithUser()
{
    if (transferQueueManager)
        transferQueueManager->ReshareUser(m_user);
}

void UserMenuOptions::OnIgnoreUser()
{
    // The user is created if needed, so that someone not yet in the store can be ignored. Undoing
    // it needs no such step, as a missing user has no flag to remove.
    d.GetType("user")->GetItem(Value(m_user)) += Flag("is_ignored");
}

void UserMenuOptions::OnUnignoreUser()
{
    DisconnectUser(User(), "is_ignored");
}

void UserMenuOptions::OnUserNote()
{
    // GetDialog may return a dialog that is already open, for which show() changes nothing; a new
    // one stays hidden without this call.
    UserNoteDialog::GetDialog(m_user)->show();
}

void UserMenuOptions::OnGetUserInfo()
{
    if (userListForm)
        FocusWidgetAndParents(userListForm->GetUserInfoForm(m_user));
}

void UserMenuOptions::OnGiftPrivileges()
{
    (new GiftPrivilegesDialog(m_user, nullptr))->show();
}

// Removing the alert leaves the status watching that adding it started.
void UserMenuOptions::OnAddRemoveOnlineAlert()
{
    const Item user = d.GetType("user")->GetItem(Value(m_user));
    // The direction comes from the store at this moment, not from the text of the entry. Returning
    // here keeps the removal from running on into the code that sets the flag again.
    if (user.IsConnected("user_online_alert")) {
        user.Disconnect("user_online_alert");
        return;
    }
    user += Flag("user_online_alert");
    // The flag is stored first, so the alert is kept even when there is no server object to start
    // watching the user.
    if (gp_server)
        gp_server->TrackUser(m_user);
}

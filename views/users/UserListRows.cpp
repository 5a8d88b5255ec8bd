// The rows of the user list view: made, filled and removed by the path
// handlers as the user items change.
#include "UserListForm.h"

#include "UserListItemWidget.h"
#include "UserListText.h"
#include "server/Server.h"
#include "store/GeneralFunctions.h"
#include "ui_UserListForm.h"
#include "ui_services/EventToolBar.h"

#include <QMetaObject>

namespace {

const int kFilesColumn = 1;
const int kSpeedColumn = 2;
const int kGroupsColumn = 3;
const int kNoteColumn = 4;
const int kSideNoteColumn = 1;

} // namespace

// The way from a user to the row in one list. It is null when the user has no row there, which the
// handlers take as nothing to update or, when adding, as leave to make one.
QTreeWidgetItem* UserListForm::RowOf(const char* i_nodeType, const Item& i_user)
{
    const Item node = i_user.HasItem(i_nodeType);
    return node.IsNull() ? nullptr : node.AsPtr<QTreeWidgetItem>();
}

void UserListForm::AddUserListRow(const Item& i_user)
{
    auto* row = new UserListItemWidget(mp_ui->userList, i_user.AsString(), i_user.IsConnected("is_online"));
    row->setIcon(0, m_offlineIcon);
    // The address is stored as a base class pointer because RowOf and RemoveRow read it back as
    // one, whichever list the row is in.
    i_user += d.GetType("user_list_node")->GetItem(Value(static_cast<QTreeWidgetItem*>(row)));
}

void UserListForm::AddSideRow(QTreeWidget* ip_list, const char* i_nodeType, const Item& i_user)
{
    auto* row = new QTreeWidgetItem(QStringList(i_user.AsString()));
    const Item note = i_user["user_note"];
    if (note.IsNotNull()) {
        row->setIcon(kSideNoteColumn, m_noteIcon);
        row->setText(kSideNoteColumn, note.AsString());
    }
    // The row goes in with its texts already set, so a list that sorts itself can place it at
    // once.
    ip_list->addTopLevelItem(row);
    i_user += d.GetType(i_nodeType)->GetItem(Value(row));
}

void UserListForm::AddOnlineAlertRow(const Item& i_user)
{
    auto* row = new QTreeWidgetItem(mp_ui->onlineAlertList, QStringList(i_user.AsString()));
    row->setIcon(0, m_offlineIcon);
    i_user += d.GetType("online_alert_list_node")->GetItem(Value(row));
}

// The row goes first, then its binding.
void UserListForm::RemoveRow(const char* i_nodeType, const Item& i_user)
{
    const Item node = i_user.HasItem(i_nodeType);
    // A user without a row in this list is passed over, so the handlers for removal need no check
    // of their own.
    if (node.IsNull())
        return;
    delete node.AsPtr<QTreeWidgetItem>();
    node.Remove();
}

void UserListForm::ShowNote(const Item& i_user)
{
    const Item note = i_user["user_note"];
    const QString text = note.AsString();
    // An empty icon takes away one that an earlier note left.
    const QIcon icon = note.IsNull() ? QIcon() : m_noteIcon;
    if (QTreeWidgetItem* row = RowOf("user_list_node", i_user)) {
        // The User List shows just the first line of the note, while the side lists below get the
        // full text.
        row->setText(kNoteColumn, UserListText::FirstLineOf(text));
        row->setIcon(kNoteColumn, icon);
    }
    for (const char* type : {"unshared_list_node", "ignored_list_node"}) {
        if (QTreeWidgetItem* row = RowOf(type, i_user)) {
            row->setText(kSideNoteColumn, text);
            row->setIcon(kSideNoteColumn, icon);
        }
    }
}

void UserListForm::UpdateUserGroupsDisplay(const Item& i_user)
{
    // The cell is built anew from the list entry's groups on each change, so adding and removing a
    // group share this one path.
    if (QTreeWidgetItem* row = RowOf("user_list_node", i_user))
        row->setText(kGroupsColumn, UserListText::GroupsOf(i_user["in_user_list"]));
}

void UserListForm::SetAlertRowIcon(const Item& i_user, const QIcon& i_icon)
{
    if (QTreeWidgetItem* row = RowOf("online_alert_list_node", i_user))
        row->setIcon(0, i_icon);
}

void UserListForm::SortUserListSoon()
{
    if (m_sortPending)
        return;
    m_sortPending = true;
    // The queued call runs from the event loop, after the current handler is done. Qt drops it if
    // the form is destroyed first.
    QMetaObject::invokeMethod(this, &UserListForm::SortUserList, Qt::QueuedConnection);
}

void UserListForm::SortUserList()
{
    // Cleared before sorting, so that a change from here on can queue the next sort.
    m_sortPending = false;
    mp_ui->userList->sortByColumn(0, Qt::AscendingOrder);
}

// Any user: the list row, the alert event (each time the user comes
// online) and the alert row.
void UserListForm::OnUserOnline(Item i_user)
{
    if (QTreeWidgetItem* row = RowOf("user_list_node", i_user)) {
        // The cast holds because "user_list_node" items are made only in AddUserListRow, for rows
        // of this class. The flag has to be set before the sort, which compares it and not the
        // icon.
        static_cast<UserListItemWidget*>(row)->SetOnline(true);
        row->setIcon(0, m_onlineIcon);
        SortUserListSoon();
    }
    if (i_user.IsConnected("user_online_alert") && eventToolBar) {
        const QString name = i_user.AsString();
        eventToolBar->AddEvent(name + " online", ":/icons/online_icon", mp_ui->onlineAlertList, name + " is online",
                               "user_online", true);
    }
    SetAlertRowIcon(i_user, m_onlineIcon);
}

void UserListForm::OnUserOffline(Item i_user)
{
    if (QTreeWidgetItem* row = RowOf("user_list_node", i_user)) {
        static_cast<UserListItemWidget*>(row)->SetOnline(false);
        row->setIcon(0, m_offlineIcon);
        SortUserListSoon();
    }
    SetAlertRowIcon(i_user, m_offlineIcon);
}

void UserListForm::OnUserAddedToList(Item i_user)
{
    // A second row would put a second node on the user, and RowOf expects one at most.
    if (RowOf("user_list_node", i_user))
        return;
    AddUserListRow(i_user);
    // A new row starts with the offline icon; for a user who is already online this call puts that
    // right.
    if (i_user.IsConnected("is_online"))
        OnUserOnline(i_user);
    if (gp_server)
        gp_server->TrackUser(i_user.AsString());
    UpdateUserGroupsDisplay(i_user);
    ShowNote(i_user);
    SortUserListSoon();
    // Figures already in the store are shown at once. Fresh ones are then requested below, and
    // those that reach the store later come in through the statistics paths.
    OnUserSharedFileCount(i_user);
    OnUserAverageSpeed(i_user);
    if (gp_server)
        gp_server->GetUserStats(i_user.AsString());
}

void UserListForm::OnUserRemovedFromList(Item i_user)
{
    RemoveRow("user_list_node", i_user);
}

void UserListForm::OnUserUnshared(Item i_user)
{
    if (!RowOf("unshared_list_node", i_user))
        AddSideRow(mp_ui->unsharedList, "unshared_list_node", i_user);
}

void UserListForm::OnUserReshared(Item i_user)
{
    RemoveRow("unshared_list_node", i_user);
}

void UserListForm::OnUserIgnored(Item i_user)
{
    if (!RowOf("ignored_list_node", i_user))
        AddSideRow(mp_ui->ignoredList, "ignored_list_node", i_user);
}

void UserListForm::OnUserUnignored(Item i_user)
{
    RemoveRow("ignored_list_node", i_user);
}

void UserListForm::OnUserNoteChanged(Item i_user)
{
    ShowNote(i_user);
}

void UserListForm::OnUserNoteRemoved(Item i_user)
{
    // The cells are emptied without asking the store for the note, so the result does not depend
    // on whether the note can still be reached while its removal is reported.
    for (const char* type : {"user_list_node", "unshared_list_node", "ignored_list_node"}) {
        if (QTreeWidgetItem* row = RowOf(type, i_user)) {
            // Comparing with a string_view compares the characters; two plain pointers would
            // compare addresses, which equal literals need not share.
            const int column = type == std::string_view("user_list_node") ? kNoteColumn : kSideNoteColumn;
            row->setText(column, QString());
            row->setIcon(column, QIcon());
        }
    }
}

void UserListForm::OnUserOnlineAlertAdded(Item i_user)
{
    if (RowOf("online_alert_list_node", i_user))
        return;
    AddOnlineAlertRow(i_user);
    // This list is sorted again by hand after each addition, by name alone, so presence changes
    // need no sort here.
    mp_ui->onlineAlertList->sortByColumn(0, Qt::AscendingOrder);
    // The row was made with the offline icon, so the user's present state is read from the store.
    SetAlertRowIcon(i_user, i_user.IsConnected("is_online") ? m_onlineIcon : m_offlineIcon);
}

void UserListForm::OnUserOnlineAlertRemoved(Item i_user)
{
    RemoveRow("online_alert_list_node", i_user);
}

void UserListForm::OnUserGroupAdded(Item i_user)
{
    UpdateUserGroupsDisplay(i_user);
}

void UserListForm::OnUserGroupRemoved(Item i_user)
{
    UpdateUserGroupsDisplay(i_user);
}

void UserListForm::OnUserSharedFileCount(Item i_user)
{
    // The path may fire before OnUserAddedToList has made the row. Nothing is lost then, as that
    // handler calls this method itself once the row exists.
    QTreeWidgetItem* row = RowOf("user_list_node", i_user);
    const Item count = i_user["shared_file_count"];
    if (row && count.IsNotNull())
        row->setText(kFilesColumn, CommafyNumber(count.AsInt64()));
}

// A speed of 0 leaves the cell as it was.
void UserListForm::OnUserAverageSpeed(Item i_user)
{
    QTreeWidgetItem* row = RowOf("user_list_node", i_user);
    const qint64 speed = i_user["average_download_speed"].AsInt64();
    // Zero is not written, so a speed shown earlier stays until a figure other than 0 arrives.
    if (row && speed != 0)
        row->setText(kSpeedColumn, UserListText::KilobytesPerSecond(speed));
}

/*
 * Builds the Users tab and wires it to the store, the server and the peers. Control runs in three
 * steps: the constructor makes the widgets, Init declares what must exist before the saved data is
 * read, and DataLoaded builds the lists and then registers the handlers. From then on a change to
 * a user item reaches its row through a path handler, which finds the row by the user's node item.
 * Node items hold plain row addresses, so a row and its node have to go together.
 */
#include "UserListForm.h"

#include "AddUserDialog.h"
#include "MessageUsersDialog.h"
#include "UserGroupConfigDialog.h"
#include "UserInfoForm.h"
#include "UserInfoReply.h"
#include "UserMenuOptions.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/ItemSet.h"
#include "ui_UserListForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/ShownNameDelegate.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"
#include "views/rooms/ChatsForm.h"

#include <QHeaderView>
#include <QMenu>

UserListForm* userListForm = nullptr;

namespace {

// The types whose items are valued by the address of a row or view of this form. A further list
// with bound rows needs its type here too, or the destructor would leave items that name deleted
// rows.
const char* const kNodeTypes[] = {"user_list_node", "unshared_list_node", "ignored_list_node",
                                  "online_alert_list_node", "user_info_form"};

// The users connected to an item of the type; none when it is not declared.
ItemSet UsersWith(const char* i_type)
{
    Type* type = d.HasType(i_type);
    // Two hops: from the items of the type to the users connected to them.
    return type ? type->GetItems().GetItems("user") : ItemSet();
}

} // namespace

UserListForm::UserListForm(QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(new Ui_UserListForm), m_onlineIcon(":/icons/online_icon"),
      m_offlineIcon(":/icons/offline_icon"), m_noteIcon(":/icons/note_icon")
{
    mp_ui->setupUi(this);
    userListForm = this;
    // In column order: name, shared files, speed, groups, note. The column constants in
    // UserListRows.cpp count the same way, with the name as column 0.
    const int widths[] = {200, 80, 60, 300, 300};
    for (int column = 0; column < 5; ++column)
        mp_ui->userList->setColumnWidth(column, widths[column]);
    mp_ui->unsharedList->setColumnWidth(0, 200);
    mp_ui->ignoredList->setColumnWidth(0, 200);
    mp_ui->onlineAlertList->setColumnWidth(0, 200);
    for (QTreeWidget* list : {mp_ui->userList, mp_ui->unsharedList, mp_ui->ignoredList, mp_ui->onlineAlertList})
        ShownNameDelegate::Install(list);
    ConnectLists();
}

// The rows go with the lists; their bindings go first, so that no item
// names a deleted row or view.
UserListForm::~UserListForm()
{
    // The handlers go first, so that no store change calls into a form that is being taken down.
    RemoveDataHandlers();
    RemoveRowBindings();
    // This frees only the struct of pointers; the widgets themselves are children of the form and
    // go with the QWidget base, after the bindings.
    delete mp_ui;
    // A form made later has taken the pointer over and keeps it.
    if (userListForm == this)
        userListForm = nullptr;
}

void UserListForm::RemoveRowBindings()
{
    for (const char* type : kNodeTypes)
        if (Type* nodes = d.HasType(type))
            nodes->GetItems().Remove();
}

void UserListForm::ConnectLists()
{
    connect(mp_ui->userList, &QWidget::customContextMenuRequested, this,
            &UserListForm::OnUserListContextMenuRequested);
    connect(mp_ui->unsharedList, &QWidget::customContextMenuRequested, this,
            &UserListForm::OnUnsharedListContextMenuRequested);
    connect(mp_ui->ignoredList, &QWidget::customContextMenuRequested, this,
            &UserListForm::OnIgnoredListContextMenuRequested);
    connect(mp_ui->onlineAlertList, &QWidget::customContextMenuRequested, this,
            &UserListForm::OnOnlineAlertListContextMenuRequested);
    // The Online Alerts list is left out: a double click there opens no chat.
    for (QTreeWidget* list : {mp_ui->userList, mp_ui->unsharedList, mp_ui->ignoredList})
        connect(list, &QTreeWidget::itemDoubleClicked, this, &UserListForm::OnUserItemDoubleClicked);
}

void UserListForm::Init()
{
    // Alerts are saved, so their type has to exist before the load. The node types hold addresses,
    // which mean nothing in another run; they are declared only in DataLoaded and never named to
    // dataSaver.
    Type* alert = d.NewType("user_online_alert", Tertiary, true, true);
    alert->RelateToType(d.GetType("user"), One, Many, false);
    if (dataSaver) {
        dataSaver->AddSavedType("user_online_alert");
        dataSaver->AddSavedByConnectionType("user", "user_online_alert");
        dataSaver->AddDataLoadedEventHandler(this);
    }
    if (gp_server)
        connect(gp_server, &Server::Connected, this, &UserListForm::OnConnected);
    for (QTreeWidget* list : {mp_ui->userList, mp_ui->unsharedList, mp_ui->ignoredList, mp_ui->onlineAlertList})
        RegisterWidgetForTabFocus(list, 1);
}

// The lists come before the handlers, so that the connections that the load
// replays add no second row.
void UserListForm::DataLoaded()
{
    // The node types come first, since every row is bound through one of them as soon as it is
    // made.
    DeclareNodeTypes();
    BuildLists();
    RegisterRowHandlers();
    DeclareActionSet();
    // Groups are connected to the user's list entry and not to the user, so the path takes two
    // steps. The handler still gets the user, the root of the path.
    RegisterUserPath({{"in_user_list", PathConnectedSilent}, {"user_list_group", PathOnConnect}},
                     &UserListForm::OnUserGroupAdded);
    RegisterUserPath({{"in_user_list", PathConnectedSilent}, {"user_list_group", PathOnDisconnect}},
                     &UserListForm::OnUserGroupRemoved);
    if (sizeManager)
        sizeManager->RegisterTreeWidget("user_list", mp_ui->userList);
    connect(mp_ui->userInfoTabs, &QTabWidget::tabCloseRequested, this, &UserListForm::OnUserInfoTabCloseRequested);
    d.NewType("user_info_form", Primary, false, true)->RelateToType(d.GetType("user"), One, One, false);
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::UserInfoRequested, this, &UserListForm::OnUserInfoRequested);
    if (gp_server) {
        // Listed users were handed to TrackUser while their rows were built. An alerted user need
        // not be on the list, so the alerts get a pass of their own.
        for (const Item& user : UsersWith("user_online_alert"))
            gp_server->TrackUser(user.AsString());
    }
    RegisterStatisticsHandlers();
    // Set last: until then OnConnected asks for no statistics.
    m_loaded = true;
}

void UserListForm::DeclareNodeTypes()
{
    for (const char* type : {"user_list_node", "unshared_list_node", "ignored_list_node", "online_alert_list_node"})
        d.NewType(type, Primary, false, true)->RelateToType(d.GetType("user"), One, One, false);
}

// No row shows a user online yet: presence comes from the server later.
void UserListForm::BuildLists()
{
    for (const Item& user : UsersWith("in_user_list")) {
        AddUserListRow(user);
        if (gp_server)
            gp_server->TrackUser(user.AsString());
        // Groups and note are filled in only after AddUserListRow, because both find the row
        // through the node that it binds.
        UpdateUserGroupsDisplay(user);
        ShowNote(user);
    }
    SortUserList();
    for (const Item& user : UsersWith("unshared"))
        AddSideRow(mp_ui->unsharedList, "unshared_list_node", user);
    // Sorting is turned on after the rows are in, which orders them in one go; a row added later
    // is then put in its sorted place by the widget.
    mp_ui->unsharedList->setSortingEnabled(true);
    for (const Item& user : UsersWith("is_ignored"))
        AddSideRow(mp_ui->ignoredList, "ignored_list_node", user);
    mp_ui->ignoredList->setSortingEnabled(true);
    for (const Item& user : UsersWith("user_online_alert"))
        AddOnlineAlertRow(user);
    mp_ui->onlineAlertList->sortByColumn(0, Qt::AscendingOrder);
}

void UserListForm::RegisterUserPath(std::initializer_list<std::pair<const char*, PathNodeRelation>> i_path,
                                    void (UserListForm::*i_handler)(Item))
{
    auto* node = new PathNode(&d, "user");
    auto* root = node;
    // Each node hangs under the one before, so the order of the steps is the path: "in_user_list",
    // "user_list_group" gives user, then entry, then group. The root is kept aside because the
    // handler is registered on it and not on the last node.
    for (const auto& step : i_path)
        node = new PathNode(node, step.first, step.second);
    d.AddPathEventHandler(root, new EventHandler<UserListForm, Item>(this, i_handler));
}

// An alerted user who is not listed also goes back to offline in the
// Online Alerts list, so the offline handler does not need the list entry.
void UserListForm::RegisterRowHandlers()
{
    RegisterUserPath({{"is_online", PathOnConnect}}, &UserListForm::OnUserOnline);
    RegisterUserPath({{"is_online", PathOnDisconnect}}, &UserListForm::OnUserOffline);
    RegisterUserPath({{"in_user_list", PathOnConnect}}, &UserListForm::OnUserAddedToList);
    RegisterUserPath({{"in_user_list", PathOnDisconnect}}, &UserListForm::OnUserRemovedFromList);
    RegisterUserPath({{"unshared", PathOnConnect}}, &UserListForm::OnUserUnshared);
    RegisterUserPath({{"unshared", PathOnDisconnect}}, &UserListForm::OnUserReshared);
    RegisterUserPath({{"is_ignored", PathOnConnect}}, &UserListForm::OnUserIgnored);
    RegisterUserPath({{"is_ignored", PathOnDisconnect}}, &UserListForm::OnUserUnignored);
    RegisterUserPath({{"user_note", PathOnConnect}}, &UserListForm::OnUserNoteChanged);
    RegisterUserPath({{"user_note", PathOnDisconnect}}, &UserListForm::OnUserNoteRemoved);
    RegisterUserPath({{"user_online_alert", PathOnConnect}}, &UserListForm::OnUserOnlineAlertAdded);
    RegisterUserPath({{"user_online_alert", PathOnDisconnect}}, &UserListForm::OnUserOnlineAlertRemoved);
}

// Two branches of the user: both edges must exist, and making either fires.
void UserListForm::RegisterStatisticsHandlers()
{
    const std::pair<const char*, void (UserListForm::*)(Item)> figures[] = {
        {"shared_file_count", &UserListForm::OnUserSharedFileCount},
        {"average_download_speed", &UserListForm::OnUserAverageSpeed}};
    for (const auto& figure : figures) {
        auto* root = new PathNode(&d, "user");
        // Both nodes hang directly under the root, unlike the chain that RegisterUserPath makes,
        // since the figure belongs to the user and not to the list entry.
        new PathNode(root, "in_user_list", PathConnected);
        new PathNode(root, figure.first, PathConnected);
        d.AddPathEventHandler(root, new EventHandler<UserListForm, Item>(this, figure.second));
    }
}

void UserListForm::DeclareActionSet()
{
    if (!actionBar)
        return;
    // The action names here are the ones OnActionBarTriggered compares with, so the two have to
    // change together. A name it does not know is ignored.
    actionBar->AddSetAction("user_list", "manual_add_user", "Add User", ":/icons/add_user_icon", false);
    actionBar->AddSetAction("user_list", "configure_user_groups", "Configure User Groups", ":/icons/users_icon",
                            false);
    actionBar->AddSetAction("user_list", "message_users", "Message Users", ":/icons/chat_icon", false);
    actionBar->RegisterWidget(mp_ui->userListTab, "user_list");
    connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &UserListForm::OnActionBarTriggered);
}

void UserListForm::OnActionBarTriggered(QWidget*, QString i_action)
{
    if (i_action == "manual_add_user") {
        (new AddUserDialog(this))->show();
    } else if (i_action == "configure_user_groups") {
        // An open dialog is brought to the front instead of being made twice. The pointer is used
        // right after construction, so the dialog's constructor has to have set it by then.
        if (!userGroupConfigDialog)
            (new UserGroupConfigDialog(this))->show();
        userGroupConfigDialog->show();
        userGroupConfigDialog->raise();
        userGroupConfigDialog->setFocus(Qt::OtherFocusReason);
    } else if (i_action == "message_users") {
        MessageUsersDialog::Open(this);
    }
}

void UserListForm::OnConnected()
{
    if (!gp_server || !m_loaded)
        return;
    // Asked on each connection made after the load, for the whole list; a user added later is
    // asked about in OnUserAddedToList.
    for (const Item& user : UsersWith("in_user_list"))
        gp_server->GetUserStats(user.AsString());
}

void UserListForm::ShowUserMenu(QTreeWidget* ip_list, QPoint i_point)
{
    QTreeWidgetItem* row = ip_list->itemAt(i_point);
    if (!row)
        return;
    QMenu menu;
    // The row is read before the menu opens and not touched afterwards: exec runs an event loop,
    // in which a path handler may delete the row.
    UserMenuOptions options(&menu, row->text(0), nullptr);
    menu.exec(ip_list->viewport()->mapToGlobal(i_point));
}

void UserListForm::OnUserListContextMenuRequested(QPoint i_point)
{
    ShowUserMenu(mp_ui->userList, i_point);
}

void UserListForm::OnUnsharedListContextMenuRequested(QPoint i_point)
{
    ShowUserMenu(mp_ui->unsharedList, i_point);
}

void UserListForm::OnIgnoredListContextMenuRequested(QPoint i_point)
{
    ShowUserMenu(mp_ui->ignoredList, i_point);
}

void UserListForm::OnOnlineAlertListContextMenuRequested(QPoint i_point)
{
    ShowUserMenu(mp_ui->onlineAlertList, i_point);
}

void UserListForm::OnUserItemDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    // Column 0 holds the user name itself, which this slot and the context menu use to identify
    // the user; it must not be replaced by a text made for display.
    if (ip_item && chatsForm)
        chatsForm->OpenChatForm(ip_item->text(0));
}

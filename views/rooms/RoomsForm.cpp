/*
 * Fills the room list from the store and opens a tab for a room once it is joined. Init declares
 * the relations, makes the rows and registers the paths; the handlers then reach a row through the
 * room's room_node binding. Role changes update the row's roles and font and share one queued
 * sort. Entering a room goes out to the server and comes back as an in_room connection, on which
 * OnEnteredRoom builds the window.
 */
#include "RoomsForm.h"

#include "QRoomListItemWidget.h"
#include "RoomForm.h"
#include "RoomIcon.h"

#include "server/Server.h"
#include "store/ShownName.h"
#include "ui_RoomsForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/ShownNameDelegate.h"
#include "ui_services/SizeManager.h"

#include <QMenu>

namespace {

// The width of the room list beside the room tabs.
const int kListWidth = 220;

// Null for a room that has no row, which callers must check.
QTreeWidgetItem* RowOf(const Item& i_room)
{
    return i_room["room_node"].AsPtr<QTreeWidgetItem>();
}

// The room's row, told the roles the room has now; null when it has none.
QRoomListItemWidget* RowWithRoles(const Item& i_room)
{
    // The downcast holds because OnRoomAdded binds nothing but QRoomListItemWidget rows; any other
    // kind of row bound to room_node would break it.
    auto* row = static_cast<QRoomListItemWidget*>(RowOf(i_room));
    if (row)
        row->SetRoles(i_room);
    return row;
}

} // namespace

RoomsForm::RoomsForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(std::make_unique<Ui_RoomsForm>())
{
    mp_ui->setupUi(this);
    QTreeWidget* list = mp_ui->roomList;
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 30);
    // Extra width goes to the tabs, the splitter's first part, while the list keeps its own.
    mp_ui->roomSplitter->setStretchFactor(0, 1);
    mp_ui->roomSplitter->setStretchFactor(1, 0);
    list->setHeaderLabels({"Room Name", "Users"});
    ShownNameDelegate::Install(list);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QTreeWidget::customContextMenuRequested, this, &RoomsForm::OnRoomListContextMenuRequested);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &RoomsForm::OnRoomListItemDoubleClicked);
    mp_ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
}

// The rows go with the list; their bindings go first, so that no store item
// names a deleted row.
RoomsForm::~RoomsForm()
{
    // Without the type there are no bindings to remove, as when Init has not run.
    if (Type* nodes = d.HasType("room_node"))
        nodes->GetItems().Remove();
}

void RoomsForm::Init()
{
    // Must come first: OnRoomAdded, called a few lines below, needs the room_node type and its
    // relation to the room.
    DeclareTypes();
    Type* rooms = d.GetType("room");
    rooms->m_itemAddedEvent.AddHandler(new EventHandler<RoomsForm, Item>(this, &RoomsForm::OnRoomAdded));
    // Rooms stored earlier go through the same handler as later ones. Its room_node check keeps a
    // room from getting two rows.
    for (const Item& room : rooms->GetItems())
        OnRoomAdded(room);
    RegisterRoomPath("user_count", PathConnected, &RoomsForm::OnRoomUserCountChanged);
    RegisterRoomPath("is_owner", PathOnConnect, &RoomsForm::OnBecomingRoomOwner);
    RegisterRoomPath("is_operator", PathOnConnect, &RoomsForm::OnBecomingRoomOperator);
    RegisterRoomPath("is_member", PathOnConnect, &RoomsForm::OnBecomingRoomMember);
    for (const char* role : {"is_member", "is_operator", "is_owner"})
        RegisterRoomPath(role, PathOnDisconnect, &RoomsForm::OnLosingRoomRole);
    // The first order is by name column, ascending; later sorts take column and direction from the
    // header.
    mp_ui->roomList->sortItems(0, Qt::AscendingOrder);
    RegisterRoomPath("in_room", PathOnConnect, &RoomsForm::OnEnteredRoom);
    DeclareActionSets();
    // The tabs get what the list leaves: a width of 1000 is split into 780 and 220.
    mp_ui->roomSplitter->setSizes({width() - kListWidth, kListWidth});
    if (sizeManager) {
        sizeManager->RegisterSplitter("room_list_splitter", mp_ui->roomSplitter, {});
        sizeManager->RegisterTreeWidget("room_list", mp_ui->roomList);
    }
    connect(mp_ui->roomsTabControl, &QTabWidget::tabCloseRequested, this, &RoomsForm::OnRoomTabClosed);
    if (actionBar)
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &RoomsForm::OnToolBarActionTriggered);
    if (gp_server) {
        connect(gp_server, &Server::Connected, this, &RoomsForm::OnConnected);
        connect(gp_server, &Server::PrivateRoomAddEnabled, this, &RoomsForm::OnPrivateRoomAddEnabled);
    }
}

void RoomsForm::DeclareTypes()
{
    // A room has at most one row and one wall. The activity alert is many to one because
    // ToggleFlag connects every flagged room to the same value-less item.
    Type* room = d.GetType("room");
    room->RelateToType(d.NewType("room_node", Primary, false, true), One, One, false);
    room->RelateToType(d.NewType("room_wall_form", Primary, false, true), One, One, false);
    room->RelateToType(d.NewType("room_activity_alert", Tertiary, true, true), Many, One, false);
}

// Builds a path of two nodes, the room and one child, so the handler receives the room and not the
// child that changed.
void RoomsForm::RegisterRoomPath(TypeName i_child, PathNodeRelation i_relation, void (RoomsForm::*i_handler)(Item))
{
    auto* root = new PathNode(&d, "room");
    new PathNode(root, i_child, i_relation);
    d.AddPathEventHandler(root, new EventHandler<RoomsForm, Item>(this, i_handler));
}

void RoomsForm::DeclareActionSets()
{
    if (!actionBar)
        return;
    // The second argument is the id that OnToolBarActionTriggered compares with; an id changed in
    // one place only would leave its button without effect.
    actionBar->AddSetAction("room_list", "create_room", "Create Room", kRoomIcon, false);
    actionBar->AddSetAction("room_list", "refresh_room_list", "Refresh Room List", kRoomIcon, false);
    actionBar->AddSetAction("room_list", "enable_private_room_add", "Accept Private Room Invitations", kRoomIcon,
                            false);
    actionBar->RegisterWidget(mp_ui->roomList, "room_list");
    actionBar->AddSetAction("room", "toggle_room_autojoin", "Toggle Autojoin", kRoomIcon, false);
    actionBar->AddSetAction("room", "toggle_room_activity_alert", "Toggle Activity Alert", ":/icons/alert_icon",
                            false);
    actionBar->AddSetAction("room", "room_chat_log", "Chat Log", ":/icons/note_icon", false);
    actionBar->AddSetAction("room", "room_wall", "Room Wall", ":/icons/wall_icon", false);
    actionBar->AddSetAction("room", "give_up_membership", "Give Up Membership", kRoomIcon, false);
    actionBar->AddSetAction("room", "give_up_ownership", "Give Up Room", kRoomIcon, false);
}

// One row per room, made once; rows stay for the run.
void RoomsForm::OnRoomAdded(Item i_room)
{
    if (i_room.IsConnected("room_node"))
        return;
    auto* row = new QRoomListItemWidget(mp_ui->roomList);
    row->SetRoles(i_room);
    // Column 0 must hold the room's real name, because entering a room reads it back from this
    // cell.
    row->setText(0, i_room.AsString());
    // Stored as the base pointer, the type RowOf reads back. This binding is also what marks the
    // room as listed.
    i_room += d.GetType("room_node")->GetItem(Value(static_cast<QTreeWidgetItem*>(row)));
}

void RoomsForm::OnRoomUserCountChanged(Item i_room)
{
    QTreeWidgetItem* row = RowOf(i_room);
    if (!row)
        return;
    // A count of zero is shown as a blank cell.
    const Item count = i_room["user_count"];
    row->setText(1, count.AsInt() == 0 ? QString() : count.AsString());
}

// The room's name shows the user's roles in it; the order depends on them
// too, so the list is sorted again once the store's changes of this turn are
// done, and a room list with many roles costs one sort.
void RoomsForm::SetRoleFont(const Item& i_room, const std::function<void(QFont&)>& i_change)
{
    QTreeWidgetItem* row = RowWithRoles(i_room);
    if (!row)
        return;
    QFont font = row->font(0);
    i_change(font);
    row->setFont(0, font);
    SortSoon();
}

void RoomsForm::OnBecomingRoomOwner(Item i_room)
{
    SetRoleFont(i_room, [](QFont& io_font) {
        io_font.setItalic(true);
        io_font.setUnderline(true);
        io_font.setWeight(75);
    });
}

// The underline is not touched, so a room the user also owns keeps it.
void RoomsForm::OnBecomingRoomOperator(Item i_room)
{
    SetRoleFont(i_room, [](QFont& io_font) {
        io_font.setItalic(true);
        io_font.setWeight(75);
    });
}

// Within owned or operated rooms the membership still orders the rows, from
// the next sort on; the font and the order stay as they are until then.
void RoomsForm::OnBecomingRoomMember(Item i_room)
{
    if (i_room.IsConnected("is_owner") || i_room.IsConnected("is_operator")) {
        // Called only for its effect of updating the row's roles.
        RowWithRoles(i_room);
        return;
    }
    SetRoleFont(i_room, [](QFont& io_font) { io_font.setItalic(true); });
}

// Serves the loss of any of the three roles, so it sets the font from those that remain: a member
// who loses the operator role keeps the italics and goes from weight 75 to 50.
void RoomsForm::OnLosingRoomRole(Item i_room)
{
    SetRoleFont(i_room, [&i_room](QFont& io_font) {
        io_font.setItalic(i_room.IsConnected("is_member"));
        io_font.setUnderline(i_room.IsConnected("is_owner"));
        io_font.setWeight(i_room.IsConnected("is_operator") ? 75 : 50);
    });
}

void RoomsForm::SortSoon()
{
    if (m_sortPending)
        return;
    m_sortPending = true;
    QMetaObject::invokeMethod(this, &RoomsForm::Sort, Qt::QueuedConnection);
}

void RoomsForm::Sort()
{
    // Cleared first, so that a role change after this sort can request the next one.
    m_sortPending = false;
    QTreeWidget* list = mp_ui->roomList;
    list->setUpdatesEnabled(false);
    // Uses the column and direction the header shows, so that a role change does not undo the
    // order the user chose.
    list->sortItems(list->sortColumn(), list->header()->sortIndicatorOrder());
    list->setUpdatesEnabled(true);
}

// The server confirmed the join: the room's window, in a tab behind the
// current one. "&" is doubled so that the tab shows it and no letter of the
// name becomes a shortcut.
void RoomsForm::OnEnteredRoom(Item i_room)
{
    const QString name = i_room.AsString();
    auto* form = new RoomForm(name, nullptr);
    // The replacement works in place, so it is done on a copy: the form gets "A&B" while the tab
    // text holds "A&&B".
    QString text = name;
    mp_ui->roomsTabControl->addTab(form, QIcon(kRoomIcon), ShownName(text.replace('&', "&&")));
    form->Init();
}

void RoomsForm::OnRoomTabClosed(int i_index)
{
    // Deleting the page also takes its tab away. Chat log and wall tabs close here too, and a wall
    // drops its binding as it goes.
    delete mp_ui->roomsTabControl->widget(i_index);
}

void RoomsForm::OnRoomListItemDoubleClicked(QTreeWidgetItem* ip_item, int i_column)
{
    // Only the name column enters a room. No tab is made here; that waits for the server's answer.
    if (i_column != 0 || !ip_item || !gp_server)
        return;
    gp_server->EnterRoom(ip_item->text(0), false);
}

void RoomsForm::OnRoomListContextMenuRequested(QPoint i_point)
{
    QTreeWidget* list = mp_ui->roomList;
    // The point is in viewport coordinates, for the lookup here as for the mapping below. Over
    // empty space no menu appears.
    if (!list->itemAt(i_point))
        return;
    QMenu menu(this);
    QAction* enter = menu.addAction(QIcon(kRoomIcon), "Enter Room");
    connect(enter, &QAction::triggered, this, &RoomsForm::OnEnterRoom);
    menu.exec(list->viewport()->mapToGlobal(i_point));
}

void RoomsForm::OnEnterRoom()
{
    // Takes the room from the selection, not from the point where the menu was opened, and does
    // nothing if the selection is empty.
    const QList<QTreeWidgetItem*> selected = mp_ui->roomList->selectedItems();
    if (selected.isEmpty() || !gp_server)
        return;
    gp_server->EnterRoom(selected.first()->text(0), false);
}

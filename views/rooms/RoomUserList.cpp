/*
 * Keeps one tree row per user of a room, driven by store events instead of direct calls. The
 * constructor registers the paths; an add event makes a row that m_rows finds by name at once but
 * that waits in m_newRows until ShowNewRows hands the waiting rows to the tree in one call.
 * Removal, operator and note events look the row up through RowOf and do nothing when there is
 * none, so they work alike on waiting and shown rows.
 */
#include "RoomUserList.h"

#include "ChatsForm.h"
#include "QRoomUserListItemWidget.h"

#include "server/Server.h"
#include "store/GeneralFunctions.h"
#include "views/users/UserMenuOptions.h"
#include "views/users/UserNoteDialog.h"

#include <QMenu>
#include <algorithm>
#include <QTreeWidget>

namespace {

const char* const kNoteIcon = ":/icons/note_icon";
const int kMostFlagsKept = 300;

// Goes through the record because a role belongs to a pair of user and room: a user with an
// operator record for another room only has records of this type, yet the result for i_room is
// false.
bool SharesRecord(const Item& i_user, const Item& i_room, TypeName i_record)
{
    for (const Item& record : i_user.GetItems(i_record)) {
        if (record.IsConnected(i_room))
            return true;
    }
    return false;
}

// Passing false for i_underline leaves an underline already there, so that a later weight change
// through SetWeight does not take the owner's underline away. Weight 75 is bold and 50 is normal.
void ChangeFont(QTreeWidgetItem* ip_row, int i_weight, bool i_underline)
{
    QFont font = ip_row->font(2);
    font.setWeight(i_weight);
    if (i_underline)
        font.setUnderline(true);
    ip_row->setFont(2, font);
}

// Resource paths are case-sensitive, hence the lower case: "US" gives ":/resources/flags/us.png".
// A user without a code gets the cat icon.
QString FlagIcon(const QString& i_code)
{
    return i_code.isEmpty() ? QString(":/icons/cat_icon") : ":/resources/flags/" + i_code.toLower() + ".png";
}

} // namespace

RoomUserList::RoomUserList(const Item& i_room, QTreeWidget* ip_list)
    : QObject(ip_list), m_room(i_room), mp_list(ip_list)
{
    auto* added = new PathNode(&d, "user");
    new PathNode(added, m_room, PathConnected);
    for (const char* attribute : {"average_download_speed", "shared_file_count", "country_code"})
        new PathNode(added, attribute, PathConnected);
    Register(added, &RoomUserList::OnUserAdded);

    auto* removed = new PathNode(&d, "user");
    new PathNode(removed, m_room, PathOnDisconnect);
    Register(removed, &RoomUserList::OnUserRemoved);

    // The room hangs below the operator record, not below the user, so that operator records of
    // other rooms do not reach these handlers.
    for (PathNodeRelation relation : {PathConnected, PathOnDisconnect}) {
        auto* root = new PathNode(&d, "user");
        new PathNode(new PathNode(root, "room_operators", relation), m_room, PathConnected);
        Register(root, relation == PathConnected ? &RoomUserList::OnOperatorAdded : &RoomUserList::OnOperatorRemoved);
    }
    for (PathNodeRelation relation : {PathOnConnect, PathOnDisconnect}) {
        auto* root = new PathNode(&d, "user");
        new PathNode(root, "user_note", relation);
        Register(root, relation == PathOnConnect ? &RoomUserList::OnUserNoteChanged : &RoomUserList::OnUserNoteRemoved);
    }
    if (gp_server)
        connect(gp_server, &Server::ReceivedFramesHandled, this, &RoomUserList::ShowNewRows);
    connect(mp_list, &QTreeWidget::itemClicked, this, &RoomUserList::OnUserItemClicked);
    connect(mp_list, &QTreeWidget::itemDoubleClicked, this, &RoomUserList::OnUserItemDoubleClicked);
    mp_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mp_list, &QTreeWidget::customContextMenuRequested, this, &RoomUserList::OnUserListContextMenuRequested);
}

// The rows not yet in the list are not the list's to delete.
RoomUserList::~RoomUserList()
{
    // This object is a child of the list, so when the list is destroyed first its tree part is
    // already gone here: the destructor must not use mp_list.
    qDeleteAll(m_newRows);
}

void RoomUserList::Register(PathNode* ip_root, void (RoomUserList::*i_handler)(Item))
{
    d.AddPathEventHandler(ip_root, new EventHandler<RoomUserList, Item>(this, i_handler));
}

QTreeWidgetItem* RoomUserList::RowOf(const Item& i_user) const
{
    return m_rows.value(i_user.AsString(), nullptr);
}

// A user entered with statistics and country known, or one of them changed.
// A row already shown is left as it is, except for the cells that show those
// values: the row then shows what the list sorts by.
void RoomUserList::OnUserAdded(Item i_user)
{
    QTreeWidgetItem* row = RowOf(i_user);
    const bool isNew = row == nullptr;
    if (isNew) {
        // Made without a parent: given the tree, the row would enter it, and be sorted, right
        // away.
        row = new QRoomUserListItemWidget(nullptr, i_user.AsString());
        m_newRows.push_back(row);
        ShowNewRowsSoon();
        m_rows.insert(i_user.AsString(), row);
        // Role and note events that came before the row existed found no row and changed nothing,
        // so the present state is read from the store once here.
        const bool owner = SharesRecord(i_user, m_room, "room_owner");
        if (owner || SharesRecord(i_user, m_room, "room_operators"))
            ChangeFont(row, 75, owner);
        if (i_user.IsConnected("user_note"))
            row->setIcon(3, QIcon(kNoteIcon));
    }
    row->setIcon(1, FlagOf(i_user));
    // Zero or less leaves the file cell blank. The speed is divided by 1024 and shown with one
    // decimal, so 1536 becomes "1.5", and only an exact zero is blank.
    const qint32 files = qint32(i_user["shared_file_count"].AsInt());
    row->setText(4, files <= 0 ? QString() : CommafyNumber(files));
    const qint32 speed = qint32(i_user["average_download_speed"].AsInt());
    row->setText(5, speed == 0 ? QString() : QString("%1").arg(speed * (1.0 / 1024), 0, 'f', 1));
    if (isNew)
        StoreUserCount();
}

void RoomUserList::OnUserRemoved(Item i_user)
{
    // A user who leaves before the statistics and country were known never got a row.
    QTreeWidgetItem* row = RowOf(i_user);
    if (!row)
        return;
    m_rows.remove(i_user.AsString());
    // The pointer must leave both containers before the delete, or ShowNewRows would add a dead
    // row and the destructor would delete it again. Deleting a row that is already shown also
    // takes it out of the tree.
    m_newRows.erase(std::remove(m_newRows.begin(), m_newRows.end(), row), m_newRows.end());
    delete row;
    StoreUserCount();
}

// Finds or makes the icon for the user's country. Clearing the full cache does not affect rows
// already drawn, since each holds its own shared copy of the icon.
QIcon RoomUserList::FlagOf(const Item& i_user)
{
    const QString code = i_user["country_code"].AsString();
    auto flag = m_flags.find(code);
    if (flag != m_flags.end())
        return *flag;
    // Codes come from the server: the icons kept stay few whatever it sends.
    if (m_flags.size() >= kMostFlagsKept)
        m_flags.clear();
    return *m_flags.insert(code, QIcon(FlagIcon(code)));
}

// At the end of this turn, unless the server is handling received frames:
// then once it has handled them all.
void RoomUserList::ShowNewRowsSoon()
{
    if (m_showPosted || (gp_server && gp_server->IsHandlingFrames()))
        return;
    m_showPosted = true;
    QMetaObject::invokeMethod(this, &RoomUserList::ShowNewRows, Qt::QueuedConnection);
}

void RoomUserList::ShowNewRows()
{
    // Reset even when nothing waits: a row added and removed within one turn leaves an empty list,
    // and a flag left set would keep ShowNewRowsSoon from posting again.
    m_showPosted = false;
    if (m_newRows.empty())
        return;
    mp_list->addTopLevelItems(QList<QTreeWidgetItem*>(m_newRows.begin(), m_newRows.end()));
    // The tree owns the rows from here on; left in m_newRows, they would be deleted a second time
    // by the destructor.
    m_newRows.clear();
}

void RoomUserList::StoreUserCount()
{
    // Counts the room's connected users, not the rows, so users still waiting for their statistics
    // are included.
    m_room.Connect(d.GetType("user_count")->GetItem(Value(qint32(m_room.GetItemCount("user")))));
}

void RoomUserList::SetWeight(const Item& i_user, int i_weight)
{
    if (QTreeWidgetItem* row = RowOf(i_user))
        ChangeFont(row, i_weight, false);
}

void RoomUserList::OnOperatorAdded(Item i_user)
{
    SetWeight(i_user, 75);
}

void RoomUserList::OnOperatorRemoved(Item i_user)
{
    SetWeight(i_user, 50);
}

void RoomUserList::SetNoteIcon(const Item& i_user, bool i_note)
{
    if (QTreeWidgetItem* row = RowOf(i_user))
        row->setIcon(3, i_note ? QIcon(kNoteIcon) : QIcon());
}

void RoomUserList::OnUserNoteChanged(Item i_user)
{
    SetNoteIcon(i_user, true);
}

void RoomUserList::OnUserNoteRemoved(Item i_user)
{
    SetNoteIcon(i_user, false);
}

void RoomUserList::OnUserItemClicked(QTreeWidgetItem* ip_item, int i_column)
{
    if (!ip_item || i_column != 3)
        return;
    const QString name = ip_item->text(2);
    // The note is checked in the store at the time of the click, so a click on an empty note cell
    // opens nothing.
    const Item user = d.GetType("user")->HasItem(Value(name));
    if (user.IsNull() || !user.IsConnected("user_note"))
        return;
    if (QWidget* dialog = UserNoteDialog::GetDialog(name))
        dialog->show();
}

void RoomUserList::OnUserItemDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    if (ip_item && chatsForm)
        chatsForm->OpenChatForm(ip_item->text(2));
}

void RoomUserList::OnUserListContextMenuRequested(QPoint i_point)
{
    QTreeWidgetItem* row = mp_list->itemAt(i_point);
    if (!row)
        return;
    QMenu menu;
    UserMenuOptions options(&menu, row->text(2), nullptr);
    // The menu runs its own event loop, in which a removal can delete the row: do not use the row
    // after this call.
    menu.exec(mp_list->viewport()->mapToGlobal(i_point));
}

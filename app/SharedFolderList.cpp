/*
 * Ties a tree widget to the store in both directions. The constructor subscribes to the store's
 * events for one item type, and the handlers add, delete or relabel rows from them. A row holds no
 * link to its item: the path in column 0 is the key both ways, through FindRow for events and
 * MenuFolder for menu actions. Menu actions touch the store or open a dialog and leave the rows to
 * the event handlers.
 */
#include "SharedFolderList.h"

#include "views/browse/AddSharedFolderDialog.h"

#include <QIcon>
#include <QMenu>
#include <QStringList>
#include <QTreeWidget>

namespace {

const char* const kFolderType = "shared_folder";

// Tells whether a connection to this item can alter the text AccessText builds, so it must name
// the same three types as that method.
bool IsAccessType(const Item& i_item)
{
    const Type* type = i_item.GetType();
    if (!type)
        return false;
    const std::string& name = type->Name();
    return name == "shared_public" || name == "shared_userlist" || name == "user_list_group";
}

} // namespace

SharedFolderList::SharedFolderList(QTreeWidget* ip_list, QWidget* ip_dialogParent)
    : QObject(ip_list), mp_list(ip_list), mp_dialogParent(ip_dialogParent)
{
    mp_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mp_list, &QTreeWidget::customContextMenuRequested, this,
            &SharedFolderList::OnSharedFoldersListContextMenuRequested);

    // The pointer is used unchecked, so the type has to be declared before this object is built.
    Type* folders = d.GetType(kFolderType);
    folders->m_itemAddedEvent.AddHandler(
        new EventHandler<SharedFolderList, Item>(this, &SharedFolderList::OnSharedFolderAdded));
    folders->m_itemRemovedEvent.AddHandler(
        new EventHandler<SharedFolderList, Item>(this, &SharedFolderList::OnSharedFolderRemoved));
    // Connecting and disconnecting share one handler because it recomputes the whole text from the
    // folder's present connections.
    folders->m_connectedEvent.AddHandler(
        new EventHandler<SharedFolderList, ConnectionInfo>(this, &SharedFolderList::OnSharedFolderChange));
    folders->m_disconnectedEvent.AddHandler(
        new EventHandler<SharedFolderList, ConnectionInfo>(this, &SharedFolderList::OnSharedFolderChange));
}

// The first match wins: a folder connected to groups "Friends" and "Work" gives "Friends, Work",
// but "Everyone" once it is also connected to "shared_public".
QString SharedFolderList::AccessText(const Item& i_folder)
{
    if (i_folder.IsConnected("shared_public"))
        return "Everyone";
    if (i_folder.IsConnected("shared_userlist"))
        return "User List";
    QStringList groups;
    for (const Item& group : i_folder.GetItems("user_list_group").SortAlphabetic(true, true))
        groups << group.AsString();
    return groups.join(", ");
}

void SharedFolderList::OnSharedFolderAdded(Item i_folder)
{
    // Only the path is filled in; the access column stays empty until an access connection is
    // reported.
    new QTreeWidgetItem(mp_list, QStringList(i_folder.AsString()));
}

void SharedFolderList::OnSharedFolderRemoved(Item i_folder)
{
    // Deleting a QTreeWidgetItem also takes it out of its tree, and a null result from FindRow is
    // harmless to delete.
    delete FindRow(i_folder.AsString());
}

void SharedFolderList::OnSharedFolderChange(ConnectionInfo i_info)
{
    if (!IsAccessType(i_info.m_otherEnd))
        return;
    if (QTreeWidgetItem* row = FindRow(i_info.m_thisEnd.AsString()))
        row->setText(1, AccessText(i_info.m_thisEnd));
}

QTreeWidgetItem* SharedFolderList::FindRow(const QString& i_path) const
{
    // Case counts, so "/Music" and "/music" are two different rows.
    const QList<QTreeWidgetItem*> rows = mp_list->findItems(i_path, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    return rows.isEmpty() ? nullptr : rows.first();
}

// The entries act on the row under the pointer, which need not be a selected
// row: acting on the selection could unshare a folder the user did not point at.
void SharedFolderList::OnSharedFoldersListContextMenuRequested(QPoint i_point)
{
    const QTreeWidgetItem* row = mp_list->itemAt(i_point);
    if (!row)
        return;
    // The path is kept, not the row pointer, because the menu runs its own event loop, in which a
    // store event may delete the row.
    m_menuFolder = row->text(0);
    QMenu menu;
    const QIcon icon(":/icons/browse_icon");
    menu.addAction(icon, "Set Folder Permissions", this, &SharedFolderList::OnSetFolderPermissions);
    menu.addAction(icon, "Unshare Folder", this, &SharedFolderList::OnUnshareFolder);
    menu.exec(mp_list->viewport()->mapToGlobal(i_point));
    // The chosen action's slot has already run inside exec, so the path is no longer needed.
    m_menuFolder.clear();
}

Item SharedFolderList::MenuFolder() const
{
    if (m_menuFolder.isEmpty())
        return Item();
    return d.GetType(kFolderType)->HasItem(Value(m_menuFolder));
}

void SharedFolderList::OnSetFolderPermissions()
{
    const Item folder = MenuFolder();
    // The folder may have gone from the store while the menu was open.
    if (folder.IsNull())
        return;
    OpenFolderDialog(folder, mp_dialogParent);
}

void SharedFolderList::OpenFolderDialog(const Item& i_folder, QWidget* ip_parent)
{
    (new AddSharedFolderDialog(i_folder, ip_parent))->show();
}

// No question is asked: sharing the folder again is one action away.
void SharedFolderList::OnUnshareFolder()
{
    const Item folder = MenuFolder();
    if (folder.IsNull())
        return;
    folder.Remove();
    d.RemoveDisconnectedItems();
}

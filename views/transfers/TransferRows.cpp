// The rows of the transfer lists: listing, removal, presence, place in line,
// expanding and collapsing, the double click and the row lookups.
#include "TransfersForm.h"

#include "TransferTally.h"

#include "store/GeneralFunctions.h"
#include "store/ItemSet.h"
#include "transfers/DownloadFolders.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"
#include "ui_services/DesktopServices.h"

#include <QUrl>

using TransferList::NodeOf;
using TransferList::RowOf;

namespace {

const char* const kOnlineIcon = ":/icons/online_icon";
const char* const kOfflineIcon = ":/icons/offline_icon";

// A new row bound to a new node item of the type.
Item BindRow(const char* i_nodeType, QTreeWidgetItem* ip_row)
{
    // The row's address becomes the value of the node item, which is what NodeOf searches for
    // later.
    return d.GetType(i_nodeType)->GetItem(Value(ip_row));
}

} // namespace

void TransfersForm::OnDownloadEntryAdded(Item i_download)
{
    // Downloads that arrive before the restored ones are loaded are left out here;
    // OnTransfersLoaded goes through the stored entries afterwards and lists them in order.
    if (!m_transfersLoaded)
        return;
    AddEntryRow(m_downloads, i_download);
    // A status may have been connected while the entry had no row yet, so its handler is run again
    // now that there is one.
    if (i_download.IsConnected("download_entry_status"))
        OnDownloadEntryStatusChange(i_download);
}

void TransfersForm::OnUploadEntryAdded(Item i_upload)
{
    AddEntryRow(m_uploads, i_upload);
}

// An entry that has a row keeps it: its attributes connected anew add none.
void TransfersForm::AddEntryRow(const TransferListKind& i_kind, const Item& i_entry)
{
    if (i_entry.IsConnected(i_kind.mp_node))
        return;
    const Item user = i_entry["user"];
    // Called for its effect: it makes the user's row and node when they are missing, and the next
    // line reads that node back from the user.
    UserRow(i_kind, user);
    QTreeWidgetItem* folderRow = FolderRow(i_kind, user[i_kind.mp_userNode], TransferList::FolderOf(i_kind, i_entry));
    auto* row = new QTreeWidgetItem(folderRow);
    row->setText(2, TransferList::FileNameOf(i_kind, i_entry));
    const qint64 size = TransferList::SizeOf(i_kind, i_entry);
    row->setText(7, CommafyNumber(size));
    // The tally reads the row's parent and grandparent, so the row must already hang below its
    // folder row here.
    i_kind.mp_tally->Count(row, TransferList::StatusOf(i_kind, i_entry), size);
    i_kind.mp_tree->expandItem(row);
    const Item node = BindRow(i_kind.mp_node, row);
    // These two links let an entry find its row, and let GetNodeEntryItems walk from a folder node
    // down to its entries.
    i_entry += node;
    node += NodeOf(i_kind.mp_folderNode, folderRow);
}

QTreeWidgetItem* TransfersForm::UserRow(const TransferListKind& i_kind, const Item& i_user)
{
    if (QTreeWidgetItem* row = RowOf(i_user[i_kind.mp_userNode]))
        return row;
    auto* row = new QTreeWidgetItem(i_kind.mp_tree);
    i_user += BindRow(i_kind.mp_userNode, row);
    row->setText(0, i_user.AsString());
    row->setIcon(0, QIcon(i_user.IsConnected("is_online") ? kOnlineIcon : kOfflineIcon));
    if (*i_kind.mp_expandUsers)
        i_kind.mp_tree->expandItem(row);
    return row;
}

QTreeWidgetItem* TransfersForm::FolderRow(const TransferListKind& i_kind, const Item& i_userNode,
                                          const Item& i_folder)
{
    // The node is looked up by user node and folder together, so a folder that occurs under two
    // users gets one row below each of them.
    if (QTreeWidgetItem* row = RowOf(d.GetItem(i_userNode, i_folder, i_kind.mp_folderNode)))
        return row;
    auto* row = new QTreeWidgetItem(RowOf(i_userNode));
    const Item node = BindRow(i_kind.mp_folderNode, row);
    // Both links are needed for the lookup at the top to find this node again; without them the
    // next file of the folder would get a second folder row.
    node += i_userNode;
    node += i_folder;
    row->setText(1, ReversePathname(i_folder.AsString()));
    if (*i_kind.mp_expandFolders)
        i_kind.mp_tree->expandItem(row);
    return row;
}

// The restored downloads in the order they were queued; those without an
// order are never listed.
void TransfersForm::OnTransfersLoaded()
{
    // Must be set before the loop, as OnDownloadEntryAdded returns at once while it is false.
    m_transfersLoaded = true;
    const ItemList ordered = d.GetType("download_entry")->GetItems().SortNumericBy("download_order", true);
    QTreeWidget* tree = mp_ui->downloadsList;
    tree->setUpdatesEnabled(false);
    m_listingRestored = true;
    for (const Item& download : ordered)
        OnDownloadEntryAdded(download);
    m_listingRestored = false;
    // Run once for each node type after the loop, when the tally has counted all the listed
    // downloads, folder rows before user rows.
    ShowNodeStatuses(m_downloads.mp_folderNode, m_downloads);
    ShowNodeStatuses(m_downloads.mp_userNode, m_downloads);
    tree->setUpdatesEnabled(true);
    UpdateActiveTransferCounts();
}

void TransfersForm::OnDownloadEntryRemoved(Item i_download)
{
    // Entries are noted by their body; this one is dropped first so that no completion stays
    // pending for a removed download.
    m_pendingCompletions.remove(i_download.Body());
    RemoveEntryRow(m_downloads, i_download);
}

void TransfersForm::OnUploadEntryRemoved(Item i_upload)
{
    RemoveEntryRow(m_uploads, i_upload);
}

// The last row below a folder or user row takes that row with it; a user
// row left with one folder row shows no figures of its own any more.
void TransfersForm::RemoveEntryRow(const TransferListKind& i_kind, const Item& i_entry)
{
    const Item node = i_entry[i_kind.mp_node];
    QTreeWidgetItem* row = RowOf(node);
    // An entry that was never listed, such as a restored download without an order, has no node
    // and so nothing to take away.
    if (!row)
        return;
    // Both parents are read now because the row can't be asked once it is deleted.
    QTreeWidgetItem* folderRow = row->parent();
    QTreeWidgetItem* userRow = folderRow->parent();
    // The tally is keyed by row address, so it must forget the row before the delete: a new row
    // could be given the same address and be taken for this one.
    i_kind.mp_tally->Forget(row);
    delete row;
    node.Remove();
    if (folderRow->childCount() == 0) {
        // The node is fetched by the row's address first and removed after the row. For a user
        // with one folder holding one file, removing that file deletes three rows and three nodes.
        const Item folderNode = NodeOf(i_kind.mp_folderNode, folderRow);
        delete folderRow;
        folderNode.Remove();
        if (userRow->childCount() == 0) {
            const Item userNode = NodeOf(i_kind.mp_userNode, userRow);
            delete userRow;
            userNode.Remove();
            // Keeps the check below from touching the row just deleted.
            userRow = nullptr;
        }
    }
    if (userRow && userRow->childCount() == 1) {
        i_kind.mp_tree->setItemWidget(userRow, 4, nullptr);
        userRow->setText(5, QString());
    }
    // Queued, so the counts are taken after the removal has finished and control is back in the
    // event loop. The method is called by name and must stay known to Qt's meta-object system.
    QMetaObject::invokeMethod(this, "UpdateActiveTransferCounts", Qt::QueuedConnection);
}

void TransfersForm::OnUserOnline(Item ip_user)
{
    SetPresenceIcon(ip_user, kOnlineIcon);
}

void TransfersForm::OnUserOffline(Item ip_user)
{
    SetPresenceIcon(ip_user, kOfflineIcon);
}

void TransfersForm::SetPresenceIcon(const Item& i_user, const char* i_icon)
{
    // A user can have a row in both lists, in one or in neither, so each is tried and a missing
    // row is passed over.
    for (const TransferListKind* kind : {&m_downloads, &m_uploads})
        if (QTreeWidgetItem* row = RowOf(i_user.HasItem(kind->mp_userNode)))
            row->setIcon(0, QIcon(i_icon));
}

void TransfersForm::OnDownloadPlaceInLine(Item i_download)
{
    // A place can arrive before the download is listed; it is then not shown here.
    if (QTreeWidgetItem* row = RowOf(i_download.HasItem(m_downloads.mp_node)))
        row->setText(8, i_download["place_in_line"].AsString());
}

void TransfersForm::OnItemExpanded(QTreeWidgetItem* ip_item)
{
    // Both trees signal here, and the node lookup tells which list the row belongs to. Transfer
    // rows match neither test and keep their figures.
    for (const TransferListKind* kind : {&m_downloads, &m_uploads})
        if (NodeOf(kind->mp_userNode, ip_item).IsNotNull() || NodeOf(kind->mp_folderNode, ip_item).IsNotNull())
            ClearNodeFigures(*kind, ip_item);
}

// An expanded user or folder row shows nothing of its own: its rows below do.
void TransfersForm::ClearNodeFigures(const TransferListKind& i_kind, QTreeWidgetItem* ip_row)
{
    // These columns are plain text: status, time left and speed. Progress, in column 4, is a
    // widget and has to be taken out separately.
    for (int column : {3, 5, 6})
        ip_row->setText(column, QString());
    if (i_kind.mp_tree->itemWidget(ip_row, 4))
        i_kind.mp_tree->setItemWidget(ip_row, 4, nullptr);
}

void TransfersForm::OnItemCollapsed(QTreeWidgetItem* ip_item)
{
    for (const TransferListKind* kind : {&m_downloads, &m_uploads})
        if (NodeOf(kind->mp_userNode, ip_item).IsNotNull() || NodeOf(kind->mp_folderNode, ip_item).IsNotNull())
            ip_item->setText(3, kind->mp_tally->Aggregate(*kind, ip_item));
}

// A download's row opens the file where it will be once complete, whether it
// is complete yet or not; a name that gives no safe local path opens nothing.
void TransfersForm::OnDownloadListItemDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    const Item node = NodeOf(m_downloads.mp_node, ip_item);
    if (node.IsNull() || !transferQueueManager)
        return;
    const QString path = transferQueueManager->GetDownloadTargetPath(node[m_downloads.mp_entry], true);
    // The null path is the queue manager's answer for a name that can't be placed locally, so it
    // is tested before a URL is built.
    if (!path.isNull())
        DesktopServices::Obj().OpenUrl(QUrl::fromLocalFile(DownloadFolders::LocalForm(path)));
}

QTreeWidgetItem* TransfersForm::GetDownloadNodeUserNode(QTreeWidgetItem* ip_row) const
{
    return GetNodeUserNode(m_downloads, ip_row);
}

QTreeWidgetItem* TransfersForm::GetUploadNodeUserNode(QTreeWidgetItem* ip_row) const
{
    return GetNodeUserNode(m_uploads, ip_row);
}

QTreeWidgetItem* TransfersForm::GetNodeUserNode(const TransferListKind& i_kind, QTreeWidgetItem* ip_row) const
{
    // The tree has three levels, user, folder and transfer, so the user row is the row itself, its
    // parent or its grandparent. A null row has no node at any level and gives null.
    if (NodeOf(i_kind.mp_userNode, ip_row).IsNotNull())
        return ip_row;
    if (NodeOf(i_kind.mp_folderNode, ip_row).IsNotNull())
        return ip_row->parent();
    if (NodeOf(i_kind.mp_node, ip_row).IsNotNull())
        return ip_row->parent()->parent();
    return nullptr;
}

ItemSet TransfersForm::GetNodeDownloadEntryItems(QTreeWidgetItem* ip_row) const
{
    return GetNodeEntryItems(m_downloads, ip_row);
}

ItemSet TransfersForm::GetNodeUploadEntryItems(QTreeWidgetItem* ip_row) const
{
    return GetNodeEntryItems(m_uploads, ip_row);
}

ItemSet TransfersForm::GetNodeEntryItems(const TransferListKind& i_kind, QTreeWidgetItem* ip_row) const
{
    // Follows the node links down instead of the tree's rows: a user with two folders of three
    // files each gives six entries, a folder row its three, a transfer row its one.
    if (const Item user = NodeOf(i_kind.mp_userNode, ip_row); user.IsNotNull())
        return user.GetItems(i_kind.mp_folderNode).GetItems(i_kind.mp_node).GetItems(i_kind.mp_entry);
    if (const Item folder = NodeOf(i_kind.mp_folderNode, ip_row); folder.IsNotNull())
        return folder.GetItems(i_kind.mp_node).GetItems(i_kind.mp_entry);
    return NodeOf(i_kind.mp_node, ip_row).GetItems(i_kind.mp_entry);
}

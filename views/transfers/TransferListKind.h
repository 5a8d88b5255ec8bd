#pragma once

#include "store/Item.h"

#include <QString>

class QTreeWidget;
class TransferTally;
class QTreeWidgetItem;

// What tells the download list from the upload list: its tree, its row node
// types, its entry's types and statuses, and its expand flags. The shared
// handlers take one of these, so each behaviour is written once for both.
struct TransferListKind {
    bool m_isDownload;
    QTreeWidget* mp_tree;
    const char* mp_entry;
    const char* mp_status;
    const char* mp_userNode;
    const char* mp_folderNode;
    const char* mp_node;
    const char* mp_folder;
    const char* mp_position;
    // The one running status that the figures and the aggregate single out.
    const char* mp_running;
    const bool* mp_expandUsers;
    const bool* mp_expandFolders;
    // What the list's user and folder rows stand for.
    TransferTally* mp_tally;
};

namespace TransferList {

// The row a node item names; null for the null item.
QTreeWidgetItem* RowOf(const Item& i_node);
// The node item of that type naming the row, never created; null when none.
Item NodeOf(const char* i_nodeType, const QTreeWidgetItem* ip_row);

// An entry's attributes as the list shows them.
Item FolderOf(const TransferListKind& i_kind, const Item& i_entry);
QString FileNameOf(const TransferListKind& i_kind, const Item& i_entry);
qint64 SizeOf(const TransferListKind& i_kind, const Item& i_entry);
QString StatusOf(const TransferListKind& i_kind, const Item& i_entry);
// The running values held by address; 0 while the entry does not run.
qint64 PositionOf(const TransferListKind& i_kind, const Item& i_entry);
qint64 SpeedOf(const Item& i_entry);

// A row counts as expanded only while it is in its tree.
bool IsExpanded(const QTreeWidgetItem* ip_row);

} // namespace TransferList

#pragma once

#include "store/Data.h"

#include <QString>

class QTreeWidgetItem;

// How the rows of a results tree are bound to the store: a user, folder or
// file row is found by its address through its node item, and a file row's
// node leads to its "search_result".
namespace ResultRows {

enum class Kind { None, User, Folder, File };

// The node item of the type bound to the row, or null (never created).
Item NodeOf(TypeName i_type, const QTreeWidgetItem* ip_row);
// The row bound to the node item, or null.
QTreeWidgetItem* RowOf(const Item& i_node);
Kind KindOf(const QTreeWidgetItem* ip_row);
// The "search_result" of a file row, or null.
Item ResultOf(const QTreeWidgetItem* ip_row);
// The results of the file rows directly below a folder row, shown or hidden.
ItemList ResultsBelowFolder(const QTreeWidgetItem* ip_folderRow);

// The name of the user whose answer holds the result.
QString UserOf(const Item& i_result);

} // namespace ResultRows

/*
 * Maps store items to tree rows and back, and reads an entry's attributes for either list. A node
 * item has its row's address as its value, so RowOf reads the pointer out and NodeOf looks the
 * item up by it. A download holds its folder, name and size itself; an upload reaches them through
 * its shared file.
 */
#include "TransferListKind.h"

#include "store/Data.h"
#include "store/GeneralFunctions.h"
#include "store/ToQString.h"

#include <QTreeWidgetItem>

namespace TransferList {

QTreeWidgetItem* RowOf(const Item& i_node)
{
    return i_node.AsPtr<QTreeWidgetItem>();
}

Item NodeOf(const char* i_nodeType, const QTreeWidgetItem* ip_row)
{
    if (!ip_row)
        return Item();
    return d.GetType(i_nodeType)->HasItem(Value(ip_row));
}

Item FolderOf(const TransferListKind& i_kind, const Item& i_entry)
{
    return i_kind.m_isDownload ? i_entry["remote_folder"] : i_entry["shared_file"]["shared_file_folder"];
}

QString FileNameOf(const TransferListKind& i_kind, const Item& i_entry)
{
    if (i_kind.m_isDownload)
        return i_entry["file_name"].AsString();
    return ToQString(GetFileName(i_entry["shared_file"]["shared_file_name"].AsStdString()));
}

qint64 SizeOf(const TransferListKind& i_kind, const Item& i_entry)
{
    return i_kind.m_isDownload ? i_entry["file_size"].AsInt64() : i_entry["shared_file"]["shared_file_size"].AsInt64();
}

QString StatusOf(const TransferListKind& i_kind, const Item& i_entry)
{
    return i_entry[i_kind.mp_status].AsString();
}

qint64 PositionOf(const TransferListKind& i_kind, const Item& i_entry)
{
    // The item's value is a pointer to the position, so each call reads the current number.
    const auto* position = i_entry[i_kind.mp_position].AsPtr<qint64>();
    return position ? *position : 0;
}

qint64 SpeedOf(const Item& i_entry)
{
    const auto* speed = i_entry["bytes_per_second"].AsPtr<qint32>();
    return speed ? *speed : 0;
}

bool IsExpanded(const QTreeWidgetItem* ip_row)
{
    return ip_row && ip_row->treeWidget() && ip_row->isExpanded();
}

} // namespace TransferList

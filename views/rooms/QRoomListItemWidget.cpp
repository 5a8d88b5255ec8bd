/*
 * Orders the rows of the room list by user count, or by role and then name.
 */
#include "QRoomListItemWidget.h"

#include "store/Data.h"

QRoomListItemWidget::QRoomListItemWidget(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree)
{
}

void QRoomListItemWidget::SetRoles(const Item& i_room)
{
    m_owner = i_room.IsConnected("is_owner");
    m_operator = i_room.IsConnected("is_operator");
    m_member = i_room.IsConnected("is_member");
}

bool QRoomListItemWidget::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* tree = treeWidget();
    if (tree && tree->sortColumn() != 0)
        return text(1).toInt() < i_other.text(1).toInt();
    // The cast needs all rows of the tree to be of this class.
    const auto& other = static_cast<const QRoomListItemWidget&>(i_other);
    // The first role that differs decides, so an owned room precedes one that is just operated,
    // whatever their names.
    if (m_owner != other.m_owner)
        return m_owner;
    if (m_operator != other.m_operator)
        return m_operator;
    if (m_member != other.m_member)
        return m_member;
    return text(0).compare(i_other.text(0), Qt::CaseInsensitive) < 0;
}

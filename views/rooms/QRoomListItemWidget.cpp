#include "QRoomListItemWidget.h"

#include "store/Data.h"

namespace {

// The user's roles in a room, in the order in which they sort first.
struct Roles {
    bool m_owner = false;
    bool m_operator = false;
    bool m_member = false;
};

Roles RolesOf(const QString& i_room)
{
    const Item room = d.GetType("room")->HasItem(Value(i_room));
    return {room.IsConnected("is_owner"), room.IsConnected("is_operator"), room.IsConnected("is_member")};
}

} // namespace

QRoomListItemWidget::QRoomListItemWidget(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree)
{
}

bool QRoomListItemWidget::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* tree = treeWidget();
    if (tree && tree->sortColumn() != 0)
        return text(1).toInt() < i_other.text(1).toInt();
    const Roles mine = RolesOf(text(0));
    const Roles other = RolesOf(i_other.text(0));
    if (mine.m_owner != other.m_owner)
        return mine.m_owner;
    if (mine.m_operator != other.m_operator)
        return mine.m_operator;
    if (mine.m_member != other.m_member)
        return mine.m_member;
    return text(0).compare(i_other.text(0), Qt::CaseInsensitive) < 0;
}

/*
 * Orders the User List's rows by fields kept in the rows, so a change of presence moves a row only
 * after SetOnline and a new sort.
 */
#include "UserListItemWidget.h"

UserListItemWidget::UserListItemWidget(QTreeWidget* ip_tree, const QString& i_user, bool i_online)
    : QTreeWidgetItem(ip_tree, kType), m_key(i_user.toCaseFolded()), m_online(i_online)
{
    setText(0, i_user);
}

// Every row of the list is of this kind.
bool UserListItemWidget::operator<(const QTreeWidgetItem& i_other) const
{
    if (i_other.type() != kType)
        return QTreeWidgetItem::operator<(i_other);
    const auto& other = static_cast<const UserListItemWidget&>(i_other);
    // In ascending order an online "zoe" precedes an offline "adam".
    if (m_online != other.m_online)
        return m_online;
    return m_key < other.m_key;
}

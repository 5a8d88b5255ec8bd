#include "UserListItemWidget.h"

#include "store/Data.h"

namespace {

bool IsOnline(const QString& i_name)
{
    return d.GetType("user")->HasItem(Value(i_name)).IsConnected("is_online");
}

} // namespace

UserListItemWidget::UserListItemWidget(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree) {}

bool UserListItemWidget::operator<(const QTreeWidgetItem& i_other) const
{
    const QString name = text(0);
    const QString otherName = i_other.text(0);
    const bool online = IsOnline(name);
    if (online != IsOnline(otherName))
        return online;
    return name.compare(otherName, Qt::CaseInsensitive) < 0;
}

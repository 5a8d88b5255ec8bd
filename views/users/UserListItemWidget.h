#pragma once

#include <QTreeWidgetItem>

// A row of the User List. Rows order online users first, then by name
// without regard to case, whatever column the sort is asked for.
class UserListItemWidget : public QTreeWidgetItem {
public:
    explicit UserListItemWidget(QTreeWidget* ip_tree);

    bool operator<(const QTreeWidgetItem& i_other) const override;
};

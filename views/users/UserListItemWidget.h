#pragma once

#include <QString>
#include <QTreeWidgetItem>

// A row of the User List. Rows order online users first, then by name
// without regard to case, whatever column the sort is asked for. The row
// keeps its name case-folded and the presence it shows, so that sorting a
// long list compares them without asking the store.
class UserListItemWidget : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 2;

    UserListItemWidget(QTreeWidget* ip_tree, const QString& i_user, bool i_online);

    void SetOnline(bool i_online) { m_online = i_online; }
    bool operator<(const QTreeWidgetItem& i_other) const override;

private:
    QString m_key;
    bool m_online;
};

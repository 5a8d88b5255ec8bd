#pragma once

#include <QTreeWidgetItem>

// A row of the room list: the room's name and its user count. Sorted by name,
// rooms in which the user has a role come first (owned, then operated, then
// member rooms), read from the room's flags at comparison time; sorted by
// users, by the count as a number.
class QRoomListItemWidget : public QTreeWidgetItem {
public:
    explicit QRoomListItemWidget(QTreeWidget* ip_tree);

    bool operator<(const QTreeWidgetItem& i_other) const override;
};

#pragma once

#include <QTreeWidgetItem>

class Item;

// A row of the room list: the room's name and its user count. Sorted by name,
// rooms in which the user has a role come first (owned, then operated, then
// member rooms); sorted by users, by the count as a number.
class QRoomListItemWidget : public QTreeWidgetItem {
public:
    explicit QRoomListItemWidget(QTreeWidget* ip_tree);

    // Takes the room's role flags as they are now. The list calls it whenever
    // a flag of the room changes, before it sorts, so that comparisons read
    // the roles from the row instead of looking the room up in the store
    // (a list of many rooms makes many comparisons per sort).
    void SetRoles(const Item& i_room);

    bool operator<(const QTreeWidgetItem& i_other) const override;

private:
    bool m_owner = false;
    bool m_operator = false;
    bool m_member = false;
};

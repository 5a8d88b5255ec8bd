#pragma once

#include <QTreeWidgetItem>

// A row of a room's user list. The user's name in column 2 is its key; the
// order of the country, note, files and speed columns is read from the store
// at comparison time, so that it follows values the cells do not show.
class QRoomUserListItemWidget : public QTreeWidgetItem {
public:
    explicit QRoomUserListItemWidget(QTreeWidget* ip_list);
    ~QRoomUserListItemWidget() override;

    bool operator<(const QTreeWidgetItem& i_other) const override;
};

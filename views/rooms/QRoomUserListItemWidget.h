#pragma once

#include <QString>
#include <QTreeWidgetItem>

// A row of a room's user list. The user's name in column 2 is its key, kept
// case-folded beside the cell so that sorting a large room compares plain
// strings (the same order as comparing the names without regard to case); the
// order of the country, note, files and speed columns is read from the store
// at comparison time, so that it follows values the cells do not show.
class QRoomUserListItemWidget : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    QRoomUserListItemWidget(QTreeWidget* ip_list, const QString& i_user);
    ~QRoomUserListItemWidget() override;

    bool operator<(const QTreeWidgetItem& i_other) const override;

private:
    QString m_key;
};

#pragma once

#include <QTreeWidgetItem>

// A row of a search results tree: a user, folder or file row, or a file row
// of the flat layout. It orders itself per sort column (free slot, queue,
// speed and name on "Free"; largest first on "Size" and "Attributes") and, when
// destroyed, removes the store items that bind it to its results.
class SearchResultListItem : public QTreeWidgetItem {
public:
    explicit SearchResultListItem(QTreeWidget* ip_tree);
    explicit SearchResultListItem(QTreeWidgetItem* ip_parent);
    ~SearchResultListItem() override;

    bool operator<(const QTreeWidgetItem& i_other) const override;

    // The columns of a results tree.
    enum Column { UserColumn, FreeColumn, SpeedColumn, FolderColumn, FileColumn, SizeColumn, AttributesColumn };

private:
    bool FreeLess(const QTreeWidgetItem& i_other) const;
};

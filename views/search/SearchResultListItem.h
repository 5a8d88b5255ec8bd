#pragma once

#include <QString>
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
    // Also keeps the "Free" column's keys beside the cells they come from.
    void setData(int i_column, int i_role, const QVariant& i_value) override;

    // The "Folder" and "File" cells as kept beside them, read without a copy
    // by the filter's walk over every row.
    const QString& FolderText() const { return m_folder; }
    const QString& FileText() const { return m_file; }

    // The columns of a results tree.
    enum Column { UserColumn, FreeColumn, SpeedColumn, FolderColumn, FileColumn, SizeColumn, AttributesColumn };

    // Before a sort by "Size" or "Attributes": reads every row's file size or
    // bitrate from the store once, so that the comparisons need not look it
    // up again. A row without a key for the column being sorted looks it up
    // at each comparison.
    static void PrepareSortKeys(QTreeWidget* ip_tree, int i_column);

    // What the comparison of one column reads of a row.
    struct SortKey {
        bool m_hasResult = false;
        qint64 m_number = 0;
    };

private:
    bool FreeLess(const SearchResultListItem& i_other) const;
    // The prepared key, or the key read now into io_scratch.
    const SortKey& KeyFor(int i_column, SortKey& io_scratch) const;
    void PrepareSortKey(int i_column);

    int m_keyColumn = -1;
    SortKey m_key;
    // What the "Free" order reads: the private mark, the Free and File texts
    // and the speed, as the cells hold them.
    bool m_private = false;
    QString m_free;
    double m_speed = 0;
    QString m_file;
    QString m_folder;
};

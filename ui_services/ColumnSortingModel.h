#pragma once

#include <map>

// Which columns of a tree sort as numbers. Shared by all rows of one tree and
// owned by the view that owns the tree.
class ColumnSortingModel {
public:
    struct ColumnSortingInfo {
        // 1: the column sorts as numbers; 0: as text.
        int m_sortingKind = 0;
    };

    void SetColumnSortingNumeric(int i_column);
    bool IsSortingNumeric(int i_column) const;
    // A copy of the column's entry, kind 0 when there is none; adds no entry.
    ColumnSortingInfo GetColumnInfo(int i_column) const;
    // The column's entry, created with kind 0 when missing.
    ColumnSortingInfo& GetColumnInfoReference(int i_column);

private:
    std::map<int, ColumnSortingInfo> m_columns;
};

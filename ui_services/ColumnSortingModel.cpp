/*
 * Stores sorting kinds sparsely by column: setting one creates a map entry, while reading a column
 * never set yields text sorting.
 */
#include "ColumnSortingModel.h"

void ColumnSortingModel::SetColumnSortingNumeric(int i_column)
{
    GetColumnInfoReference(i_column).m_sortingKind = 1;
}

bool ColumnSortingModel::IsSortingNumeric(int i_column) const
{
    return GetColumnInfo(i_column).m_sortingKind == 1;
}

ColumnSortingModel::ColumnSortingInfo ColumnSortingModel::GetColumnInfo(int i_column) const
{
    // Uses find because operator[] would insert an entry and cannot be called on a const map.
    const auto found = m_columns.find(i_column);
    return found == m_columns.end() ? ColumnSortingInfo() : found->second;
}

ColumnSortingModel::ColumnSortingInfo& ColumnSortingModel::GetColumnInfoReference(int i_column)
{
    return m_columns[i_column];
}

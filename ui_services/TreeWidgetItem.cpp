/*
 * Compares two rows by their displayed text in the tree's current sort column, as numbers when the
 * sorting model says so and as plain strings otherwise, also when no model is set.
 */
#include "TreeWidgetItem.h"

#include "ColumnSortingModel.h"

#include <limits>

TreeWidgetItem::TreeWidgetItem(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree)
{
}

void TreeWidgetItem::SetSortingModel(ColumnSortingModel* ip_model)
{
    mp_sortingModel = ip_model;
}

bool TreeWidgetItem::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* tree = treeWidget();
    // A row outside a tree has no sort column, so column 0 stands in.
    const int column = tree ? tree->sortColumn() : 0;
    const QString mine = data(column, Qt::DisplayRole).toString();
    const QString theirs = i_other.data(column, Qt::DisplayRole).toString();
    if (mp_sortingModel && mp_sortingModel->IsSortingNumeric(column))
        return NumericKey(mine) < NumericKey(theirs);
    return mine < theirs;
}

qint64 TreeWidgetItem::NumericKey(const QString& i_text)
{
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : i_text) {
        const ushort code = c.unicode();
        if (code < '0' || code > '9')
            continue;
        const int digit = code - '0';
        // Tested before multiplying, so that the next line cannot overflow: for digit 8 the
        // highest value let through is 922337203685477579.
        if (value > (limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

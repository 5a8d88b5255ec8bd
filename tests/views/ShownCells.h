#pragma once

// What a view puts on the screen beyond its rows' own data: the text a cell
// draws and whether an icon draws a picture at all.

#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeWidget>

// The text a cell shows on the screen, as the tree's delegate makes it from
// the row's text.
inline QString ShownText(const QTreeWidgetItem* ip_row, int i_column)
{
    const QTreeWidget* tree = ip_row->treeWidget();
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(tree->itemDelegate());
    return delegate ? delegate->displayText(ip_row->data(i_column, Qt::DisplayRole), tree->locale())
                    : QStringLiteral("no delegate");
}

// Whether the icon draws a picture: one made from a missing resource is
// not null, yet draws nothing.
inline bool IconDrawn(const QIcon& i_icon)
{
    return !i_icon.pixmap(16).isNull();
}

// The width the column's shown rows need (the tree's own measure, which the
// tree keeps protected but its base class offers).
inline int ContentWidth(const QTreeWidget* ip_tree, int i_column)
{
    return static_cast<const QAbstractItemView*>(ip_tree)->sizeHintForColumn(i_column);
}

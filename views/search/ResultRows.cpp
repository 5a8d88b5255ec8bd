/*
 * Translates between tree rows and store items, with the row's address as the key of its node
 * item. The other lookups build on NodeOf, so a row must be bound to a node of the right type
 * before they can recognise it.
 */
#include "ResultRows.h"

#include <QTreeWidgetItem>

namespace ResultRows {

Item NodeOf(TypeName i_type, const QTreeWidgetItem* ip_row)
{
    return d.GetType(i_type)->HasItem(Value(ip_row));
}

QTreeWidgetItem* RowOf(const Item& i_node)
{
    return i_node.IsNull() ? nullptr : i_node.AsPtr<QTreeWidgetItem>();
}

Kind KindOf(const QTreeWidgetItem* ip_row)
{
    if (!ip_row)
        return Kind::None;
    if (NodeOf("search_result_node", ip_row).IsNotNull())
        return Kind::File;
    if (NodeOf("search_results_folder_node", ip_row).IsNotNull())
        return Kind::Folder;
    if (NodeOf("search_results_user_node", ip_row).IsNotNull())
        return Kind::User;
    return Kind::None;
}

Item ResultOf(const QTreeWidgetItem* ip_row)
{
    return NodeOf("search_result_node", ip_row).HasItem("search_result");
}

// The folder row must not be null, as it is used at once.
ItemList ResultsBelowFolder(const QTreeWidgetItem* ip_folderRow)
{
    ItemList results;
    for (int i = 0; i < ip_folderRow->childCount(); ++i) {
        const Item result = ResultOf(ip_folderRow->child(i));
        // Children without a file node yield a null result and are left out.
        if (result.IsNotNull())
            results.push_back(result);
    }
    return results;
}

QString UserOf(const Item& i_result)
{
    return i_result.HasItem("search_results").HasItem("user").AsString();
}

} // namespace ResultRows

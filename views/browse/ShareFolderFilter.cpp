// The filter of a share view's folder tree, walked with an explicit stack so
// that a share of many thousands of nested folders cannot exhaust the call stack.
#include "ShareTreePanel.h"

#include "views/search/FilterParser.h"

#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

enum MatchCode { kMatch = 0, kWordMissing = 1, kExcluded = 2 };

// Whether at least max(1, minimum files) of the folder's own files match.
bool HasEnoughMatchingFiles(const Item& i_folder, const FilterParser& i_filter)
{
    const int need = std::max(1, i_filter.MinFilesInFolder());
    int count = 0;
    for (const Item& file : i_folder.GetItems("user_share_file")) {
        if (i_filter.IsMatching(file.HasItem("user_share_file_name").AsString(), nullptr, file) == kMatch &&
            ++count >= need)
            return true;
    }
    return false;
}

// One row on the walk: what is left of the filter below it and whether it is
// hidden so far.
struct Visit {
    QTreeWidgetItem* mp_row;
    FilterParser m_residual;
    bool m_hidden;
    int m_nextChild;
};

bool IsRowOrAncestorHidden(const QTreeWidgetItem* ip_row)
{
    for (; ip_row; ip_row = ip_row->parent())
        if (ip_row->isHidden())
            return true;
    return false;
}

} // namespace

// A current row that the filter hid, itself or through an ancestor, leaves
// the file list empty; its rows and their bindings go with the list.
void ShareTreePanel::ApplyFilter(const QString& i_text)
{
    FilterParser filter;
    filter.Parse(i_text);
    QTreeWidget* tree = mp_folderTree;
    tree->setUpdatesEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        FilterFolderNode(tree->topLevelItem(i), filter);
    tree->setUpdatesEnabled(true);
    QTreeWidgetItem* current = tree->currentItem();
    if (!current)
        return;
    if (IsRowOrAncestorHidden(current))
        ClearFileList();
    else
        FillFileList(current);
}

// A row stays visible when its name and those above it hold every included
// word and no excluded one and nothing asks for attributes or a file count;
// or when enough of its own files match what is left of the filter; or when
// a row below it stays visible. An excluded word in a name hides the row
// with everything below it, unvisited. Every child of a kept row is visited.
bool ShareTreePanel::FilterFolderNode(QTreeWidgetItem* ip_row, const FilterParser& i_filter)
{
    std::vector<Visit> stack;
    bool childVisible = false;
    auto enter = [&](QTreeWidgetItem* ip_child, const FilterParser& i_parentFilter) {
        FilterParser residual;
        const int code = i_parentFilter.IsMatching(ip_child->text(0), &residual, Item());
        if (code == kExcluded) {
            ip_child->setHidden(true);
            return false;
        }
        bool hidden = residual.HasAttributes() || code != kMatch || residual.MinFilesInFolder() != 0;
        if (hidden)
            hidden = !HasEnoughMatchingFiles(FolderOfRow(ip_child), residual);
        stack.push_back({ip_child, std::move(residual), hidden, 0});
        return true;
    };
    if (!enter(ip_row, i_filter))
        return false;
    while (!stack.empty()) {
        Visit& visit = stack.back();
        if (childVisible) {
            visit.m_hidden = false;
            childVisible = false;
        }
        if (visit.m_nextChild < visit.mp_row->childCount()) {
            QTreeWidgetItem* child = visit.mp_row->child(visit.m_nextChild++);
            const FilterParser parentFilter = visit.m_residual;
            enter(child, parentFilter);
            continue;
        }
        visit.mp_row->setHidden(visit.m_hidden);
        childVisible = !visit.m_hidden;
        stack.pop_back();
    }
    return childVisible;
}

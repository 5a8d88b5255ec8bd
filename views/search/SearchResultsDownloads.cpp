// The results view's context menu and its double-click downloads.
#include "ResultDownloads.h"
#include "ResultRows.h"
#include "SearchResultMenuOptions.h"
#include "SearchResultsForm.h"
#include "ui_services/SettingValue.h"
#include "views/users/UserMenuOptions.h"

#include <QMenu>
#include <QTreeWidget>

using ResultRows::Kind;

namespace {

// The user a row belongs to: its result's answering user for a file row,
// else the name shown on its user row.
QString MenuUser(QTreeWidgetItem* ip_row)
{
    if (ResultRows::KindOf(ip_row) == Kind::File)
        return ResultRows::UserOf(ResultRows::ResultOf(ip_row));
    QTreeWidgetItem* userRow = SearchResultsForm::GetNodeUserNode(ip_row);
    return userRow ? userRow->text(0) : QString();
}

// What a double click queues: a file row its own result; a user or folder
// row, only with the setting on, every file row below it.
ItemList DoubleClickResults(QTreeWidgetItem* ip_row, bool& o_single)
{
    o_single = false;
    const Kind kind = ResultRows::KindOf(ip_row);
    if (kind == Kind::File) {
        o_single = true;
        return {ResultRows::ResultOf(ip_row)};
    }
    if (!SettingIsYes("download_folders_on_double_click"))
        return {};
    if (kind == Kind::Folder)
        return ResultRows::ResultsBelowFolder(ip_row);
    ItemList results;
    if (kind == Kind::User)
        for (int f = 0; f < ip_row->childCount(); ++f)
            results.splice(results.end(), ResultRows::ResultsBelowFolder(ip_row->child(f)));
    return results;
}

} // namespace

void SearchResultsForm::OnContextMenuRequested(QPoint i_point)
{
    auto* tree = qobject_cast<QTreeWidget*>(sender());
    QTreeWidgetItem* row = tree ? tree->itemAt(i_point) : nullptr;
    if (!row)
        return;
    QMenu menu;
    SearchResultMenuOptions downloads(&menu, row, m_searchText, nullptr);
    UserMenuOptions user(&menu, MenuUser(row), nullptr);
    menu.exec(tree->viewport()->mapToGlobal(i_point));
}

// The rows are marked by the Search tab when the downloads are added.
void SearchResultsForm::OnResultDoubleClicked(QTreeWidgetItem* ip_row, int)
{
    if (!ip_row)
        return;
    bool single = false;
    ItemList results = DoubleClickResults(ip_row, single);
    results.sort(&SearchResultsForm::CompareSearchResults);
    for (const Item& result : results)
        if (single || !ResultDownloads::IsExcluded(result))
            ResultDownloads::Queue(result, single, m_searchText);
}

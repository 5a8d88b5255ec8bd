/*
 * Adds the download entries to a row's context menu and queues what they ask for. The constructor
 * picks the entries by the kind of the clicked row; the slots then work on the tree's whole
 * selection, except for the folder dialog, which looks only at the clicked row. Queued results go
 * to ResultDownloads with the search text, and their rows get the download icon. The row pointer
 * is kept, not owned, so the row must still exist when an entry is chosen.
 */
#include "SearchResultMenuOptions.h"

#include "ResultDownloads.h"
#include "ResultRows.h"
#include "SearchResultListItem.h"
#include "store/Log.h"
#include "ui_services/SettingValue.h"
#include "views/browse/DownloadFilesInFolderDialog.h"

#include <QMenu>
#include <QTreeWidget>

using ResultRows::Kind;

namespace {

const char* const kDownloadIcon = ":/icons/download_icon";
const char* const kLogArea = "OnDownloadFolder";

void MarkQueued(QTreeWidgetItem* ip_row)
{
    // A result queued through its folder may have no row, and then there is nothing to mark.
    if (ip_row)
        ip_row->setIcon(SearchResultListItem::FileColumn, QIcon(kDownloadIcon));
}

void LogStep(const QString& i_text)
{
    Log(kLogArea, 2, i_text);
}

// The second argument is either empty or "not ", giving "User item is null." or "User item is not
// null."
QString NullText(const char* i_what, const Item& i_item)
{
    return QString("%1 item is %2null.").arg(i_what, i_item.IsNull() ? "" : "not ");
}

} // namespace

SearchResultMenuOptions::SearchResultMenuOptions(QMenu* ip_menu, QTreeWidgetItem* ip_row,
                                                 const QString& i_searchText, QObject* ip_parent)
    : QObject(ip_parent), mp_row(ip_row), m_searchText(i_searchText)
{
    // A user row gets neither entry. The actions call slots of this object, so it must live until
    // the menu has finished.
    const Kind kind = ResultRows::KindOf(ip_row);
    if (kind == Kind::File)
        ip_menu->addAction(QIcon(kDownloadIcon), "Download File(s)", this, &SearchResultMenuOptions::OnDownloadFile);
    if (kind == Kind::File || kind == Kind::Folder)
        ip_menu->addAction(QIcon(":/icons/downloads_icon"), "Download Folder(s)", this,
                           &SearchResultMenuOptions::OnDownloadFolder);
}

// Rows that are no file rows are passed over; every file row is queued.
void SearchResultMenuOptions::OnDownloadFile()
{
    const QList<QTreeWidgetItem*> selected = mp_row->treeWidget()->selectedItems();
    // Counts selected rows of every kind, so one file row together with one folder row is not
    // single, although only one file is queued.
    const bool single = selected.size() == 1;
    for (QTreeWidgetItem* row : selected) {
        const Item result = ResultRows::ResultOf(row);
        if (result.IsNull())
            continue;
        ResultDownloads::Queue(result, single, m_searchText);
        MarkQueued(row);
    }
}

void SearchResultMenuOptions::OnDownloadFolder()
{
    // The setting is read at each click, so a change takes effect without reopening the view.
    if (SettingIsYes("use_download_folder_dialog"))
        OpenFolderDialog();
    else
        QueueFolderResults(SelectedFolderResults());
}

// The dialog for the clicked row's user and folder, when both are found.
void SearchResultMenuOptions::OpenFolderDialog()
{
    Log(kLogArea, 1, QString("Initiating folder download for tree node %1").arg(quintptr(mp_row)));
    Item user;
    Item folder;
    const Kind kind = ResultRows::KindOf(mp_row);
    if (kind == Kind::File) {
        LogStep("Recognized as file node.");
        const Item result = ResultRows::ResultOf(mp_row);
        // A file row finds its user through the answer its result came in; a folder row, below,
        // goes through its parent user node instead.
        user = result.HasItem("search_results").HasItem("user");
        folder = result.HasItem("search_result_file_folder");
    } else if (kind == Kind::Folder) {
        LogStep("Recognized as folder node.");
        const Item node = ResultRows::NodeOf("search_results_folder_node", mp_row);
        user = node.HasItem("search_results_user_node").HasItem("user");
        folder = node.HasItem("search_result_file_folder");
    }
    LogStep(NullText("User", user));
    LogStep(NullText("Folder", folder));
    // Rows of other kinds leave both items null and end here too.
    if (user.IsNull() || folder.IsNull()) {
        LogStep("Giving up.");
        return;
    }
    // The dialog has no parent and show() doesn't block, so it stays open after this short-lived
    // object is gone. It gets the names as text, not the store items.
    LogStep("Opening dialog.");
    (new DownloadFilesInFolderDialog(user.AsString(), folder.AsStdString(), nullptr))->show();
}

// A folder row gives all its file rows, hidden ones too; a file row gives
// every file of its folder in the same user's answer, with a row or not.
ItemSet SearchResultMenuOptions::SelectedFolderResults() const
{
    // Collecting into a set keeps a file from being queued twice when both its own row and its
    // folder's row are selected.
    ItemSet results;
    for (QTreeWidgetItem* row : mp_row->treeWidget()->selectedItems()) {
        const Kind kind = ResultRows::KindOf(row);
        if (kind == Kind::Folder) {
            for (const Item& result : ResultRows::ResultsBelowFolder(row))
                results.insert(result);
        } else if (kind == Kind::File) {
            const Item result = ResultRows::ResultOf(row);
            results.Add(d.GetItems(result.HasItem("search_result_file_folder"), result.HasItem("search_results"),
                                   "search_result"));
        }
    }
    return results;
}

// By file name, case-sensitive; excluded extensions are skipped silently.
void SearchResultMenuOptions::QueueFolderResults(const ItemSet& i_results)
{
    for (const Item& result : i_results.SortAlphabeticBy("search_result_file_name", true, true)) {
        if (ResultDownloads::IsExcluded(result))
            continue;
        // Always passed as not single, even when the folder holds just one file.
        ResultDownloads::Queue(result, false, m_searchText);
        MarkQueued(ResultRows::RowOf(result.HasItem("search_result_node")));
    }
}

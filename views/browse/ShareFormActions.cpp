// The share view's downloads, menus and tool bar actions.
#include "ShareForm.h"

#include "SharesForm.h"
#include "ui_ShareForm.h"

#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/ActionSetToolBar.h"

#include <QMenu>
#include <vector>

namespace {

// Turns double-clicks, menu choices and tool bar actions into downloads or tree commands. A row is
// first resolved to its share item by FileOfRow or FolderOfRow, and the item's names and size then
// go to the transfer queue. Single files are queued directly, while a folder is walked with
// everything below it and filtered by file ending.
const char* const kDownloadIcon = ":/icons/download_icon";
const char* const kTransferIcon = ":/icons/transfer_icon";

// The icon means that the file was handed to the queue, not that its transfer is finished. It
// belongs to the row, so refilling the file list loses it.
void MarkDownloaded(QTreeWidgetItem* ip_row)
{
    ip_row->setIcon(0, QIcon(kDownloadIcon));
}

} // namespace

void ShareForm::OnFileDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    DownloadFile(ip_item);
}

void ShareForm::OnDownloadFile()
{
    for (QTreeWidgetItem* row : mp_ui->fileList->selectedItems())
        DownloadFile(row);
}

// A single file is queued whatever its ending.
void ShareForm::DownloadFile(QTreeWidgetItem* ip_row)
{
    const Item file = FileOfRow(ip_row);
    if (file.IsNull() || !transferQueueManager)
        return;
    // The path comes from the file's own folder item, not from the tree's current row.
    const Item folder = file.HasItem("user_share_folder");
    transferQueueManager->AddDownload(m_user, file.HasItem("user_share_file_name").AsStdString(),
                                      folder.HasItem("user_share_folder_name").AsStdString(),
                                      file.HasItem("file_size").AsInt64(), true, 0, "");
    MarkDownloaded(ip_row);
}

// The setting is read at the moment of the double-click.
void ShareForm::OnFolderDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    if (!Settings::IsYes("download_folders_on_double_click"))
        return;
    const Item folder = FolderOfRow(ip_item);
    if (folder.IsNotNull())
        DownloadFolder(folder, false);
}

void ShareForm::OnDownloadFolder()
{
    for (QTreeWidgetItem* row : mp_ui->folderTree->selectedItems()) {
        const Item folder = FolderOfRow(row);
        if (folder.IsNotNull())
            DownloadFolder(folder, false);
    }
}

// The chosen folder's files keep save level 0, those of every folder below
// it level 1. Folders are visited in the order a recursive walk would take,
// with an explicit stack.
void ShareForm::DownloadFolder(const Item& i_folder, bool i_below)
{
    std::vector<std::pair<Item, bool>> stack{{i_folder, i_below}};
    while (!stack.empty()) {
        // The pair is copied, so it outlives the pop and the pushes that follow.
        const auto [folder, below] = stack.back();
        stack.pop_back();
        DownloadFolderFiles(folder, below);
        const ItemSet subfolders = SubfoldersOf(folder);
        // Pushed in reverse so that the first subfolder is popped first. If A holds B and C, and B
        // holds D, C and B are pushed, B is popped and pushes D, and the order is A, B, D, C.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.emplace_back(*it, true);
    }
}

// Files with an excluded ending are skipped without a message; the rows the
// file list still shows are marked.
void ShareForm::DownloadFolderFiles(const Item& i_folder, bool i_below)
{
    if (!transferQueueManager)
        return;
    const std::string folderPath = i_folder.HasItem("user_share_folder_name").AsStdString();
    for (const Item& file : i_folder.GetItems("user_share_file").SortAlphabeticBy("user_share_file_name", true, true)) {
        const Item name = file.HasItem("user_share_file_name");
        if (transferQueueManager->HasExcludedDownloadExtension(name.AsString()))
            continue;
        transferQueueManager->AddDownload(m_user, name.AsStdString(), folderPath, file.HasItem("file_size").AsInt64(),
                                          false, i_below ? 1 : 0, "");
        // A file has a node only while its row is in the list, so files of folders not on display
        // are queued without an icon.
        const Item node = file.HasItem("user_share_file_node");
        if (node.IsNotNull())
            MarkDownloaded(node.AsPtr<QTreeWidgetItem>());
    }
}

void ShareForm::OnFolderContextMenuRequested(QPoint i_point)
{
    QTreeWidget* tree = mp_ui->folderTree;
    // The point only decides whether a menu opens; the download works on the tree's selection.
    if (!tree->itemAt(i_point))
        return;
    QMenu menu;
    menu.addAction(QIcon(kTransferIcon), "Download Folder", this, &ShareForm::OnDownloadFolder);
    // The requested point is in viewport coordinates, hence the mapping through the viewport. exec
    // returns once the menu is closed, so a menu on the stack lives long enough.
    menu.exec(tree->viewport()->mapToGlobal(i_point));
}

void ShareForm::OnFileContextMenuRequested(QPoint i_point)
{
    // This menu opens over blank space too; with nothing selected, OnDownloadFile then does
    // nothing.
    QMenu menu;
    menu.addAction(QIcon(kTransferIcon), "Download File(s)", this, &ShareForm::OnDownloadFile);
    menu.exec(mp_ui->fileList->viewport()->mapToGlobal(i_point));
}

void ShareForm::OnActionBarTriggered(QWidget* ip_widget, QString i_action)
{
    // The tool bar is shared and names the widget an action is for, so other views' actions are
    // ignored. ShowRows makes the connection, so no action arrives before the tree is shown.
    if (ip_widget != this)
        return;
    if (i_action == "expand_level")
        mp_panel->ExpandLevel();
    else if (i_action == "collapse_all")
        mp_panel->CollapseAll();
    else if (i_action == "expand_all")
        mp_panel->ExpandAll();
    else if (i_action == "save_to_file")
        SaveToFile();
    else if (i_action == "rebrowse_user" && sharesForm)
        sharesForm->ReopenShareBrowse(m_user);
}

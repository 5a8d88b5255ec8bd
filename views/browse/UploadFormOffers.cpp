// The upload view's offers of files and folders, its menus and its tool bar
// actions.
#include "UploadForm.h"

#include "ui_UploadForm.h"

#include "store/ToQString.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/ActionSetToolBar.h"

#include <QMenu>
#include <QSet>
#include <vector>

namespace {

const char* const kUploadIcon = ":/icons/upload_icon";
const char* const kTransferIcon = ":/icons/transfer_icon";

// The queue decides and logs a refusal itself; the row is marked as
// offered whatever it decided.
void Offer(const QString& i_user, const Item& i_file)
{
    if (transferQueueManager)
        transferQueueManager->AddUpload(i_user, ToQString(SharePathOf(i_file)));
}

void MarkOffered(QTreeWidgetItem* ip_row)
{
    ip_row->setIcon(0, QIcon(kUploadIcon));
}

QSet<QTreeWidgetItem*> RowsOf(const QTreeWidget* ip_list)
{
    QSet<QTreeWidgetItem*> rows;
    for (int i = 0; i < ip_list->topLevelItemCount(); ++i)
        rows.insert(ip_list->topLevelItem(i));
    return rows;
}

} // namespace

void UploadForm::OnFileDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    UploadFile(ip_item);
}

void UploadForm::OnUploadFile()
{
    for (QTreeWidgetItem* row : mp_ui->fileList->selectedItems())
        UploadFile(row);
}

void UploadForm::UploadFile(QTreeWidgetItem* ip_row)
{
    const Item file = FileOfRow(ip_row);
    if (file.IsNull())
        return;
    Offer(m_user, file);
    MarkOffered(ip_row);
}

// The tree opens or closes the row as usual as well.
void UploadForm::OnFolderDoubleClicked(QTreeWidgetItem* ip_item, int)
{
    const Item folder = FolderOfRow(ip_item);
    if (folder.IsNotNull())
        UploadFolder(folder);
}

void UploadForm::OnUploadFolder()
{
    for (QTreeWidgetItem* row : mp_ui->folderTree->selectedItems()) {
        const Item folder = FolderOfRow(row);
        if (folder.IsNotNull())
            UploadFolder(folder);
    }
}

// Folders are visited in the order a recursive walk would take, with an
// explicit stack, so that a deep chain of folders cannot exhaust the call stack.
void UploadForm::UploadFolder(const Item& i_folder)
{
    std::vector<Item> stack{i_folder};
    while (!stack.empty()) {
        const Item folder = stack.back();
        stack.pop_back();
        UploadFolderFiles(folder);
        const ItemSet subfolders = SubfoldersOf(folder);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(*it);
    }
}

// Every file is offered, whatever its ending; then the rows that the file
// list shows at this moment for those files are marked.
void UploadForm::UploadFolderFiles(const Item& i_folder)
{
    const ItemSet files = i_folder.GetItems("user_share_file");
    for (const Item& file : files)
        Offer(m_user, file);
    const QSet<QTreeWidgetItem*> shown = RowsOf(mp_ui->fileList);
    for (const Item& file : files) {
        const Item node = file.HasItem("user_share_file_node");
        if (node.IsNotNull() && shown.contains(node.AsPtr<QTreeWidgetItem>()))
            MarkOffered(node.AsPtr<QTreeWidgetItem>());
    }
}

void UploadForm::OnFolderContextMenuRequested(QPoint i_point)
{
    QTreeWidget* tree = mp_ui->folderTree;
    if (!tree->itemAt(i_point))
        return;
    QMenu menu;
    menu.addAction(QIcon(kTransferIcon), "Upload Folder", this, &UploadForm::OnUploadFolder);
    menu.exec(tree->viewport()->mapToGlobal(i_point));
}

void UploadForm::OnFileContextMenuRequested(QPoint i_point)
{
    QMenu menu;
    menu.addAction(QIcon(kTransferIcon), "Upload File(s)", this, &UploadForm::OnUploadFile);
    menu.exec(mp_ui->fileList->viewport()->mapToGlobal(i_point));
}

void UploadForm::OnActionBarTriggered(QWidget* ip_widget, QString i_action)
{
    if (ip_widget != this)
        return;
    if (i_action == "expand_level")
        ExpandLevel();
    else if (i_action == "collapse_all")
        CollapseAll();
    else if (i_action == "expand_all")
        ExpandAll();
}

void UploadForm::ExpandLevel()
{
    mp_panel->ExpandLevel();
}

void UploadForm::CollapseAll()
{
    mp_panel->CollapseAll();
}

void UploadForm::ExpandAll()
{
    mp_panel->ExpandAll();
}

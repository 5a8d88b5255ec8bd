// The folder tree and file list of a share view: rows, bindings, the
// current folder's files and level-wise expanding.
#include "ShareTreePanel.h"

#include "SharedUserFolderWidgetItem.h"

#include "shares/SharedFoldersManager.h"
#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "store/ToQString.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/ShownNameDelegate.h"
#include "views/search/FilterParser.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

namespace {

const char* const kLockIcon = ":/icons/lock_icon";
const int kFileColumnWidth = 200;
const int kSizeColumnWidth = 70;

Item BoundItem(const char* i_nodeType, const QTreeWidgetItem* ip_row, TypeName i_boundType)
{
    if (!ip_row)
        return Item();
    ::Type* nodes = d.HasType(i_nodeType);
    return nodes ? nodes->HasItem(Value(ip_row)).HasItem(i_boundType) : Item();
}

// Rows detached level by level and then deleted one at a time, so that a
// very deep tree never deletes itself recursively.
void DeleteRowsFlat(QList<QTreeWidgetItem*> rows)
{
    for (int i = 0; i < rows.size(); ++i)
        rows.append(rows[i]->takeChildren());
    qDeleteAll(rows);
}

} // namespace

QString ShareSizeText(qint64 i_size)
{
    return i_size == 0 ? QString() : CommafyNumber(i_size);
}

Item FolderOfRow(const QTreeWidgetItem* ip_row)
{
    return BoundItem("user_share_folder_node", ip_row, "user_share_folder");
}

Item FileOfRow(const QTreeWidgetItem* ip_row)
{
    return BoundItem("user_share_file_node", ip_row, "user_share_file");
}

ItemSet SubfoldersOf(const Item& i_folder)
{
    return i_folder.GetItems("user_share_folder_child").GetItems("user_share_folder_parent").GetItems(
        "user_share_folder");
}

std::string SharePathOf(const Item& i_file)
{
    return i_file.HasItem("user_share_folder").HasItem("user_share_folder_name").AsStdString() + "\\" +
           i_file.HasItem("user_share_file_name").AsStdString();
}

ShareTreePanel::ShareTreePanel(QWidget* ip_owner, QTreeWidget* ip_folderTree, QTreeWidget* ip_fileList,
                               QLineEdit* ip_filterEdit)
    : mp_owner(ip_owner), mp_folderTree(ip_folderTree), mp_fileList(ip_fileList), mp_filterEdit(ip_filterEdit)
{
    ShownNameDelegate::Install(mp_folderTree);
    ShownNameDelegate::Install(mp_fileList);
    // The folder column grows with the deepest shown row, so that a deep
    // tree scrolls sideways instead of cutting its rows off.
    mp_folderTree->header()->setStretchLastSection(false);
    mp_folderTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

void ShareTreePanel::SetUpFileList()
{
    mp_fileList->setSortingEnabled(true);
    mp_fileList->sortByColumn(0, Qt::AscendingOrder);
    mp_fileList->setColumnWidth(0, kFileColumnWidth);
    mp_fileList->setColumnWidth(1, kSizeColumnWidth);
    mp_fileList->header()->setStretchLastSection(true);
    m_sortingModel.SetColumnSortingNumeric(1);
    m_sortingModel.SetColumnSortingNumeric(2);
}

// The rows are built apart from the tree and added at once, with the
// tree's screen updates suspended.
void ShareTreePanel::BuildFolderRows(const std::vector<Item>& i_folders, bool i_lockPrivate)
{
    for (const Item& folder : i_folders)
        AddFolderRow(folder, i_lockPrivate);
    FinishFolderRows();
    if (ExpandsNewShares())
        mp_folderTree->expandAll();
}

void ShareTreePanel::AddFolderRow(const Item& i_folder, bool i_lockPrivate)
{
    const std::string path = i_folder.HasItem("user_share_folder_name").AsStdString();
    auto* parent = static_cast<SharedUserFolderWidgetItem*>(ParentRow(path));
    const int depth = parent ? parent->Depth() + 1 : 0;
    m_deepestDepth = std::max(m_deepestDepth, depth);
    m_depthSum += depth;
    auto* row = new SharedUserFolderWidgetItem(i_folder.IsConnected("is_private"), depth);
    row->setText(0, ToQString(GetFileName(path)));
    d.GetType("user_share_folder_node")->GetItem(Value(static_cast<QTreeWidgetItem*>(row))) += i_folder;
    if (i_lockPrivate && row->IsPrivate())
        row->setIcon(0, QIcon(kLockIcon));
    if (parent)
        parent->addChild(row);
    else
        m_pendingTopLevel.append(row);
}

void ShareTreePanel::FinishFolderRows()
{
    mp_folderTree->setUpdatesEnabled(false);
    mp_folderTree->addTopLevelItems(m_pendingTopLevel);
    m_pendingTopLevel.clear();
    mp_folderTree->setUpdatesEnabled(true);
    m_expandLevel = 0;
}

bool ShareTreePanel::ExpandsNewShares()
{
    return Settings::IsYes("expand_new_shares");
}

// The row of the parent path's folder on the shown share; null when the
// path has no parent, or the parent is no folder of the share or has no row.
// The name lookup creates nothing.
QTreeWidgetItem* ShareTreePanel::ParentRow(const std::string& i_path) const
{
    const std::string parentPath = GetParentFolder(i_path);
    if (parentPath == i_path)
        return nullptr;
    const Item name = d.GetType("user_share_folder_name")->HasItem(Value(parentPath));
    if (name.IsNull())
        return nullptr;
    const Item parent = name.GetItems("user_share_folder").Connected(m_share);
    const Item node = parent.HasItem("user_share_folder_node");
    return node.IsNotNull() ? node.AsPtr<QTreeWidgetItem>() : nullptr;
}

void ShareTreePanel::DeleteRows()
{
    ClearFileList();
    DeleteRowsFlat(mp_folderTree->invisibleRootItem()->takeChildren());
    DeletePendingRows();
}

void ShareTreePanel::DeletePendingRows()
{
    DeleteRowsFlat(m_pendingTopLevel);
    m_pendingTopLevel.clear();
}

// Each row takes its binding with it.
void ShareTreePanel::ClearFileList()
{
    mp_fileList->clear();
}

// Words found in the names of the current folder and the folders above it
// need not occur in a file's name.
void ShareTreePanel::FillFileList(QTreeWidgetItem* ip_current)
{
    ClearFileList();
    const Item folder = FolderOfRow(ip_current);
    if (folder.IsNull())
        return;
    FilterParser filter;
    filter.Parse(mp_filterEdit->text());
    for (const QTreeWidgetItem* row = ip_current; row; row = row->parent()) {
        FilterParser residual;
        filter.IsMatching(row->text(0), &residual, Item());
        filter = residual;
    }
    mp_fileList->setSortingEnabled(false);
    for (const Item& file : folder.GetItems("user_share_file"))
        if (filter.IsMatching(file.HasItem("user_share_file_name").AsString(), nullptr, file) == 0)
            AddFileRow(file);
    mp_fileList->setSortingEnabled(true);
}

void ShareTreePanel::AddFileRow(const Item& i_file)
{
    auto* row = new SharedUserFileWidgetItem(mp_fileList);
    row->setText(0, i_file.HasItem("user_share_file_name").AsString());
    row->setText(1, ShareSizeText(i_file.HasItem("file_size").AsInt64()));
    row->setText(2, SharedFoldersManager::GetFileItemDisplayString(i_file));
    row->SetSortingModel(&m_sortingModel);
    d.GetType("user_share_file_node")->GetItem(Value(static_cast<QTreeWidgetItem*>(row))) += i_file;
}

// Rows down to the current level are expanded, deeper ones collapsed; the
// level is counted after the expansion.
void ShareTreePanel::ExpandLevel()
{
    if (m_expandLevel == m_deepestDepth)
        return;
    mp_folderTree->expandToDepth(m_expandLevel);
    ++m_expandLevel;
    if (actionBar)
        actionBar->SetWidgetActionText(mp_owner, "expand_level", QString("Expand Level [%1]").arg(m_expandLevel));
}

void ShareTreePanel::ExpandAll()
{
    mp_folderTree->expandAll();
    ResetExpandLevel();
}

void ShareTreePanel::CollapseAll()
{
    mp_folderTree->collapseAll();
    ResetExpandLevel();
}

void ShareTreePanel::ResetExpandLevel()
{
    m_expandLevel = 0;
    if (actionBar)
        actionBar->SetWidgetActionText(mp_owner, "expand_level", "Expand Level");
}

#pragma once

#include "store/Data.h"
#include "ui_services/ColumnSortingModel.h"

#include <QList>
#include <QString>
#include <vector>

class FilterParser;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The folder tree, the current folder's file list and the filter line that
// the browsed-share view and the upload view have in common. Rows are bound
// to the share's items by node items whose value is the row's address, and
// each row takes its binding with it when it is deleted.
class ShareTreePanel {
public:
    // ip_owner is the view the tool bar knows; none of the widgets is owned.
    ShareTreePanel(QWidget* ip_owner, QTreeWidget* ip_folderTree, QTreeWidget* ip_fileList, QLineEdit* ip_filterEdit);
    ShareTreePanel(const ShareTreePanel&) = delete;
    ShareTreePanel& operator=(const ShareTreePanel&) = delete;

    // The file list sorted by name, with numeric size and attribute columns.
    void SetUpFileList();

    void SetShare(const Item& i_share) { m_share = i_share; }
    const Item& Share() const { return m_share; }

    // Adds a row for each folder in the given order: below its parent's row
    // when the parent folder is on the share and already has one, top-level
    // otherwise. Private folders show a lock only with i_lockPrivate.
    // Expands every row when new shares are to be shown expanded.
    void BuildFolderRows(const std::vector<Item>& i_folders, bool i_lockPrivate);
    // The same in pieces, for a tree built over several event-loop turns:
    // the rows wait apart from the tree until FinishFolderRows adds them,
    // collapsed; the caller expands them when new shares are to be expanded.
    void AddFolderRow(const Item& i_folder, bool i_lockPrivate);
    void FinishFolderRows();
    static bool ExpandsNewShares();
    // The sum of the depths of the rows added, top-level rows counting 0.
    qint64 DepthSum() const { return m_depthSum; }
    // Deletes every folder row and file row now, without deep recursion,
    // the rows still waiting to be added too.
    void DeleteRows();

    // Lists the files of the row's folder that the filter lets through.
    void FillFileList(QTreeWidgetItem* ip_current);
    void ClearFileList();

    // Filters the folder tree and refreshes the file list of the current row.
    void ApplyFilter(const QString& i_text);
    // Hides or shows a folder row with its subtree; true when it stays visible.
    bool FilterFolderNode(QTreeWidgetItem* ip_row, const FilterParser& i_filter);

    // The tool bar's folder-tree actions for the owner view.
    void ExpandLevel();
    void ExpandAll();
    void CollapseAll();

    int DeepestDepth() const { return m_deepestDepth; }

private:
    QTreeWidgetItem* ParentRow(const std::string& i_path) const;
    void DeletePendingRows();
    void AddFileRow(const Item& i_file);
    void ResetExpandLevel();

    QWidget* mp_owner;
    QTreeWidget* mp_folderTree;
    QTreeWidget* mp_fileList;
    QLineEdit* mp_filterEdit;
    Item m_share;
    int m_deepestDepth = 0;
    qint64 m_depthSum = 0;
    // Top-level rows made by AddFolderRow, not yet in the tree.
    QList<QTreeWidgetItem*> m_pendingTopLevel;
    int m_expandLevel = 0;
    ColumnSortingModel m_sortingModel;
};

// A file size with "," between groups of three digits; empty for 0 bytes.
QString ShareSizeText(qint64 i_size);
// The folder item a row of a share view's tree shows, or the null item.
Item FolderOfRow(const QTreeWidgetItem* ip_row);
// The file item a row of a share view's file list shows, or the null item.
Item FileOfRow(const QTreeWidgetItem* ip_row);
// The subfolders of a share's folder, reached through its link records.
ItemSet SubfoldersOf(const Item& i_folder);
// The share's path of a file: its folder's name, a backslash, its name.
std::string SharePathOf(const Item& i_file);

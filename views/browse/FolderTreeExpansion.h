#pragma once

#include <QHeaderView>
#include <QtGlobal>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// Expands every row of a folder tree over several calls. The tree's layout
// of expanded rows costs the sum of their depths, paid at once by a full
// expansion: a shallow tree is expanded in one pass, a deep one a row at a
// time in tree order, each row's expansion laying out only its own children
// and its ancestors' counts. The tree's rows must stay as they are until
// the expansion is done.
class FolderTreeExpansion {
public:
    // i_depthSum: the sum of the rows' depths, top-level rows counting 0.
    FolderTreeExpansion(QTreeWidget* ip_tree, qint64 i_depthSum);

    // Expands the next rows; true once every row is expanded.
    bool ExpandSome();

private:
    void Start();
    void HoldColumnSizing();
    void RestoreColumnSizing();

    QTreeWidget* mp_tree;
    qint64 m_depthSum;
    bool m_started = false;
    // The rows still to expand, the next one last.
    std::vector<QTreeWidgetItem*> m_pending;
    // The columns' sizing, held while the rows are expanded one by one.
    std::vector<QHeaderView::ResizeMode> m_columnModes;
};

// Expanding a whole folder tree without one long layout pass.
#include "FolderTreeExpansion.h"

#include <QTreeWidget>

namespace {

// Depth sums up to this are laid out in one pass of a few milliseconds.
constexpr qint64 kOnePassDepthSum = 2000000;
// Rows expanded by one call when the tree is deep.
constexpr int kRowsPerCall = 16;

} // namespace

FolderTreeExpansion::FolderTreeExpansion(QTreeWidget* ip_tree, qint64 i_depthSum)
    : mp_tree(ip_tree), m_depthSum(i_depthSum)
{
}

bool FolderTreeExpansion::ExpandSome()
{
    if (!m_started) {
        m_started = true;
        if (m_depthSum <= kOnePassDepthSum) {
            mp_tree->expandAll();
            return true;
        }
        Start();
    }
    for (int n = 0; n < kRowsPerCall && !m_pending.empty(); ++n) {
        QTreeWidgetItem* row = m_pending.back();
        m_pending.pop_back();
        if (row->childCount() == 0)
            continue;
        row->setExpanded(true);
        for (int i = row->childCount() - 1; i >= 0; --i)
            m_pending.push_back(row->child(i));
    }
    if (!m_pending.empty())
        return false;
    RestoreColumnSizing();
    return true;
}

// A row expanded while the tree waits for a full layout is only marked, and
// that layout would then pay for every expanded row at once: the layout of
// the collapsed tree is done first.
void FolderTreeExpansion::Start()
{
    HoldColumnSizing();
    mp_tree->doItemsLayout();
    for (int i = mp_tree->topLevelItemCount() - 1; i >= 0; --i)
        m_pending.push_back(mp_tree->topLevelItem(i));
}

// A column sized to its contents would measure the shown rows' texts after
// every row's expansion; it is sized once, when the last row is expanded.
void FolderTreeExpansion::HoldColumnSizing()
{
    QHeaderView* header = mp_tree->header();
    for (int column = 0; column < header->count(); ++column) {
        m_columnModes.push_back(header->sectionResizeMode(column));
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
}

void FolderTreeExpansion::RestoreColumnSizing()
{
    QHeaderView* header = mp_tree->header();
    for (int column = 0; column < int(m_columnModes.size()) && column < header->count(); ++column)
        header->setSectionResizeMode(column, m_columnModes[std::size_t(column)]);
}

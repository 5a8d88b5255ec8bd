/*
 * Orders the rows of a results tree and clears their store nodes when they are destroyed. Cell
 * writes pass through setData, which mirrors them in plain members that the speed and "Free"
 * comparisons read without going back to the cells. Size and bitrate live in the store, so
 * PrepareSortKeys caches them per row before a sort, and KeyFor falls back to a lookup when the
 * cached column differs. A cached key is not refreshed by later store changes, so the keys must be
 * prepared again before each such sort.
 */
#include "SearchResultListItem.h"

#include "store/Data.h"

namespace {

using Row = SearchResultListItem;

const char* const kNodeTypes[] = {"search_results_user_node", "search_results_folder_node", "search_result_node"};

// The result item a file row shows, or the null item for other rows.
Item ResultOf(const QTreeWidgetItem* ip_row)
{
    return d.GetType("search_result_node")->HasItem(Value(ip_row)).HasItem("search_result");
}

// Larger first; rows without a result compare equal.
bool GreaterNumber(const Row::SortKey& i_mine, const Row::SortKey& i_theirs)
{
    return i_mine.m_hasResult && i_theirs.m_hasResult && i_mine.m_number > i_theirs.m_number;
}

} // namespace

SearchResultListItem::SearchResultListItem(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree) {}

SearchResultListItem::SearchResultListItem(QTreeWidgetItem* ip_parent) : QTreeWidgetItem(ip_parent) {}

SearchResultListItem::~SearchResultListItem()
{
    const Value address(static_cast<QTreeWidgetItem*>(this));
    for (const char* type : kNodeTypes) {
        ::Type* nodes = ::d.HasType(type);
        // A type that doesn't exist has no nodes to remove.
        if (!nodes)
            continue;
        const Item node = nodes->HasItem(address);
        if (node.IsNotNull())
            node.Remove();
    }
}

const Row::SortKey& SearchResultListItem::KeyFor(int i_column, SortKey& io_scratch) const
{
    // The initial -1 matches no column, so an unprepared row falls through to the lookup, as does
    // one prepared for "Size" when "Attributes" is sorted.
    if (m_keyColumn == i_column)
        return m_key;
    SortKey& key = io_scratch;
    const Item result = ResultOf(this);
    key.m_hasResult = result.IsNotNull();
    if (i_column == SizeColumn)
        key.m_number = result.HasItem("file_size").AsInt64();
    else if (key.m_hasResult)
        key.m_number = result.HasItem("bitrate").AsInt();
    return key;
}

bool SearchResultListItem::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    // Every row of a results tree is one of these.
    const auto& other = static_cast<const SearchResultListItem&>(i_other);
    SortKey mine;
    SortKey theirs;
    switch (column) {
    case SpeedColumn:
        return m_speed < other.m_speed;
    case FreeColumn:
        return FreeLess(other);
    case SizeColumn:
    case AttributesColumn:
        // The test is reversed: 700 counts as less than 300, so an ascending sort puts the larger
        // number on top.
        return GreaterNumber(KeyFor(column, mine), other.KeyFor(column, theirs));
    default:
        return text(column).toLower() < i_other.text(column).toLower();
    }
}

void SearchResultListItem::setData(int i_column, int i_role, const QVariant& i_value)
{
    // The base class stores the value first; the members below are only copies for fast reading.
    QTreeWidgetItem::setData(i_column, i_role, i_value);
    if (i_role == Qt::UserRole && i_column == FreeColumn)
        m_private = i_value.toBool();
    if (i_role != Qt::DisplayRole && i_role != Qt::EditRole)
        return;
    if (i_column == FreeColumn)
        m_free = i_value.toString();
    else if (i_column == SpeedColumn)
        m_speed = i_value.toString().toDouble();
    else if (i_column == FolderColumn)
        m_folder = i_value.toString();
    else if (i_column == FileColumn)
        m_file = i_value.toString();
}

// Descending, this gives: public before private, free slot first, then the
// shorter queue, then the faster user, then file names in ascending order.
bool SearchResultListItem::FreeLess(const SearchResultListItem& i_other) const
{
    if (m_private != i_other.m_private)
        return m_private;
    if (m_free == i_other.m_free) {
        if (m_speed != i_other.m_speed)
            return m_speed < i_other.m_speed;
        // Operands are swapped so that a descending sort lists names from A to Z.
        return i_other.m_file < m_file;
    }
    if (m_free == QLatin1String("Y"))
        return false;
    if (i_other.m_free == QLatin1String("Y"))
        return true;
    // The longer queue is the lesser: 10 against 3 gives true, so descending order shows 3 first.
    // Text that is no number counts as 0.
    return m_free.toInt() > i_other.m_free.toInt();
}

void SearchResultListItem::PrepareSortKey(int i_column)
{
    // Without this reset, KeyFor would hand back the old key when the same column is prepared
    // again.
    m_keyColumn = -1;
    SortKey key;
    m_key = KeyFor(i_column, key);
    m_keyColumn = i_column;
    for (int i = 0; i < childCount(); ++i)
        if (auto* row = dynamic_cast<SearchResultListItem*>(child(i)))
            row->PrepareSortKey(i_column);
}

void SearchResultListItem::PrepareSortKeys(QTreeWidget* ip_tree, int i_column)
{
    // The other columns compare members or cell text and need no store lookup.
    if (i_column != SizeColumn && i_column != AttributesColumn)
        return;
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        if (auto* row = dynamic_cast<SearchResultListItem*>(ip_tree->topLevelItem(i)))
            row->PrepareSortKey(i_column);
}

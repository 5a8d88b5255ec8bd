#include "SearchResultListItem.h"

#include "store/Data.h"

namespace {

const char* const kNodeTypes[] = {"search_results_user_node", "search_results_folder_node", "search_result_node"};

double Speed(const QTreeWidgetItem& i_row)
{
    return i_row.text(SearchResultListItem::SpeedColumn).toDouble();
}

bool IsPrivate(const QTreeWidgetItem& i_row)
{
    return i_row.data(SearchResultListItem::FreeColumn, Qt::UserRole).toBool();
}

// The result item a file row shows, or the null item for other rows.
Item ResultOf(const QTreeWidgetItem* ip_row)
{
    return d.GetType("search_result_node")->HasItem(Value(ip_row)).HasItem("search_result");
}

qint64 FileSize(const Item& i_result)
{
    return i_result.HasItem("file_size").AsInt64();
}

qint64 Bitrate(const Item& i_result)
{
    return i_result.HasItem("bitrate").AsInt();
}

// Whether this row's result has the larger value; rows without a result
// compare equal. Larger comes first in ascending order.
bool GreaterBy(const QTreeWidgetItem* ip_this, const QTreeWidgetItem* ip_other, qint64 (*i_read)(const Item&))
{
    const Item mine = ResultOf(ip_this);
    const Item theirs = ResultOf(ip_other);
    if (mine.IsNull() || theirs.IsNull())
        return false;
    return i_read(mine) > i_read(theirs);
}

} // namespace

SearchResultListItem::SearchResultListItem(QTreeWidget* ip_tree) : QTreeWidgetItem(ip_tree) {}

SearchResultListItem::SearchResultListItem(QTreeWidgetItem* ip_parent) : QTreeWidgetItem(ip_parent) {}

SearchResultListItem::~SearchResultListItem()
{
    const Value address(static_cast<QTreeWidgetItem*>(this));
    for (const char* type : kNodeTypes) {
        ::Type* nodes = ::d.HasType(type);
        if (!nodes)
            continue;
        const Item node = nodes->HasItem(address);
        if (node.IsNotNull())
            node.Remove();
    }
}

bool SearchResultListItem::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    switch (column) {
    case FreeColumn:
        return FreeLess(i_other);
    case SpeedColumn:
        return Speed(*this) < Speed(i_other);
    case SizeColumn:
        return GreaterBy(this, &i_other, FileSize);
    case AttributesColumn:
        return GreaterBy(this, &i_other, Bitrate);
    default:
        return text(column).toLower() < i_other.text(column).toLower();
    }
}

// Descending, this gives: public before private, free slot first, then the
// shorter queue, then the faster user, then file names in ascending order.
bool SearchResultListItem::FreeLess(const QTreeWidgetItem& i_other) const
{
    const bool mine = IsPrivate(*this);
    const bool theirs = IsPrivate(i_other);
    if (mine != theirs)
        return mine;
    const QString free = text(FreeColumn);
    const QString otherFree = i_other.text(FreeColumn);
    if (free == otherFree) {
        const double speed = Speed(*this);
        const double otherSpeed = Speed(i_other);
        if (speed != otherSpeed)
            return speed < otherSpeed;
        return i_other.text(FileColumn) < text(FileColumn);
    }
    if (free == "Y")
        return false;
    if (otherFree == "Y")
        return true;
    return free.toInt() > otherFree.toInt();
}

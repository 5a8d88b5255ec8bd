// Rows of the share views that take their binding items with them.
#include "SharedUserFolderWidgetItem.h"

#include "store/Data.h"

void RemoveRowBinding(const char* i_nodeType, const QTreeWidgetItem* ip_row)
{
    ::Type* nodes = ::d.HasType(i_nodeType);
    // A type that is not in the store has no bindings to remove.
    if (!nodes)
        return;
    const Item node = nodes->HasItem(Value(ip_row));
    if (node.IsNotNull())
        node.Remove();
}

SharedUserFolderWidgetItem::SharedUserFolderWidgetItem(bool i_private, int i_depth)
    : m_private(i_private), m_depth(i_depth)
{
}

SharedUserFolderWidgetItem::~SharedUserFolderWidgetItem()
{
    // The binding is keyed by this address, which a later row may reuse, so it must not outlive
    // the row.
    RemoveRowBinding("user_share_folder_node", this);
}

bool SharedUserFolderWidgetItem::operator<(const QTreeWidgetItem& i_other) const
{
    const auto* other = dynamic_cast<const SharedUserFolderWidgetItem*>(&i_other);
    // A row of another class counts as public.
    const bool otherPrivate = other && other->m_private;
    // With a public row here and a private other, the result is true: public comes first.
    if (m_private != otherPrivate)
        return otherPrivate;
    return text(0) < i_other.text(0);
}

SharedUserFileWidgetItem::~SharedUserFileWidgetItem()
{
    RemoveRowBinding("user_share_file_node", this);
}

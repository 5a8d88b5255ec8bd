#pragma once

#include "ui_services/TreeWidgetItem.h"

#include <QTreeWidgetItem>

// Removes the binding item of a row of a share view's trees (the node type
// whose value is the row's address), when there is one.
void RemoveRowBinding(const char* i_nodeType, const QTreeWidgetItem* ip_row);

// A folder row of a browsed share. Public folders sort before private ones,
// then by their text, case-sensitive. The row's binding goes with it.
class SharedUserFolderWidgetItem : public QTreeWidgetItem {
public:
    SharedUserFolderWidgetItem(bool i_private, int i_depth);
    ~SharedUserFolderWidgetItem() override;

    bool operator<(const QTreeWidgetItem& i_other) const override;

    bool IsPrivate() const { return m_private; }
    // The number of rows above this one.
    int Depth() const { return m_depth; }

private:
    // Fixed when the row is made: a folder's flag never changes while shown.
    bool m_private;
    int m_depth;
};

// A file row of a browsed share, sorted by the view's column model. Its
// binding goes with it.
class SharedUserFileWidgetItem : public TreeWidgetItem {
public:
    using TreeWidgetItem::TreeWidgetItem;
    ~SharedUserFileWidgetItem() override;
};

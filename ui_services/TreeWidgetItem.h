#pragma once

#include <QString>
#include <QTreeWidgetItem>

class ColumnSortingModel;

// A tree row that sorts the columns its model calls numeric as numbers and
// the others by character code.
class TreeWidgetItem : public QTreeWidgetItem {
public:
    explicit TreeWidgetItem(QTreeWidget* ip_tree);

    void SetSortingModel(ColumnSortingModel* ip_model);
    bool operator<(const QTreeWidgetItem& i_other) const override;

    // The number a numeric column reads from a text: every character that is
    // not a digit 0-9 dropped, the rest as a signed 64-bit decimal; 0 when
    // nothing is left or the digits do not fit.
    static qint64 NumericKey(const QString& i_text);

private:
    ColumnSortingModel* mp_sortingModel = nullptr;
};

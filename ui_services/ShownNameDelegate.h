#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws the cells of a list as usual, but with the text through ShownName:
// the rows keep the names' real characters (for sorting, filtering and
// exports) while the screen shows the bidirectional controls as marks.
class ShownNameDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives the view a delegate of this kind, owned by the view.
    static void Install(QAbstractItemView* ip_view);

    // The text a cell draws (and measures) for its value.
    QString displayText(const QVariant& i_value, const QLocale& i_locale) const override;
};

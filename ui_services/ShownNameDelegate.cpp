// The item delegate that shows names with their bidirectional controls marked.
#include "ShownNameDelegate.h"

#include "store/ShownName.h"

#include <QAbstractItemView>

void ShownNameDelegate::Install(QAbstractItemView* ip_view)
{
    ip_view->setItemDelegate(new ShownNameDelegate(ip_view));
}

QString ShownNameDelegate::displayText(const QVariant& i_value, const QLocale& i_locale) const
{
    return ShownName(QStyledItemDelegate::displayText(i_value, i_locale));
}

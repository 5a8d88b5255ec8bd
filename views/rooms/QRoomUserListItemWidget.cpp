/*
 * Orders a room's users by the column being sorted, looking each user up in the store by the name
 * in column 2. A user the store does not hold counts as 0, as empty text and as having no note.
 */
#include "QRoomUserListItemWidget.h"

#include "store/Data.h"

namespace {

Item UserOf(const QTreeWidgetItem& i_row)
{
    Type* users = d.HasType("user");
    return users ? users->HasItem(Value(i_row.text(2))) : Item();
}

qint32 Number(const QTreeWidgetItem& i_row, TypeName i_attribute)
{
    const Item user = UserOf(i_row);
    return user.IsNotNull() ? qint32(user[i_attribute].AsInt()) : 0;
}

QString Text(const QTreeWidgetItem& i_row, TypeName i_attribute)
{
    const Item user = UserOf(i_row);
    return user.IsNotNull() ? user[i_attribute].AsString() : QString();
}

bool HasNote(const QTreeWidgetItem& i_row)
{
    const Item user = UserOf(i_row);
    return user.IsNotNull() && user.IsConnected("user_note");
}

} // namespace

QRoomUserListItemWidget::QRoomUserListItemWidget(QTreeWidget* ip_list, const QString& i_user)
    : QTreeWidgetItem(ip_list, kType), m_key(i_user.toCaseFolded())
{
    setText(2, i_user);
}

QRoomUserListItemWidget::~QRoomUserListItemWidget() = default;

bool QRoomUserListItemWidget::operator<(const QTreeWidgetItem& i_other) const
{
    const QTreeWidget* list = treeWidget();
    // A row outside a list is compared by name, as in column 2.
    switch (list ? list->sortColumn() : 2) {
    case 1:
        return Text(*this, "country_code").compare(Text(i_other, "country_code"), Qt::CaseInsensitive) < 0;
    case 3:
        // Rows with a note come first; two rows that both have one, or both lack one, rank equal.
        return HasNote(*this) && !HasNote(i_other);
    case 4:
        // The comparison is turned round, so an ascending sort puts 10 files before 2.
        return Number(*this, "shared_file_count") > Number(i_other, "shared_file_count");
    case 5:
        return Number(*this, "average_download_speed") > Number(i_other, "average_download_speed");
    default:
        // The type is checked before the cast, since other rows have no folded key.
        if (i_other.type() == kType)
            return m_key < static_cast<const QRoomUserListItemWidget&>(i_other).m_key;
        return text(2).compare(i_other.text(2), Qt::CaseInsensitive) < 0;
    }
}

/*
 * Turns values handed in by the caller into display strings, keeping no state between calls.
 */
#include "UserListText.h"

#include "store/ItemSet.h"

#include <QStringList>

namespace UserListText {

QString FirstLineOf(const QString& i_text)
{
    const QString trimmed = i_text.trimmed();
    // Splitting an empty string still yields one empty part, so first() is valid; "a\nb" gives "a
    // ...".
    const QString first = trimmed.split('\n').first();
    return first == trimmed ? first : first + " ...";
}

QString GroupsOf(const Item& i_listEntry)
{
    QStringList names;
    for (const Item& group : i_listEntry.GetItems("user_list_group").SortAlphabetic(true, true))
        names << group.AsString();
    return names.join(", ");
}

QString KilobytesPerSecond(qint64 i_bytesPerSecond)
{
    return QString("%1").arg(double(i_bytesPerSecond) / 1024.0, 0, 'f', 1);
}

} // namespace UserListText

#pragma once

#include "store/Item.h"

#include <QString>

// The texts of the user list's cells.
namespace UserListText {

// The first line of a note, trimmed, with " ..." when more lines follow;
// empty for an empty note.
QString FirstLineOf(const QString& i_text);
// The names of the groups of a user-list entry, sorted as they are written
// (upper case first), joined by ", ".
QString GroupsOf(const Item& i_listEntry);
// A speed in bytes per second as kilobytes per second with one decimal.
QString KilobytesPerSecond(qint64 i_bytesPerSecond);

} // namespace UserListText

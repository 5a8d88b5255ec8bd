#pragma once

#include <QString>

// The chat log files below the home folder: one file per room in
// "Larkspur Chat Logs/Rooms", one per user in "Larkspur Chat Logs/Users".
namespace ChatLog {

enum class Kind { Room, User };

// The folder of the logs of that kind, without a trailing slash.
QString Folder(Kind i_kind);
// The log file name of a room or user: the name with every "/" (and any NUL,
// which no file name may hold) replaced by "_", then ".log". It is a single
// name component, so the log always lies directly in its folder.
QString FileName(const QString& i_name);
QString FilePath(Kind i_kind, const QString& i_name);

// Appends the entry and one line feed to the log of that name, in UTF-8,
// opening and closing the file for the one entry. New folders are made
// readable by the user alone, and so are new files, since they hold private
// talk. Returns whether the whole entry was written; a failure loses the
// entry without any message.
bool Append(Kind i_kind, const QString& i_name, const QString& i_entry);

} // namespace ChatLog

#pragma once

#include "store/Data.h"

#include <QString>

class TransferQueueManager;

// Which local file a download writes into, and which other downloads share
// it: one local file takes one transfer at a time, and a download writes
// only into a file it made itself (or, in the two-folder layout, a partial
// file in the running folder).
namespace DownloadTargets {

// Why the entry's names give no local file that can be made, or an empty
// text when they do: no safe name, or a name or path longer than the file
// system takes.
QString PlaceProblem(const TransferQueueManager& i_manager, const Item& i_entry);
// Another download that is running into the same local file, or null.
Item OtherRunningInto(const TransferQueueManager& i_manager, const Item& i_entry);
// The local file (local form) that a connection for the entry writes into:
// the file it made itself, which it resumes (or the partial file that an
// older version left at its place, recorded at the load). In the two-folder
// layout a partial file at its place in the running folder is resumed as
// well. In the one-folder layout any other file at the place (the user's
// own, another download's finished file) is never written to: the download
// takes the first free name beside it. The running folder must exist.
QString FileToWrite(const TransferQueueManager& i_manager, const Item& i_entry);
// Records, in the entry, that it made the file and writes into it; no other
// download holds the record of that file afterwards.
void RecordOwnFile(const Item& i_entry, const QString& i_localPath);
// The name of the file the entry made in the folder (local form), or a null
// text when it made none there.
QString OwnNameIn(const Item& i_entry, const QString& i_folder);
// True when the file at the local path may be resumed or replaced by the
// entry (see FileToWrite).
bool MayWriteInto(const Item& i_entry, const QString& i_localPath);
// The first of "name.ext", "name (1).ext", "name (2).ext", ... that names
// nothing in the folder (local form).
QString FreeName(const QString& i_folder, const QString& i_name);

} // namespace DownloadTargets

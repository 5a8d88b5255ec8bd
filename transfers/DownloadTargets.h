#pragma once

#include "store/Data.h"

#include <QString>

class TransferQueueManager;

// Which other downloads share a download's local file: one local file takes
// one transfer at a time, and a finished file is never written to again.
namespace DownloadTargets {

// Why the entry's names give no local file that can be made, or an empty
// text when they do: no safe name, or a name or path longer than the file
// system takes.
QString PlaceProblem(const TransferQueueManager& i_manager, const Item& i_entry);
// Another download that is running into the same local file, or null.
Item OtherRunningInto(const TransferQueueManager& i_manager, const Item& i_entry);
// In the one-folder layout the running file is the finished file: true when
// the entry's local file belongs to another, finished download.
bool HoldsFinishedFile(const TransferQueueManager& i_manager, const Item& i_entry);

} // namespace DownloadTargets

// The partial files that downloads of a profile saved before downloads
// recorded their own files left at their places in the one-folder layout:
// each is recorded as its download's own, so that it is resumed.
#include "TransferQueueManager.h"

#include "DownloadFolders.h"
#include "DownloadItems.h"
#include "DownloadTargets.h"

#include "store/Settings.h"

#include <QFileInfo>
#include <QHash>
#include <vector>

using namespace DownloadItems;

namespace {

// Written at every load: a profile saved with it records the file each of
// its downloads writes into, so a file it did not record is none of its own.
const char* const kRecordedKey = "download_local_paths_recorded";

// Some download recorded its file: the profile was saved by a version that
// records them, so an unrecorded file at a place is the user's or another's.
bool AnyFileRecorded()
{
    for (const Item& path : d.GetType("download_local_path")->GetItems())
        if (path.IsConnected("download_entry"))
            return true;
    return false;
}

// Strictly shorter than announced, and not empty: a start of the file that
// an earlier run wrote there. A file as long or longer is not resumed.
bool IsPartialOf(const Item& i_entry, const QFileInfo& i_file)
{
    if (!i_file.isFile() || i_file.isSymLink())
        return false;
    const qint64 size = i_file.size();
    return size > 0 && size < i_entry["file_size"].AsInt64();
}

} // namespace

// An older version wrote each download of the one-folder layout straight at
// its place and recorded nothing. A place that exactly one download of the
// profile names (finished downloads included), holding a file shorter than
// announced, holds that download's partial file. Runs once per profile, at
// its first load by a version that records the files: one stat per
// unfinished download.
void TransferQueueManager::AdoptOlderPartials()
{
    if (Settings::IsYes(kRecordedKey))
        return;
    Settings::Set(kRecordedKey, "yes");
    if (!Settings::IsYes("dont_split_downloads") || AnyFileRecorded())
        return;
    QHash<QString, int> namings;
    std::vector<std::pair<Item, QString>> unfinished;
    for (const Item& entry : d.GetType("download_entry")->GetItems()) {
        const QString place = DownloadFolders::LocalForm(GetDownloadTargetPath(entry, false));
        if (place.isNull())
            continue;
        ++namings[place];
        if (entry["download_entry_status"].AsString() != "complete")
            unfinished.emplace_back(entry, place);
    }
    for (const auto& [entry, place] : unfinished) {
        if (namings.value(place) != 1 || !IsPartialOf(entry, QFileInfo(place)))
            continue;
        DownloadTargets::RecordOwnFile(entry, place);
        LogQueue(2, QString("Resuming the partial file %1 left by an earlier version").arg(place), entry["user"]);
    }
}

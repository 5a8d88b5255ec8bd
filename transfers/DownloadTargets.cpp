#include "DownloadTargets.h"

#include "DownloadFolders.h"
#include "LocalNames.h"
#include "TransferQueueManager.h"

#include "store/Settings.h"

namespace {

ItemSet EntriesIn(const char* i_status)
{
    return d.GetType("download_entry_status")->HasItem(Value(i_status)).GetItems("download_entry");
}

Item OtherWith(const TransferQueueManager& i_manager, const Item& i_entry, const char* i_status)
{
    const QString path = i_manager.GetDownloadTargetPath(i_entry, false);
    if (path.isNull())
        return Item();
    for (const Item& other : EntriesIn(i_status))
        if (other != i_entry && i_manager.GetDownloadTargetPath(other, false) == path)
            return other;
    return Item();
}

// A completion record of this run that names the path.
bool IsRecorded(const QString& i_path)
{
    for (const Item& record : d.GetType("complete_download")->GetItems())
        if (record["complete_download_folder"].AsString() + "\\" + record["complete_download_filename"].AsString() ==
            i_path)
            return true;
    return false;
}

} // namespace

namespace DownloadTargets {

QString PlaceProblem(const TransferQueueManager& i_manager, const Item& i_entry)
{
    const QString path = i_manager.GetDownloadTargetPath(i_entry, false);
    if (path.isNull())
        return "no safe local name";
    if (!LocalNames::FitsFileSystem(DownloadFolders::LocalForm(path)))
        return "the name is too long for the local file system";
    return QString();
}

Item OtherRunningInto(const TransferQueueManager& i_manager, const Item& i_entry)
{
    return OtherWith(i_manager, i_entry, "downloading");
}

bool HoldsFinishedFile(const TransferQueueManager& i_manager, const Item& i_entry)
{
    if (!Settings::IsYes("dont_split_downloads"))
        return false;
    return OtherWith(i_manager, i_entry, "complete").IsNotNull() ||
           IsRecorded(i_manager.GetDownloadTargetPath(i_entry, false));
}

} // namespace DownloadTargets

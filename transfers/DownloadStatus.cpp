// Every status change of a download: the change time, and the release of a
// running transfer when the download stops being active.
#include "TransferQueueManager.h"

#include "DownloadItems.h"

using namespace DownloadItems;

namespace {

bool IsActive(const Item& i_status)
{
    return i_status.IsConnected("is_active");
}

} // namespace

void TransferQueueManager::SetDownloadEntryStatus(const Item& i_entry, const QString& i_status)
{
    // Read before the new status is attached: the test below compares the state the entry is
    // leaving with the one it enters.
    const bool wasActive = IsActive(i_entry["download_entry_status"]);
    const Item status = d.GetType("download_entry_status")->GetItem(Value(i_status));
    i_entry += status;
    const qint64 now = NowMs();
    Stamp(i_entry, "last_status_change_time", now);
    const bool active = IsActive(status);
    // Only a crossing between inactive and active has side effects; a change within either group
    // just stamps the time. By now the entry carries its new status, so the speed limit is worked
    // out from the state after the change.
    if (wasActive && !active) {
        ReleaseWorker(TransferDirection::Download, i_entry);
        Stamp(i_entry["user"], "last_queue_request_time", now);
        DetermineDownloadSpeedLimit();
    } else if (!wasActive && active) {
        DetermineDownloadSpeedLimit();
    }
}

bool TransferQueueManager::IsActivelyDownloadingFromUser(const QString& i_user) const
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const Item downloading = d.GetType("download_entry_status")->HasItem(Value("downloading"));
    // Either lookup can give null; the answer is then no, without a search for entries.
    if (user.IsNull() || downloading.IsNull())
        return false;
    return d.GetItem(user, downloading, "download_entry").IsNotNull();
}

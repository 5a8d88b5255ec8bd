// The user's commands on one download: pause, resume and remove.
#include "TransferQueueManager.h"

void TransferQueueManager::PauseDownload(const Item& i_entry)
{
    if (i_entry["download_entry_status"].AsString() == "complete")
        return;
    ReleaseWorker(TransferDirection::Download, i_entry);
    SetDownloadEntryStatus(i_entry, "paused");
}

// An offline user's resumed download waits in "queued" for the user.
void TransferQueueManager::ResumeDownload(const Item& i_entry)
{
    if (i_entry["download_entry_status"].AsString() != "paused")
        return;
    SetDownloadEntryStatus(i_entry, "queued");
    if (i_entry["user"].IsConnected("is_online"))
        RequeueDownload(i_entry);
}

// Nothing is sent: the remote queue keeps the request, and the peer's later
// transfer request for it is refused for the rest of the run.
void TransferQueueManager::RemoveDownload(const Item& i_entry)
{
    if (i_entry.IsNull())
        return;
    const bool wasActive = i_entry["download_entry_status"].IsConnected("is_active");
    ReleaseWorker(TransferDirection::Download, i_entry);
    m_removedDownloads.insert(
        {i_entry["user"].AsString(), i_entry["remote_folder"].AsStdString(), i_entry["file_name"].AsStdString()});
    i_entry.Remove();
    if (wasActive)
        DetermineDownloadSpeedLimit();
}

// How many transfers stand in which status: the queued uploads, the active
// uploads and downloads, and whether an upload slot is free.
#include "TransferQueueManager.h"

#include "store/Settings.h"

namespace {

// From the one "is_active" flag to the status items that carry it, and on to
// their entries. Each entry has one status, so each counts once.
int ActiveCount(TransferDirection i_direction)
{
    const TransferTypes& types = TypesOf(i_direction);
    const ItemSet statuses = d.GetType("is_active")->GetGlobalNullItem().GetItems(types.mp_status);
    return int(statuses.GetItemCount(types.mp_entry));
}

} // namespace

int TransferQueueManager::QueuedUploadCount() const
{
    return int(d.GetType("upload_entry_status")->HasItem(Value("queued")).GetItemCount("upload_entry"));
}

int TransferQueueManager::ActiveUploadCount() const
{
    return ActiveCount(TransferDirection::Upload);
}

int TransferQueueManager::ActiveDownloadCount() const
{
    return ActiveCount(TransferDirection::Download);
}

bool TransferQueueManager::IsFreeToUpload() const
{
    return ActiveUploadCount() < Settings::Get("upload_slots").toInt();
}

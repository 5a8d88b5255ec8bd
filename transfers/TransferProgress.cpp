// A worker's progress report, written into its transfer's progress values.
#include "TransferQueueManager.h"

#include "store/Clock.h"

#include <QDateTime>

void TransferQueueManager::OnDownloadProgress(qint64 i_offset, int i_bytesPerSecond)
{
    UpdateProgress(TransferDirection::Download, i_offset, i_bytesPerSecond);
}

void TransferQueueManager::OnUploadProgress(qint64 i_offset, int i_bytesPerSecond)
{
    UpdateProgress(TransferDirection::Upload, i_offset, i_bytesPerSecond);
}

// The sender is found through its thread binding, never created: a report
// that arrives after the transfer was stopped and unbound changes nothing.
// Workers are deleted only after such late reports have been delivered, so
// a new worker never takes over an old one's address while they are queued.
void TransferQueueManager::UpdateProgress(TransferDirection i_direction, qint64 i_offset, int i_bytesPerSecond)
{
    const TransferTypes& types = TypesOf(i_direction);
    const Item entry = d.GetType(types.mp_thread)->HasItem(Value(sender()))[types.mp_entry];
    if (entry.IsNull())
        return;
    if (auto* position = entry[types.mp_position].AsPtr<qint64>())
        *position = i_offset;
    if (auto* speed = entry["bytes_per_second"].AsPtr<qint32>())
        *speed = i_bytesPerSecond;
    if (auto* time = entry["last_receipt_time"].AsPtr<QDateTime>())
        *time = Clock::Obj().CurrentDateTime();
    if (i_direction == TransferDirection::Download)
        emit DownloadProgressed(entry);
    else
        emit UploadProgressed(entry);
}

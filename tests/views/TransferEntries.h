#pragma once

// Download and upload entries made in the item graph as the transfer queues
// make them: the attributes in the queues' order, the running values
// attached and detached as the queues do, progress through their signal.
#include "store/ItemSet.h"
#include "transfers/TransferHeapValues.h"
#include "transfers/TransferQueueManager.h"

#include <QString>

// A download entry with its four attributes in the queues' order, then its
// order number (the next one when none is given) and status.
inline Item NewDownload(const QString& i_user, const QString& i_folder, const QString& i_name, qint64 i_size,
                 const QString& i_status = "queued", qint64 i_order = 0)
{
    static qint64 order = 0;
    order = i_order ? i_order - 1 : order;
    const Item entry = d.GetType("download_entry")->NewItem();
    entry += Item("user", i_user);
    entry += Item("file_name", i_name);
    entry += Item("remote_folder", i_folder);
    entry += Item("file_size", Value(i_size));
    entry += Item("download_order", Value(++order));
    if (!i_status.isEmpty())
        entry += Item("download_entry_status", i_status);
    return entry;
}

// An upload entry of a shared file, as the queues make it.
inline Item NewUpload(const QString& i_user, const QString& i_folder, const QString& i_name, qint64 i_size,
               const QString& i_status = "queued")
{
    const Item file = d.GetType("shared_file")->NewItem();
    file += Item("shared_file_name", i_folder + "\\" + i_name);
    file += Item("shared_file_size", Value(i_size));
    file += Item("shared_file_folder", i_folder);
    const Item entry = d.GetType("upload_entry")->NewItem();
    entry += Item("user", i_user);
    entry += file;
    entry += Item("upload_entry_status", i_status);
    return entry;
}

// As the queues remove an entry: its running values first.
inline void RemoveEntries(const ItemSet& i_entries, TransferDirection i_direction)
{
    for (const Item& entry : i_entries)
        ProgressValues::Detach(i_direction, entry);
    i_entries.Remove();
}

inline void SetStatus(const Item& i_entry, const char* i_statusType, const QString& i_status)
{
    i_entry += Item(i_statusType, i_status);
}

// A running download at a position and speed, reported through the queues'
// progress signal.
inline void ReportDownload(const Item& i_entry, qint64 i_position, qint32 i_speed)
{
    if (i_entry["write_position"].IsNull())
        ProgressValues::Attach(TransferDirection::Download, i_entry, i_position);
    *i_entry["write_position"].AsPtr<qint64>() = i_position;
    *i_entry["bytes_per_second"].AsPtr<qint32>() = i_speed;
    emit transferQueueManager->DownloadProgressed(i_entry);
}

#pragma once

// Downloads and uploads made through the transfer queues' own calls: a
// download added as the user adds one, an upload of a file really shared,
// statuses changed through the queues' setters, and progress through the
// queues' signal with running values that the test owns.
#include "shares/SharedFoldersManager.h"
#include "store/GeneralFunctions.h"
#include "store/ItemSet.h"
#include "transfers/TransferHeapValues.h"
#include "transfers/TransferQueueManager.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

// A download of one file as the user adds it: queued, then moved to the
// status given.
inline Item NewDownload(const QString& i_user, const QString& i_folder, const QString& i_name, qint64 i_size,
                        const QString& i_status = "queued")
{
    const Item entry = transferQueueManager->AddDownload(i_user, i_name.toStdString(), i_folder.toStdString(), i_size,
                                                         false, 0, std::string());
    if (i_status != entry["download_entry_status"].AsString())
        transferQueueManager->SetDownloadEntryStatus(entry, i_status);
    return entry;
}

// Files of the given size made in a folder of their own under the home
// folder and shared with everyone; the folder's local path.
inline QString ShareFiles(const QString& i_folder, const QStringList& i_names, qint64 i_size)
{
    static int shares = 0;
    const QString folder = QDir::home().filePath(QString("shares/%1/").arg(++shares) + i_folder);
    QDir().mkpath(folder);
    for (const QString& name : i_names) {
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(i_size))
            qFatal("cannot make %s", qPrintable(name));
    }
    const Item share = sharedFoldersManager->AddSharedFolder(folder);
    share += d.GetType("shared_public")->GetGlobalNullItem();
    return folder;
}

// Uploads of shared files to the user, as the queues admit them, each moved
// on to its status in turn.
inline std::vector<Item> NewUploads(const QString& i_user, const QString& i_folder, const QStringList& i_names,
                                    qint64 i_size, const QStringList& i_statuses)
{
    const QString folder = ShareFiles(i_folder, i_names, i_size);
    std::vector<Item> entries;
    for (int n = 0; n < i_names.size(); ++n) {
        transferQueueManager->AddUpload(i_user, folder + "/" + i_names[n]);
        const Item user = d.GetType("user")->GetItem(Value(i_user));
        const Item name = d.GetType("filename_as_requested")->GetItem(Value(folder + "/" + i_names[n]));
        entries.push_back(d.GetItem(user, name, "upload_entry"));
        if (entries.back().IsNull())
            qFatal("no upload of %s", qPrintable(i_names[n]));
        if (i_statuses[n] != entries.back()["upload_entry_status"].AsString())
            transferQueueManager->SetUploadEntryStatus(entries.back(), i_statuses[n]);
    }
    return entries;
}

inline Item NewUpload(const QString& i_user, const QString& i_folder, const QString& i_name, qint64 i_size,
                      const QString& i_status = "queued")
{
    return NewUploads(i_user, i_folder, {i_name}, i_size, {i_status}).front();
}

// As the user removes transfers; the running values the test attached go
// first.
inline void RemoveDownloads(const ItemSet& i_entries)
{
    for (const Item& entry : i_entries) {
        ProgressValues::Detach(TransferDirection::Download, entry);
        transferQueueManager->RemoveDownload(entry);
    }
}

inline void RemoveUploads(const ItemSet& i_entries)
{
    for (const Item& entry : i_entries)
        transferQueueManager->RemoveUpload(entry);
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

// Adding a shared folder and rescanning every share: synchronous scans on
// the GUI thread that report their progress and, for a rescan, the files
// added and removed.
#include "SharedFoldersManager.h"

#include "store/NameText.h"
#include "store/Settings.h"

#include <QDir>

// Held for the length of an add or a rescan. The progress view lets queued
// work run between folders: a merge slice arriving then waits for the end,
// and items removed meanwhile stay readable until then.
class SharedFoldersManager::SynchronousScan {
public:
    explicit SynchronousScan(SharedFoldersManager* ip_manager) : mp_manager(ip_manager), m_operation(&d)
    {
        ++mp_manager->m_synchronousScans;
        // The scan may add and remove records of a folder the merge is in
        // the middle of: that folder's merge starts again from its first file.
        mp_manager->m_mergeFolder.clear();
    }
    ~SynchronousScan()
    {
        if (--mp_manager->m_synchronousScans == 0 && mp_manager->m_mergeDeferred) {
            mp_manager->m_mergeDeferred = false;
            mp_manager->QueueMergeSlice();
        }
    }
    SynchronousScan(const SynchronousScan&) = delete;
    SynchronousScan& operator=(const SynchronousScan&) = delete;

private:
    SharedFoldersManager* mp_manager;
    Data::Operation m_operation;
};

Item SharedFoldersManager::AddSharedFolder(const QString& i_path)
{
    Type* folders = d.GetType("shared_folder");
    if (const Item existing = folders->HasItem(NameText::ToValue(i_path)); existing.IsNotNull())
        return existing;
    const Item share = folders->GetItem(NameText::ToValue(i_path));
    NumberShare(share, i_path);
    SynchronousScan scan(this);
    m_indexedFileCount = 0;
    emit FolderScanningStarted();
    ScanSharedFolder(i_path, i_path);
    m_foldersSeen.clear();
    emit FolderScanningFinished();
    return share;
}

// A share's number and name, "[n]name", with n taken from the counter.
void SharedFoldersManager::NumberShare(const Item& i_folder, const QString& i_path)
{
    const int number = Settings::Get("shared_folder_counter").toInt();
    Settings::Set("shared_folder_counter", QString::number(number + 1));
    const QString id = QString("[%1]%2").arg(number).arg(QDir(i_path).dirName());
    i_folder += d.GetType("shared_folder_id")->GetItem(Value(id));
}

// Records stay connected while the scan runs, so that neither the periodic
// clean-up nor a save in the middle loses what the scan has not reached yet;
// what the scan did not meet leaves the shares at the end, and the records
// of folders left outside every share are removed and counted here, once.
void SharedFoldersManager::RescanShares()
{
    SynchronousScan scan(this);
    m_filesAdded = 0;
    m_filesRemoved = 0;
    m_indexedFileCount = 0;
    emit FolderScanningStarted();
    for (const Item& share : d.GetType("shared_folder")->GetItems())
        RescanShare(share);
    emit FolderScanningFinished();
    RemoveFoldersOutsideShares();
    d.RemoveDisconnectedItems();
    emit SharedFilesRescanned(m_filesAdded, m_filesRemoved);
}

void SharedFoldersManager::RescanShare(const Item& i_share)
{
    if (i_share.Body()->IsRemoved())
        return;
    m_foldersSeen.clear();
    const QString path = NameText::Of(i_share);
    ScanSharedFolder(path, path);
    for (const Item& folder : i_share.GetItems("shared_file_folder") - m_foldersSeen)
        i_share.Disconnect(folder);
    m_foldersSeen.clear();
}

void SharedFoldersManager::RemoveFoldersOutsideShares()
{
    for (const Item& folder : d.GetType("shared_file_folder")->GetItems().NotConnected("shared_folder")) {
        const ItemSet files = folder.GetItems("shared_file");
        m_filesRemoved += int(files.size());
        files.Remove();
        folder.Remove();
    }
}

// The synchronous scan of one folder of a share, on the GUI thread: its
// files are matched to their records by name, new files get
// records, records of vanished files go, and progress follows each folder.
#include "FolderListing.h"
#include "SharedFoldersManager.h"

#include "store/Log.h"
#include "store/NameText.h"

#include <map>

// The file records of one folder item, found by their name's bytes (names
// that differ only in letter case are two files, as on the disk); those not
// yet matched by the scan are the ones to remove at its end.
class SharedFoldersManager::FolderRecords {
public:
    explicit FolderRecords(const Item& i_folder) : m_folder(i_folder), m_unmatched(i_folder.GetItems("shared_file"))
    {
        for (const Item& file : m_unmatched)
            m_byName[file["shared_file_name"].Body()].insert(file);
    }

    const Item& Folder() const { return m_folder; }
    ItemSet& Unmatched() { return m_unmatched; }

    // The first record (identity order) with exactly this name.
    Item Find(const QString& i_name) const
    {
        const Item name = d.GetType("shared_file_name")->HasItem(NameText::ToValue(i_name));
        const auto found = m_byName.find(name.Body());
        return name.IsNull() || found == m_byName.end() ? Item() : Item(found->second);
    }

    void Matched(const Item& i_file) { m_unmatched.erase(i_file); }
    void Added(const Item& i_file) { m_byName[i_file["shared_file_name"].Body()].insert(i_file); }

private:
    Item m_folder;
    ItemSet m_unmatched;
    std::map<ItemBody*, ItemSet> m_byName;
};

// Only the current recursion path is held, so a share nested in another is
// walked in full under each of them. While the start-up merge is pending the
// folders met are flagged as seen, so that its final step keeps them.
void SharedFoldersManager::ScanSharedFolder(const QString& i_root, const QString& i_folder)
{
    const Item share = d.GetType("shared_folder")->HasItem(NameText::ToValue(i_root));
    if (share.IsNull() || !i_folder.startsWith(i_root) || !m_foldersBeingScanned.insert(i_folder).second)
        return;
    Log("Shared", 1,
        QString("Adding folder %1 as part of sharing %2").arg(NameText::Shown(i_folder), NameText::Shown(i_root)));
    const Item folder = d.GetType("shared_file_folder")->GetItem(NameText::ToValue(i_folder));
    folder += share;
    if (m_mergePending)
        folder += d.GetType("is_scanned")->GetGlobalNullItem();
    m_foldersSeen.insert(folder);
    FolderRecords records(folder);
    std::vector<FolderEntry> entries = ListFolder(i_folder);
    SortByNameIgnoringCase(entries);
    const QString absolute = AbsoluteFolderPath(i_folder);
    for (const FolderEntry& entry : entries) {
        if (entry.m_isFolder)
            ScanSharedFolder(i_root, EntryPath(absolute, entry.m_name));
        else
            ScanFile(records, absolute, entry);
    }
    for (const Item& gone : records.Unmatched()) {
        if (gone.Body()->IsRemoved())
            continue;
        gone.Remove();
        ++m_filesRemoved;
    }
    m_foldersBeingScanned.erase(i_folder);
    emit IndexedFileCountUpdated(i_folder, m_indexedFileCount);
}

void SharedFoldersManager::ScanFile(FolderRecords& io_records, const QString& i_absoluteFolder,
                                    const FolderEntry& i_entry)
{
    Item file = io_records.Find(i_entry.m_name);
    if (file.IsNotNull()) {
        io_records.Matched(file);
        KeepSize(file, i_entry.m_size);
    } else {
        file = NewSharedFile(io_records.Folder(), i_entry.m_name, i_entry.m_size);
        io_records.Added(file);
        ++m_filesAdded;
    }
    RequestSurveyWhenMp3(file, i_absoluteFolder, i_entry.m_name);
    TokenizeSharedFile(file);
    ++m_indexedFileCount;
}

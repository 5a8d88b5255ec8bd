// The synchronous scan of one folder of a share, on the GUI thread: its
// files are matched to their records ignoring letter case, new files get
// records, records of vanished files go, and progress follows each folder.
#include "FolderListing.h"
#include "SharedFoldersManager.h"

#include "store/Log.h"

#include <map>

// The file records of one folder item, found by their lower-case name key;
// those not yet matched by the scan are the ones to remove at its end.
class SharedFoldersManager::FolderRecords {
public:
    explicit FolderRecords(const Item& i_folder) : m_folder(i_folder), m_unmatched(i_folder.GetItems("shared_file"))
    {
        for (const Item& file : m_unmatched)
            m_byKey[Key(file)].insert(file);
    }

    const Item& Folder() const { return m_folder; }
    ItemSet& Unmatched() { return m_unmatched; }

    // The first record (identity order) whose name matches ignoring case.
    Item Find(const QString& i_name) const
    {
        const Item key = d.GetType("shared_file_lowercase_name")->HasItem(Value(GetAbsoluteFileName(i_name)));
        const auto found = m_byKey.find(key.Body());
        return key.IsNull() || found == m_byKey.end() ? Item() : Item(found->second);
    }

    void Matched(const Item& i_file) { m_unmatched.erase(i_file); }
    void Added(const Item& i_file) { m_byKey[Key(i_file)].insert(i_file); }

private:
    static ItemBody* Key(const Item& i_file)
    {
        return i_file["shared_file_name"]["shared_file_lowercase_name"].Body();
    }

    Item m_folder;
    ItemSet m_unmatched;
    std::map<ItemBody*, ItemSet> m_byKey;
};

// Only the current recursion path is held, so a share nested in another is
// walked in full under each of them. While the start-up merge is pending the
// folders met are flagged as seen, so that its final step keeps them.
void SharedFoldersManager::ScanSharedFolder(const QString& i_root, const QString& i_folder)
{
    const Item share = d.GetType("shared_folder")->HasItem(Value(i_root));
    if (share.IsNull() || !i_folder.startsWith(i_root) || !m_foldersBeingScanned.insert(i_folder).second)
        return;
    Log("Shared", 1, QString("Adding folder %1 as part of sharing %2").arg(i_folder, i_root));
    const Item folder = d.GetType("shared_file_folder")->GetItem(Value(i_folder));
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

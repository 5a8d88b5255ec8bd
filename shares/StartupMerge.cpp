// The start-up merge: the worker's walk of every share becomes folder and
// file items on the GUI thread, in slices of whole folders so that the event
// loop runs between them; folders the walk did not meet go at the end.
#include "SharedFoldersManager.h"

namespace {

// A slice ends after the first whole folder that takes it past this many files.
constexpr int kFilesPerSlice = 1000;

Item ScannedFlag()
{
    return d.GetType("is_scanned")->GetGlobalNullItem();
}

} // namespace

void SharedFoldersManager::QueueMergeSlice()
{
    QMetaObject::invokeMethod(this, &SharedFoldersManager::OnFoldersRescanned, Qt::QueuedConnection);
}

// A slice that arrives while a synchronous scan holds records waits for the
// scan to end; a share removed meanwhile keeps its entries until the end.
void SharedFoldersManager::OnFoldersRescanned()
{
    if (m_synchronousScans > 0) {
        m_mergeDeferred = true;
        return;
    }
    if (!m_mergeReserved) {
        ReserveForMerge();
        QueueMergeSlice();
        return;
    }
    int merged = 0;
    for (auto& root : m_fileScanner.ScannedFolders()) {
        const Item share = d.GetType("shared_folder")->HasItem(Value(root.first));
        if (share.IsNotNull() && !MergeShare(share, root.second, merged)) {
            QueueMergeSlice();
            return;
        }
    }
    FinishMerge();
}

// Room in the indexes of the per-file types for every file of the walk, made
// once in a step of its own: growing them a step at a time would copy a
// whole index in the middle of some slice.
void SharedFoldersManager::ReserveForMerge()
{
    m_mergeReserved = true;
    size_t files = 0;
    for (const auto& root : m_fileScanner.ScannedFolders())
        for (const auto& folder : root.second)
            files += folder.second.size();
    for (const char* type : {"shared_file", "shared_file_name", "shared_file_lowercase_name", "shared_file_size"})
        d.GetType(type)->Reserve(files);
}

// False when the slice is full.
bool SharedFoldersManager::MergeShare(const Item& i_share, ScannedFolderMap& io_folders, int& io_merged)
{
    while (!io_folders.empty()) {
        const auto folder = io_folders.begin();
        MergeFolder(i_share, folder->first, folder->second);
        io_merged += int(folder->second.size());
        io_folders.erase(folder);
        if (io_merged > kFilesPerSlice)
            return false;
    }
    return true;
}

// Files are matched by their exact name; those no longer listed go.
void SharedFoldersManager::MergeFolder(const Item& i_share, const QString& i_path, const ScannedFileList& i_files)
{
    const Item folder = d.GetType("shared_file_folder")->GetItem(Value(i_path));
    folder += i_share;
    folder += ScannedFlag();
    ItemSet unmatched = folder.GetItems("shared_file");
    std::map<ItemBody*, Item> byName;
    for (const Item& file : unmatched)
        byName.emplace(file["shared_file_name"].Body(), file);
    Type* names = d.GetType("shared_file_name");
    const ItemSet folderWords = WordTokens(i_path);
    for (const ScannedFile& scanned : i_files) {
        const Item name = names->HasItem(Value(scanned.m_name));
        const auto found = name.IsNull() ? byName.end() : byName.find(name.Body());
        Item file;
        if (found != byName.end() && unmatched.erase(found->second) == 1) {
            file = found->second;
            KeepSize(file, scanned.m_size);
        } else {
            file = NewSharedFile(folder, scanned.m_name, scanned.m_size);
        }
        RequestSurveyWhenMp3(file, i_path, scanned.m_name);
        IndexSharedFile(file, folderWords);
    }
    unmatched.Remove();
}

// The files of a folder that goes are removed with it: left without a
// folder they would still count as shared until a clean-up took them.
void SharedFoldersManager::FinishMerge()
{
    for (const Item& folder : d.GetType("shared_file_folder")->GetItems().NotConnected("is_scanned")) {
        folder.GetItems("shared_file").Remove();
        folder.Remove();
    }
    m_fileScanner.ScannedFolders().clear();
    ScannedFlag().Disconnect("shared_file_folder");
    m_mergePending = false;
    m_mergeReserved = false;
}

// The start-up merge: the worker's walk of every share becomes folder and
// file items on the GUI thread, in slices short enough that the event loop
// keeps running between them; folders the walk did not meet go at the end.
#include "SharedFoldersManager.h"

#include "store/NameText.h"

#include <QElapsedTimer>
#include <iterator>
#include <unordered_set>

namespace {

// A slice ends after this many files, or once it has run this long, even in
// the middle of a folder: on a busy machine a thousand files can take well
// over a tenth of a second.
constexpr int kFilesPerSlice = 1000;
constexpr qint64 kSliceNanoseconds = 16 * 1000 * 1000;

Item ScannedFlag()
{
    return d.GetType("is_scanned")->GetGlobalNullItem();
}

} // namespace

class SharedFoldersManager::MergeBudget {
public:
    MergeBudget() { m_clock.start(); }
    void Count() { ++m_files; }
    bool Spent() const { return m_files >= kFilesPerSlice || m_clock.nsecsElapsed() >= kSliceNanoseconds; }

private:
    QElapsedTimer m_clock;
    int m_files = 0;
};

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
    if (ReserveForMerge()) {
        QueueMergeSlice();
        return;
    }
    MergeBudget budget;
    for (auto& root : m_fileScanner.ScannedFolders()) {
        const Item share = d.GetType("shared_folder")->HasItem(NameText::ToValue(root.first));
        if (share.IsNotNull() && !MergeShare(share, root.first, root.second, budget)) {
            QueueMergeSlice();
            return;
        }
    }
    FinishMerge();
}

// Room in the indexes of the per-file types for every file of the walk,
// made before the first slice, one type per step (each index is several
// megabytes to clear): growing them a step at a time would copy a whole
// index in the middle of some slice. False once every type has its room.
bool SharedFoldersManager::ReserveForMerge()
{
    static const char* const kPerFileTypes[] = {"shared_file", "shared_file_name", "shared_file_lowercase_name",
                                                "shared_file_size"};
    if (m_mergeReservedTypes == std::size(kPerFileTypes))
        return false;
    size_t files = 0;
    for (const auto& root : m_fileScanner.ScannedFolders())
        for (const auto& folder : root.second)
            files += folder.second.size();
    // After a restart most records are already there (loaded from the saved state).
    Type* type = d.GetType(kPerFileTypes[m_mergeReservedTypes++]);
    type->Reserve(files > type->ItemCount() ? files - type->ItemCount() : 0);
    return true;
}

// False when the slice is spent.
bool SharedFoldersManager::MergeShare(const Item& i_share, const QString& i_root, ScannedFolderMap& io_folders,
                                      MergeBudget& io_budget)
{
    while (!io_folders.empty()) {
        const auto folder = io_folders.begin();
        if (m_mergeRoot != i_root || m_mergeFolder != folder->first) {
            m_mergeRoot = i_root;
            m_mergeFolder = folder->first;
            m_mergeNextFile = 0;
        }
        if (!MergeFolder(i_share, folder->first, folder->second, io_budget))
            return false;
        io_folders.erase(folder);
        m_mergeFolder.clear();
        if (io_budget.Spent())
            return false;
    }
    return true;
}

// Merges the folder's files from the next one not yet merged; true when the
// folder is done. Files are matched by their exact name, through the map of
// the folder's records made when its merge began.
bool SharedFoldersManager::MergeFolder(const Item& i_share, const QString& i_path, const ScannedFileList& i_files,
                                       MergeBudget& io_budget)
{
    const Item folder = d.GetType("shared_file_folder")->GetItem(NameText::ToValue(i_path));
    folder += i_share;
    folder += ScannedFlag();
    if (m_mergeNextFile == 0) {
        m_mergeByName.clear();
        for (const Item& file : folder.GetItems("shared_file"))
            m_mergeByName.emplace(file["shared_file_name"].Body(), file);
    }
    const ItemSet folderWords = WordTokens(i_path);
    // At least one file per call, so that a slice always moves on.
    while (m_mergeNextFile < i_files.size()) {
        MergeFile(folder, i_path, i_files[m_mergeNextFile++], folderWords);
        io_budget.Count();
        if (io_budget.Spent() && m_mergeNextFile < i_files.size())
            return false;
    }
    m_mergeByName.clear();
    RemoveUnlistedFiles(folder, i_files);
    return true;
}

// A record found by name is used only while the folder still holds it (asked
// by identity alone, without reading the record): the map may be older than
// the last slice.
void SharedFoldersManager::MergeFile(const Item& i_folder, const QString& i_path, const ScannedFile& i_scanned,
                                     const ItemSet& i_folderWords)
{
    const Item name = d.GetType("shared_file_name")->HasItem(NameText::ToValue(i_scanned.m_name));
    const auto found = name.IsNull() ? m_mergeByName.end() : m_mergeByName.find(name.Body());
    const ConnectionSet* held = i_folder.Body()->ConnectedOfType(d.GetType("shared_file"));
    Item file;
    if (found != m_mergeByName.end() && held && held->HasItem(found->second)) {
        file = found->second;
        KeepSize(file, i_scanned.m_size);
    } else {
        file = NewSharedFile(i_folder, i_scanned.m_name, i_scanned.m_size);
    }
    RequestSurveyWhenMp3(file, i_path, i_scanned.m_name);
    IndexSharedFile(file, i_folderWords);
}

// Once the whole listing is merged, each listed name keeps one record (the
// first in identity order, the one matched); every other record goes.
void SharedFoldersManager::RemoveUnlistedFiles(const Item& i_folder, const ScannedFileList& i_files)
{
    Type* names = d.GetType("shared_file_name");
    std::unordered_set<ItemBody*> listed;
    for (const ScannedFile& scanned : i_files)
        if (ItemBody* name = names->HasItem(NameText::ToValue(scanned.m_name)).Body())
            listed.insert(name);
    ItemSet unlisted;
    for (const Item& file : i_folder.GetItems("shared_file"))
        if (listed.erase(file["shared_file_name"].Body()) == 0)
            unlisted.insert(unlisted.end(), file);
    unlisted.Remove();
}

// The files of a folder that goes are removed with it: left without a
// folder they would still count as shared until a clean-up took them.
void SharedFoldersManager::FinishMerge()
{
    // Asked of each folder's own connections: a test against the set of flags
    // would walk every file of every folder.
    for (const Item& folder : d.GetType("shared_file_folder")->GetItems()) {
        if (folder.IsConnected("is_scanned"))
            continue;
        folder.GetItems("shared_file").Remove();
        folder.Remove();
    }
    m_fileScanner.ScannedFolders().clear();
    QMetaObject::invokeMethod(&m_fileScanner, &FileScanner::ReleaseFreedMemory, Qt::QueuedConnection);
    ScannedFlag().Disconnect("shared_file_folder");
    m_mergePending = false;
    m_mergeReservedTypes = 0;
    m_mergeFolder.clear();
    m_mergeByName.clear();
}

#pragma once

#include "peers/FileInfo.h"
#include "FileScanner.h"
#include "ShareListCache.h"
#include "ShareListPacker.h"
#include "peers/PeerMessenger.h"
#include "store/Data.h"
#include "store/UserStats.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <list>
#include <map>
#include <set>

struct FolderEntry;
class SearchParser;

// The engine of the shared files: it declares the shares' item types, keeps
// the shared folders and files as items in step with the disk (a background
// walk at start-up merged in slices; synchronous scans when the user adds a
// folder or asks for a rescan), surveys MP3 files for their bitrate on the
// worker thread, indexes the words of every shared path, finds shared files
// by the paths peers name, and tells the server its counts at each login.
// One instance, sharedFoldersManager, made by the main window as its parent;
// its code runs on the GUI thread.
class SharedFoldersManager : public QObject, public DataHandler, public SharedFilesSource {
    Q_OBJECT

public:
    // Declares the schema (needs the settings types, the server's "user",
    // "user_list_group" and "is_private", and the data saver), starts the
    // worker thread and numbers shares from "1" until the load brings the
    // saved counter.
    explicit SharedFoldersManager(QObject* ip_parent);
    // Stops the worker: a walk ends at its next folder, a survey at its next
    // block, and queued requests are dropped.
    ~SharedFoldersManager() override;
    SharedFoldersManager(const SharedFoldersManager&) = delete;
    SharedFoldersManager& operator=(const SharedFoldersManager&) = delete;

    // After the load: the background walk of every shared folder.
    void Init();

    // The "shared_folder" item of the path, exactly as given. A new one takes
    // the next share number and is scanned at once; an existing one is
    // returned untouched and nothing is emitted. The caller sets the access.
    Item AddSharedFolder(const QString& i_path);
    // Scans every share again and reports the files added and removed.
    void RescanShares();
    // Walks a folder and everything below it as part of the share i_root.
    void ScanSharedFolder(const QString& i_root, const QString& i_folder);

    // Adds a shared file to the word index.
    void TokenizeSharedFile(const Item& i_file);

    // The lookup form of a path: lower case, "/" for "\", no doubled "/".
    static QString GetAbsoluteFileName(const QString& i_path);
    // The shared file a path names, whatever its letter case and separators
    // (of names that differ only in case, the one spelled exactly so), or the
    // null item. The path is name text (store/NameText.h).
    Item GetSharedFileItem(const QString& i_path) const;
    // Whether the shared file may be uploaded to the user: it lies in a
    // folder shared with that user, and the user is not barred.
    bool IsFileSharedWithUser(const Item& i_file, const QString& i_user) const;
    // The shared folders the user may browse, search and download from.
    ItemSet GetUserSharedFolders(const QString& i_user) const;
    // The shared folders the user may only see, none of them shared with it.
    ItemSet GetUserVisibleNotSharedFolders(const QString& i_user) const;
    // Whether the user's grants wait for the address the server reports: a
    // list member, not barred, connected from outside the local networks,
    // whose address the server has not reported yet.
    bool AwaitsReportedAddress(const QString& i_user) const override;

    // Share lists and folder listings as peers receive them.
    static void FolderItemToFileInfoMap(const Item& i_folder, FileInfoMap& io_map, AttributeTranslationTable& io_table);
    static void FileItemsToFileInfoList(const ItemSet& i_files, std::list<FileInfo>& o_records);
    void GetSharedFilesAsUserShare(const QString& i_user, FileInfoMap& o_share, FileInfoMap& o_privateShare,
                                   AttributeTranslationTable& io_table) const;
    MemStream GetSharedFilesMessage(const QString& i_user) override;
    // What a share-list request of the user may see now.
    ShareListAccess ShareListAccessOf(const QString& i_user) const override;
    // The list made once for an access and the shares as they are, gathered
    // in slices and compressed in the background; each folder at most at
    // the grant the user has when the list is gathered.
    void RequestSharedFilesMessage(const QString& i_user, const ShareListAccess& i_access,
                                   std::function<void(const MemStream&)> i_reply) override;
    // The same for the access the user has now.
    void RequestSharedFilesMessage(const QString& i_user, std::function<void(const MemStream&)> i_reply);
    // The bitrate, mode and length of a file item as one line of text.
    static QString GetFileItemDisplayString(const Item& i_file);

    // Answers another user's search; true when an answer was sent.
    bool ProcessSearch(const QString& i_user, quint32 i_token, const QString& i_text);

    // A received result as a new "search_result", or null when the same user
    // already reported that file for that search.
    Item FileInfoToUserFileItem(const FileInfo& i_info, const QString& i_user, const Item& i_searchRequest,
                                const Item& i_wishListItem);
    // Takes apart the browsed share of the user, if there is one.
    void RemoveUserShare(const QString& i_user);
    // Takes apart one "user_share" item with its folders, files and link
    // records, and the name and attribute values left without any use.
    static void RemoveShareItems(const Item& i_share);

    // Whether some user at the same address as this one is barred.
    bool IsUserAddressUnshared(const QString& i_user) const;

    // Whether the start-up merge has yet to finish (from Init to its last step).
    bool IsMergePending() const { return m_mergePending; }
    // The worker, for tests and benchmarks that queue work behind it.
    FileScanner& Scanner() { return m_fileScanner; }

public slots:
    // On each login: the numbers of shared folders and files, then a request
    // for the own statistics.
    void OnConnectedToServer();
    // Keeps "upload_speed" at the own average speed as the server reports it.
    void OnReceivedUserStats(QString i_user, UserStats i_stats);
    // The start-up merge of the walk's result, one slice per call.
    void OnFoldersRescanned();
    // Stores the bitrate the worker found for a shared MP3 file.
    void OnMP3Scanned(QString i_file, int i_mpegVersion, QString i_channelMode, int i_frequency, bool i_isVBR,
                      int i_bitrate);
    // Searches of other users, relayed by the server or passed down the tree.
    void OnDirectFileSearch(QString i_user, quint32 i_req, QString i_search);
    void OnDNetSearchRequest(QString i_user, quint32 i_req, QString i_searchText);
    // A peer asks for the files of one folder.
    // The listing goes back on the route of the request.
    void OnFilesInFoldersRequested(QString i_user, quint32 i_req, QString i_folder, PeerRoute i_route = PeerRoute());
    // A peer answers one of the own searches.
    void OnReceivedSearchResults(QString i_user, quint32 i_req, std::list<FileInfo>& i_publicResults,
                                 std::list<FileInfo>& i_privateResults, bool i_freeSlots, int i_uploadSpeed,
                                 int i_uploadsInQueue);

signals:
    void SearchProcessed(QString i_search, bool i_match);
    void MP3ScanRequired(QString i_file);
    void FolderScanningStarted();
    void IndexedFileCountUpdated(QString i_folderScanned, qint64 i_count);
    void FolderScanningFinished();
    void SharedFilesRescanned(int i_filesAdded, int i_filesRemoved);
    // One user's accepted reply to one search, once it is stored.
    void SearchResults(Item i_results);

private:
    // Keeps the merge out of a running synchronous scan.
    class SynchronousScan;
    // How much work one merge slice may still do.
    class MergeBudget;
    // The file records of one folder that a synchronous scan matches.
    class FolderRecords;

    void ConnectWorker();
    ShareListPacker::Lists GatherShareLists(const QString& i_user) const;
    void ConnectPeers();
    void ListenForAddresses();
    void OnUserAddress(Item i_user);
    bool TakeResults(const std::list<FileInfo>& i_results, bool i_private, const QString& i_user,
                     const SearchParser& i_parser, const Item& i_request, const Item& i_searchResults);
    void NumberShare(const Item& i_folder, const QString& i_path);
    void OnSharedFileFolderAdded(Item i_folder);
    void OnSharedFileNameAdded(Item i_name);

    // Start-up merge.
    void QueueMergeSlice();
    bool ReserveForMerge();
    bool MergeShare(const Item& i_share, const QString& i_root, ScannedFolderMap& io_folders, MergeBudget& io_budget);
    bool MergeFolder(const Item& i_share, const QString& i_path, const ScannedFileList& i_files,
                     MergeBudget& io_budget);
    void MergeFile(const Item& i_folder, const QString& i_path, const ScannedFile& i_scanned,
                   const ItemSet& i_folderWords);
    void RemoveUnlistedFiles(const Item& i_folder, const ScannedFileList& i_files);
    void FinishMerge();

    // Synchronous scans.
    void ScanFile(FolderRecords& io_records, const QString& i_absoluteFolder, const FolderEntry& i_entry);
    void RescanShare(const Item& i_share);
    void RemoveFoldersOutsideShares();

    // Both roads.
    static ItemSet WordTokens(const QString& i_text);
    void IndexSharedFile(const Item& i_file, const ItemSet& i_folderWords);
    Item NewSharedFile(const Item& i_folder, const QString& i_name, qint64 i_size);
    void KeepSize(const Item& i_file, qint64 i_size);
    void RequestSurveyWhenMp3(const Item& i_file, const QString& i_folder, const QString& i_name);

    QThread m_scannerThread;
    FileScanner m_fileScanner;
    ShareListCache m_shareListCache{*this};

    // State of the synchronous scans.
    std::set<QString> m_foldersBeingScanned;
    int m_filesAdded = 0;
    int m_filesRemoved = 0;
    qint64 m_indexedFileCount = 0;
    ItemSet m_foldersSeen;
    int m_synchronousScans = 0;

    // State of the start-up merge: pending from Init until its final step;
    // deferred when its slice arrived during a synchronous scan.
    bool m_mergePending = false;
    bool m_mergeDeferred = false;
    // How many of the per-file types have had room made in their indexes.
    size_t m_mergeReservedTypes = 0;
    // A folder too large for one slice is merged over several: its root and
    // path, the index of the next of its listed files, and its records by
    // name as the first of those slices found them.
    QString m_mergeRoot;
    QString m_mergeFolder;
    size_t m_mergeNextFile = 0;
    std::map<ItemBody*, Item> m_mergeByName;
};

extern SharedFoldersManager* sharedFoldersManager;

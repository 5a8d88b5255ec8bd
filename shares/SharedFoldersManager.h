#pragma once

#include "store/Data.h"
#include "store/UserStats.h"

#include <QObject>
#include <QString>

// The shares component as far as the rest of the client needs it today: it
// declares the shares' item types, keeps the "shared_folder" items (each with
// its number), reports the scans the user starts, and keeps the own upload
// speed. It does not read the disk: no files are indexed, so searches and
// share-list requests find nothing. One instance, sharedFoldersManager,
// made by the main window as its parent; GUI thread only.
class SharedFoldersManager : public QObject, public DataHandler {
    Q_OBJECT

public:
    // Declares the schema (needs the settings types, the server's "user" and
    // "user_list_group" and the data saver) and numbers shares from "1"
    // until the load brings the saved counter. Connects to the server
    // connection when it exists.
    explicit SharedFoldersManager(QObject* ip_parent);
    ~SharedFoldersManager() override;
    SharedFoldersManager(const SharedFoldersManager&) = delete;
    SharedFoldersManager& operator=(const SharedFoldersManager&) = delete;

    // After the load: the start-up scan of the saved shares, which has
    // nothing to do while no files are indexed.
    void Init();
    // The "shared_folder" item of the path, exactly as given. A new one takes
    // the next share number and is announced as a scan; an existing one is
    // returned untouched and nothing is emitted. The caller sets the access.
    Item AddSharedFolder(const QString& i_path);
    // Announces a rescan of every share and reports nothing added or removed.
    void RescanShares();

public slots:
    // On each login: the numbers of shared folders and files, then a request
    // for the own statistics.
    void OnConnectedToServer();
    // Keeps "upload_speed" at the own average speed as the server reports it.
    void OnReceivedUserStats(QString i_user, UserStats i_stats);

signals:
    void FolderScanningStarted();
    void IndexedFileCountUpdated(QString i_folderScanned, qint64 i_count);
    void FolderScanningFinished();
    void SharedFilesRescanned(int i_filesAdded, int i_filesRemoved);
    // One user's accepted reply to one search, once it is stored.
    void SearchResults(Item i_results);

private:
    void NumberShare(const Item& i_folder, const QString& i_path);
};

extern SharedFoldersManager* sharedFoldersManager;

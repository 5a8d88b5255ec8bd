#pragma once

#include "HalfMinuteRun.h"
#include "SpeedLimit.h"
#include "TransferDirection.h"
#include "UploadQueueOrder.h"

#include "peers/FileInfo.h"
#include "peers/PeerRoute.h"
#include "shares/UploadQueueLink.h"

#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QObject>
#include <QString>
#include <set>
#include <string>
#include <tuple>

class QFile;
class QTcpSocket;
class TransferThread;

// Owns every download and upload of the client. All transfer state lives in
// the item graph (see TransferSchema); the component itself keeps only the
// two directions' speed limits, which the worker threads share under their
// mutexes. One instance, transferQueueManager, made without a parent after
// the server connection, the peer messenger and the shares and before the
// load; GUI thread only, apart from the limits.
class TransferQueueManager : public QObject,
                             public DataHandler,
                             public DataLoadedEventHandler,
                             public UploadQueueLink {
    Q_OBJECT

public:
    // Declares the schema, registers the removal handlers of the progress
    // values, connects to the peer messenger and the shared timers when they
    // exist, flags the active statuses, writes the settings defaults and
    // registers with the loader.
    TransferQueueManager();
    // Stops every worker, waits for each without a time limit and deletes
    // it with its socket and file; its progress values are freed, and so are
    // the open files of uploads still waiting for their file connection.
    ~TransferQueueManager() override;
    TransferQueueManager(const TransferQueueManager&) = delete;
    TransferQueueManager& operator=(const TransferQueueManager&) = delete;

    // Re-queues the saved downloads that were neither finished nor paused,
    // records the partial files that an older version left unrecorded,
    // tracks their users, announces the queue, divides the limits and
    // raises the settings below their floors.
    void DataLoaded() override;
    // First start: the one excluded extension ".ini".
    void NoData() override;

    // Counts (TransferCounts.cpp).
    int QueuedUploadCount() const override;
    int ActiveUploadCount() const;
    int ActiveDownloadCount() const;
    bool IsFreeToUpload() const override;
    // The download duties of the last half-minute tick are still under way.
    bool IsRunningHalfMinuteDuties() const { return m_halfMinuteRun.m_duty != HalfMinuteRun::Duty::None; }

    // The download queue (DownloadQueue.cpp, DownloadControl.cpp, DownloadStatus.cpp).
    // i_announcedPath: the whole path as the remote side announced it, when
    // known; the queue request names the file by exactly those bytes.
    Item AddDownload(const QString& i_user, const std::string& i_fileName, const std::string& i_remoteFolder,
                     qint64 i_fileSize, bool i_single, int i_subfolderLevel, const std::string& i_localSubfolder,
                     const std::string& i_announcedPath = std::string());
    Item GetDownloadEntry(const QString& i_user, const std::string& i_fileName,
                          const std::string& i_remoteFolder) const;
    void RequeueDownload(const Item& i_entry);
    void QueueDownloadIfUserOnline(const Item& i_entry);
    void RequeueUserDownloads(const Item& i_user);
    void PauseDownload(const Item& i_entry);
    void ResumeDownload(const Item& i_entry);
    void RemoveDownload(const Item& i_entry);
    void SetDownloadEntryStatus(const Item& i_entry, const QString& i_status);
    bool IsActivelyDownloadingFromUser(const QString& i_user) const;
    void RequestDownloadPlaceInLine(const Item& i_entry);
    bool HasExcludedDownloadExtension(const QString& i_fileName) const;
    bool CanAcceptUserInitiatedUploadsFrom(const QString& i_user) const;

    // Download folders (DownloadFolders.cpp), internal backslash form. A null
    // text when the entry's names give no safe local place.
    QString GetDownloadTargetFolder(const Item& i_entry, bool i_complete) const;
    QString GetDownloadTargetPath(const Item& i_entry, bool i_complete) const;
    QString GetDownloadRelativeDownloadFolder(const Item& i_entry) const;
    bool IsDownloadFileComplete(const Item& i_entry) const;
    void RemoveDownloadDownloadingFolderIfAppropriate(const Item& i_entry);

    // Speed limits (TransferSpeedLimits.cpp), in KB/s.
    void SetUploadSpeedLimit(int i_limit);
    void SetDownloadSpeedLimit(int i_limit);
    void EnableUploadSpeedLimit(bool i_enabled);
    void EnableDownloadSpeedLimit(bool i_enabled);
    void DetermineUploadSpeedLimit();
    void DetermineDownloadSpeedLimit();
    int GetUploadSpeed() const { return m_uploadLimit.Total(); }
    int GetDownloadSpeed() const { return m_downloadLimit.Total(); }
    SpeedLimit& UploadLimit() { return m_uploadLimit; }
    SpeedLimit& DownloadLimit() { return m_downloadLimit; }

    // Workers (TransferWorkers.cpp). Binds a new worker to the entry: takes
    // the socket from its parent and every signal, binds socket, file and
    // thread, makes the progress values at the start position, connects the
    // progress report, moves the socket to the worker and starts it. The
    // caller connects the end signals before and owns nothing afterwards.
    void StartWorker(TransferDirection i_direction, const Item& i_entry, TransferThread* ip_thread,
                     qint64 i_startPosition);
    // Stops the entry's worker and waits for it, then removes the bindings
    // and progress values and deletes the socket, the file and (later) the
    // worker. Nothing happens for an entry without a worker.
    void ReleaseWorker(TransferDirection i_direction, const Item& i_entry);

    // Uploads: status (UploadStatus.cpp), order and slots (UploadSlots.cpp),
    // admission (UploadAdmission.cpp), negotiation and removal
    // (UploadNegotiation.cpp).
    void SetUploadEntryStatus(const Item& i_entry, const QString& i_status);
    static bool UploadEntrySortCompare(const Item& i_a, const Item& i_b);
    static int GetUserGroupDownloadPriority(const QString& i_user);
    void OrderNewUpload(const Item& i_entry);
    void StartNewUploads();
    void SetUploadSlots(int i_slots);
    // Writes the served order into "effective_upload_order" when admissions
    // ahead of the queue's end left it to be written; call before reading it.
    void SettleUploadOrder() { m_uploadOrder.Settle(); }
    void AddUpload(const QString& i_user, const QString& i_file);
    void UnshareUser(const QString& i_user) override;
    void ReshareUser(const QString& i_user);
    void RemoveUpload(const Item& i_entry);

public slots:
    // A peer's requests; each answer takes the request's route, back on the
    // connection it came on.
    void OnQueueUploadRequested(QString i_user, QString i_file, PeerRoute i_route);
    void OnUserShare(QString i_user, FileInfoMap& i_share, FileInfoMap& i_privateShare,
                     AttributeTranslationTable& i_translationTable);
    void OnUploadPlaceInLineRequested(QString i_user, QString i_fileName, PeerRoute i_route);
    void OnFileTransferResponse(QString i_user, uint i_request, bool i_accepted, bool i_receivedFileSize,
                                qint64 i_fileSize, QString i_denialReason, PeerRoute i_route);
    void OnUploadComplete();
    void OnUploadError(QString i_reason);
    void OnDownloadProgress(qint64 i_offset, int i_bytesPerSecond);
    void OnUploadProgress(qint64 i_offset, int i_bytesPerSecond);
    void OnFileConnection(QString i_user, QTcpSocket* ip_socket, uint i_token);
    void OnFileConnectionAccepted(QString i_user, QTcpSocket* ip_socket);
    // The download road's peer messages and worker ends (Download*.cpp).
    void OnFileTransferRequest(QString i_user, int i_direction, uint i_req, std::string i_file, qint64 i_fileSize,
                               PeerRoute i_route);
    void OnQueueDownloadRequested(QString i_user, std::string i_file, qint64 i_fileSize);
    void OnUploadDeniedNotification(QString i_user, std::string i_file, QString i_reason);
    void OnUploadFailedNotification(QString i_user, std::string i_file);
    void OnDownloadPlaceInLine(QString i_user, std::string i_file, int i_place);
    void OnDownloadComplete();
    void OnDownloadError(QString i_reason);
    // Forgets every download's retry count.
    void EveryFiveMinutes();
    // Aborts the uploads whose negotiation stalled for 30 s, asks the online
    // users again for the downloads waiting on them and for their places in
    // line (over as many turns of the event loop as a long queue needs),
    // then ends the event loop with status 0 when "finish_uploads_and_quit"
    // is set, no upload is active or queued and none changed its status in
    // the last 300 s.
    void EveryHalfMinute();

signals:
    void DownloadProgressed(Item i_download);
    void UploadProgressed(Item i_upload);
    void TransfersLoaded();
    void CompleteDownloadAdded(Item i_download);
    void DownloadAdded(Item i_download);

private:
    // The download road's wiring and its half-minute duties (Download*.cpp).
    void ConnectDownloadSignals();
    void RegisterDownloadHandlers();
    void OnUserOnline(Item i_user);
    // The half-minute duties (TransferPeriodic.cpp, DownloadPeriodic.cpp).
    void AbortStalledUploads(qint64 i_startMs);
    void QuitIfUploadsFinished(qint64 i_startMs);
    void StartDownloadDuties(qint64 i_startMs);
    void RunDownloadDutySlice();
    void FinishDownloadDuties();
    bool IsWaitingOnlineUser(const Item& i_user) const;
    void AskToQueueAgain(const Item& i_user);
    void AskForPlacesInLine(const Item& i_user);
    void AdoptAnnouncedSize(const Item& i_entry, qint64 i_fileSize);
    // Logs why the download can have no local file and sets "local error".
    void RefuseLocally(const Item& i_entry, const QString& i_problem);
    QFile* OpenPartialFile(const Item& i_entry);
    bool PlaceFinishedFile(const Item& i_entry, const QString& i_source, QString& o_folder, QString& o_name);
    void RecordCompletion(const Item& i_entry, const QString& i_folder, const QString& i_name);
    // Logs the failed transfer and sets "aborted", which keeps the partial file.
    void FailDownload(const Item& i_entry, const QString& i_reason);
    void ConnectSignals();
    void SetUpUploads();
    // A user's standing in the served order: group priority, then privileges.
    static UploadQueueOrder::Rank UserRank(const Item& i_user);
    void OnUploadEntryRemoved(Item i_entry);
    void TearDownUpload(const Item& i_entry, const QString& i_status);
    void DiscardUpload(const Item& i_entry);
    void HandleKnownUpload(const Item& i_entry);
    void AdmitUpload(const Item& i_user, const Item& i_file, const QString& i_fileName, bool i_probe);
    bool DenyUnshared(const Item& i_entry, const PeerRoute& i_route = PeerRoute());
    void OpenAcceptedUpload(const Item& i_entry, const QString& i_user, const PeerRoute& i_route);
    void RegisterHandlers();
    void FlagActiveStatuses();
    void RequeueSavedDownloads();
    // The partial files of a profile saved before downloads recorded their
    // files (OlderPartials.cpp).
    void AdoptOlderPartials();
    void TrackDownloadUsers();
    void DetermineSpeedLimit(TransferDirection i_direction);
    TransferThread* StopAndUnbind(TransferDirection i_direction, const Item& i_entry);
    void UpdateProgress(TransferDirection i_direction, qint64 i_offset, int i_bytesPerSecond);

    // Removal handlers of the values held by address (TransferHeapValues.cpp).
    void OnWritePositionRemoved(Item i_item);
    void OnReadPositionRemoved(Item i_item);
    void OnBytesPerSecondRemoved(Item i_item);
    void OnLastReceiptTimeRemoved(Item i_item);

    SpeedLimit m_uploadLimit;
    SpeedLimit m_downloadLimit;
    // Downloads the user removed in this run, by user, remote folder and
    // file name: a peer's later transfer request for one is refused.
    std::set<std::tuple<QString, std::string, std::string>> m_removedDownloads;
    // Holds m_lastOrderedUpload and the served order between admissions.
    HalfMinuteRun m_halfMinuteRun;
    UploadQueueOrder m_uploadOrder{&TransferQueueManager::UploadEntrySortCompare, &TransferQueueManager::UserRank};
};

extern TransferQueueManager* transferQueueManager;

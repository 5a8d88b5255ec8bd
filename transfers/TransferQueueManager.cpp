/*
 * Brings the transfer queue up, repairs its state after a load and winds it down. The constructor
 * prepares the item graph and connects the event sources; from then on peer messages, timers and
 * worker reports drive the slots. DataLoaded later puts saved downloads back in the queue before
 * listeners hear of them. The destructor finds the workers through the graph's thread items, as
 * the manager keeps no list of its own.
 */
#include "TransferQueueManager.h"

#include "TransferSchema.h"
#include "TransferSettings.h"
#include "TransferThread.h"

#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/TimerManager.h"

#include <QFile>

TransferQueueManager* transferQueueManager = nullptr;

namespace {

const char* const kActiveDownloadStatuses[] = {"downloading"};
// The negotiating statuses count as active too, so an upload takes its slot before any data flows:
// with "upload_slots" at 2, one "requesting" and one "uploading" leave none free.
const char* const kActiveUploadStatuses[] = {"requesting", "connecting", "uploading"};

} // namespace

TransferQueueManager::TransferQueueManager()
{
    transferQueueManager = this;
    uploadQueueLink = this;
    // The types come first, since the handler registration and the status flags below look them
    // up.
    TransferSchema::Declare();
    RegisterHandlers();
    RegisterDownloadHandlers();
    ConnectSignals();
    SetUpUploads();
    FlagActiveStatuses();
    TransferSettings::WriteDefaults();
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
}

// Every worker is told first and waited for afterwards, so that they all
// wind down at once.
TransferQueueManager::~TransferQueueManager()
{
    for (TransferDirection direction : {TransferDirection::Upload, TransferDirection::Download})
        for (const Item& thread : d.GetType(TypesOf(direction).mp_thread)->GetItems())
            if (auto* worker = thread.AsPtr<TransferThread>())
                worker->SignalExit();
    // StopAndUnbind hands back the stopped worker, which is deleted at once here, while
    // ReleaseWorker leaves that for later.
    for (TransferDirection direction : {TransferDirection::Upload, TransferDirection::Download})
        for (const Item& thread : d.GetType(TypesOf(direction).mp_thread)->GetItems())
            delete StopAndUnbind(direction, thread[TypesOf(direction).mp_entry]);
    // An upload still waiting for its file connection holds only its file.
    for (const Item& file : d.GetType("upload_file")->GetItems()) {
        delete file.AsPtr<QFile>();
        file.Remove();
    }
    // Cleared only while it still points here, so that an instance made later keeps its
    // registration.
    if (uploadQueueLink == this)
        uploadQueueLink = nullptr;
    if (transferQueueManager == this)
        transferQueueManager = nullptr;
}

void TransferQueueManager::ConnectSignals()
{
    if (peerMessenger) {
        connect(peerMessenger, &PeerMessenger::FileConnectionRequested, this, &TransferQueueManager::OnFileConnection);
        connect(peerMessenger, &PeerMessenger::FileConnectionAccepted, this,
                &TransferQueueManager::OnFileConnectionAccepted);
    }
    ConnectDownloadSignals();
    if (TimerManager* timers = TimerManager::Obj()) {
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &TransferQueueManager::EveryHalfMinute);
        connect(timers->everyFiveMinutes, &QTimer::timeout, this, &TransferQueueManager::EveryFiveMinutes);
    }
}

void TransferQueueManager::FlagActiveStatuses()
{
    // The active statuses share this one item, which ActiveCount follows back to the statuses and
    // their entries; a status change alone thus moves an entry in or out of the count.
    const Item active = d.GetType("is_active")->GetGlobalNullItem();
    for (const char* status : kActiveDownloadStatuses)
        d.GetType("download_entry_status")->GetItem(Value(status)) += active;
    for (const char* status : kActiveUploadStatuses)
        d.GetType("upload_entry_status")->GetItem(Value(status)) += active;
}

void TransferQueueManager::DataLoaded()
{
    RequeueSavedDownloads();
    AdoptOlderPartials();
    TrackDownloadUsers();
    emit TransfersLoaded();
    DetermineUploadSpeedLimit();
    DetermineDownloadSpeedLimit();
    TransferSettings::ApplyFloors();
}

void TransferQueueManager::NoData()
{
    d.GetType("excluded_download_extension")->GetItem(Value(".ini"));
}

// Nothing ran before the load, so a plain reconnection is enough: no
// status-change time and no teardown.
void TransferQueueManager::RequeueSavedDownloads()
{
    // Anything but "complete" and "paused" goes back to "queued": an entry saved as "downloading"
    // has no worker in this run.
    const Item queued = d.GetType("download_entry_status")->GetItem(Value("queued"));
    for (const Item& entry : d.GetType("download_entry")->GetItems()) {
        const QString status = entry["download_entry_status"].AsString();
        if (status != "complete" && status != "paused")
            entry += queued;
    }
}

// Each user's coming online then starts the user's downloads again.
void TransferQueueManager::TrackDownloadUsers()
{
    if (!gp_server)
        return;
    for (const Item& user : d.GetItems(d.GetType("download_entry")->GetItems(), "user"))
        gp_server->TrackUser(user.AsString());
}

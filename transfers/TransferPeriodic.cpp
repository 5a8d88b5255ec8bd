// The transfer queues' duties on the shared timers: uploads whose
// negotiation stalled are aborted, the downloads' users are asked again
// (DownloadPeriodic.cpp), and the program ends once the user asked to finish
// the uploads and none is left.
#include "TransferQueueManager.h"

#include "TransferTimes.h"

#include "store/Log.h"
#include "store/Settings.h"

#include <QCoreApplication>

namespace {

constexpr qint64 kNegotiationTimeoutMs = 30000;
// The program ends only after this many whole seconds without an upload
// changing its status.
constexpr qint64 kFinishIdleSecs = 300;

ItemList NegotiatingUploads()
{
    ItemList uploads;
    for (const char* status : {"requesting", "connecting"})
        if (const Item item = d.GetType("upload_entry_status")->HasItem(Value(status)); item.IsNotNull())
            for (const Item& entry : item.GetItems("upload_entry"))
                uploads.push_back(entry);
    return uploads;
}

// A negotiation with no readable change time has stalled: it would hold its
// slot for good otherwise. One whose time lies ahead waits for it.
bool HasStalled(const Item& i_entry, qint64 i_startMs)
{
    qint64 changed = 0;
    if (!TransferTimes::Parse(i_entry["last_status_change_time"].AsString(), changed))
        return true;
    return i_startMs - changed >= kNegotiationTimeoutMs;
}

} // namespace

void TransferQueueManager::EveryHalfMinute()
{
    const qint64 start = TransferTimes::NowMs();
    AbortStalledUploads(start);
    FinishDownloadDuties();
    StartDownloadDuties(start);
}

void TransferQueueManager::AbortStalledUploads(qint64 i_startMs)
{
    bool aborted = false;
    for (const Item& entry : NegotiatingUploads()) {
        if (!HasStalled(entry, i_startMs))
            continue;
        const QString status = entry["upload_entry_status"].AsString();
        Log("Transfer Queue", 1,
            QString("Upload of %1 to %2 timed out in %3 phase, aborting")
                .arg(entry["shared_file"]["shared_file_name"].AsString(), entry["user"].AsString(), status));
        SetUploadEntryStatus(entry, "aborted");
        aborted = true;
    }
    if (aborted)
        StartNewUploads();
}

// Without any upload status change in this run there is nothing to let
// finish: the program ends at the first tick with no upload left.
void TransferQueueManager::QuitIfUploadsFinished(qint64 i_startMs)
{
    if (Settings::GetUnsaved("finish_uploads_and_quit") != "yes" || ActiveUploadCount() != 0 ||
        QueuedUploadCount() != 0)
        return;
    qint64 changed = 0;
    const QString text = Settings::GetUnsaved("last_upload_state_change");
    if (!text.isEmpty() && TransferTimes::Parse(text, changed) && (i_startMs - changed) / 1000 <= kFinishIdleSecs)
        return;
    Log("Transfer Queue", 1, "All uploads finished, quitting");
    QCoreApplication::exit(0);
}

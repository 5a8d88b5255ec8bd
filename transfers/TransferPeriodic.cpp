// The transfer queues' duties on the shared timers.
#include "TransferQueueManager.h"

#include "store/Settings.h"

#include <QCoreApplication>

void TransferQueueManager::EveryHalfMinute()
{
    RunDownloadDuties();
    if (Settings::GetUnsaved("finish_uploads_and_quit") == "yes" && ActiveUploadCount() == 0 &&
        QueuedUploadCount() == 0)
        QCoreApplication::exit(0);
}

// The download road's connections to the peer messenger and to the users'
// presence.
#include "TransferQueueManager.h"

#include "peers/PeerMessenger.h"

void TransferQueueManager::ConnectDownloadSignals()
{
    // The messenger has to exist before this call; otherwise nothing is connected, and nothing
    // here tries again later.
    if (!peerMessenger)
        return;
    // Each call adds a further set of connections, so a second call would run every slot twice per
    // signal.
    connect(peerMessenger, &PeerMessenger::FileTransferRequested, this, &TransferQueueManager::OnFileTransferRequest);
    connect(peerMessenger, &PeerMessenger::QueueDownloadRequested, this,
            &TransferQueueManager::OnQueueDownloadRequested);
    connect(peerMessenger, &PeerMessenger::UploadDenied, this, &TransferQueueManager::OnUploadDeniedNotification);
    connect(peerMessenger, &PeerMessenger::UploadFailed, this, &TransferQueueManager::OnUploadFailedNotification);
    connect(peerMessenger, &PeerMessenger::DownloadPlaceInLine, this, &TransferQueueManager::OnDownloadPlaceInLine);
}

void TransferQueueManager::RegisterDownloadHandlers()
{
    // The path starts at a user and ends at the flag; the handler takes one Item, which
    // OnUserOnline treats as the user.
    auto* root = new PathNode(&d, "user");
    new PathNode(root, "is_online", PathOnConnect);
    d.AddPathEventHandler(root, new EventHandler<TransferQueueManager, Item>(this, &TransferQueueManager::OnUserOnline));
}

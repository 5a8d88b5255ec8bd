// Every status change of an upload: the status and its time, the release of
// what a running upload holds when it stops running, the notice to the peer
// of an aborted upload, and the time of the latest change of any upload.
#include "TransferQueueManager.h"

#include "TransferTimes.h"

#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/Log.h"
#include "store/MemStream.h"
#include "store/Settings.h"

#include <QFile>
#include <QTcpSocket>

namespace {

QString Now()
{
    return TransferTimes::Text(TransferTimes::NowMs());
}

// The name as the peer asked for it, byte for byte, up to its first NUL.
MemStream UploadFailedMessage(const Item& i_entry)
{
    std::string name = i_entry["filename_as_requested"].AsStdString();
    name = name.substr(0, name.find('\0'));
    MemStream body;
    body.Write(quint32(PM_UPLOAD_FAILED));
    body.Write(std::string_view(name));
    return body;
}

} // namespace

void TransferQueueManager::SetUploadEntryStatus(const Item& i_entry, const QString& i_status)
{
    const bool wasActive = i_entry["upload_entry_status"].IsConnected("is_active");
    const Item status = d.GetType("upload_entry_status")->GetItem(Value(i_status));
    i_entry += status;
    i_entry += d.GetType("last_status_change_time")->GetItem(Value(Now()));
    if (wasActive && !status.IsConnected("is_active"))
        TearDownUpload(i_entry, i_status);
    Settings::SetUnsaved("last_upload_state_change", Now());
}

// The worker (when one runs) is stopped and waited for before its socket and
// file are closed; an upload still negotiating holds only its open file.
void TransferQueueManager::TearDownUpload(const Item& i_entry, const QString& i_status)
{
    ReleaseWorker(TransferDirection::Upload, i_entry);
    const Item file = i_entry["upload_file"];
    delete file.AsPtr<QFile>();
    file.Remove();
    if (i_status == "aborted") {
        const Item user = i_entry["user"];
        Log("Transfer Queue", 1,
            QString("Upload of %1 to %2 aborted, sending upload failed notification.")
                .arg(i_entry["shared_file"]["shared_file_name"].AsString(), user.AsString()),
            user);
        MemStream body = UploadFailedMessage(i_entry);
        if (peerMessenger)
            peerMessenger->SendMessage(user.AsString(), body);
    }
    DetermineUploadSpeedLimit();
}

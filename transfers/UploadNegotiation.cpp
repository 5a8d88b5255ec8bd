// An upload from the peer's answer to its transfer request to its end: the
// file opened, the file connection asked for and handed to a worker, the
// worker's outcome; and the removal of upload entries.
#include "DownloadItems.h"
#include "TransferQueueManager.h"

#include "UploadThread.h"

#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Log.h"
#include "store/NameText.h"

#include <QFile>
#include <QTcpSocket>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using DownloadItems::LogQueue;

namespace {

constexpr qint64 kSpeedReportAbove = 1048576;

// The file exactly as the shares hold it: the folder's bytes, "/", the
// name's bytes. A name may hold a backslash on this system, or bytes that
// are no UTF-8, so nothing in it is rewritten.
std::string LocalPath(const Item& i_file)
{
    return i_file["shared_file_folder"].AsStdString() + "/" + i_file["shared_file_name"].AsStdString();
}

// Opens the shared file for reading by its bytes; a symbolic link is never
// followed, and only a regular file is read.
QFile* OpenForUpload(const std::string& i_path)
{
    const int fd = ::open(i_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    auto* file = new QFile;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return file;
    delete file;
    ::close(fd);
    return nullptr;
}

// The entry of the worker that sent the signal, never created.
Item EntryOfWorker(QObject* ip_worker)
{
    return d.GetType("upload_thread")->HasItem(Value(ip_worker))["upload_entry"];
}

} // namespace

void TransferQueueManager::SetUpUploads()
{
    d.GetType("upload_entry")
        ->m_itemRemovedEvent.AddHandler(
            new EventHandler<TransferQueueManager, Item>(this, &TransferQueueManager::OnUploadEntryRemoved));
    if (!peerMessenger)
        return;
    connect(peerMessenger, &PeerMessenger::QueueUploadRequested, this, &TransferQueueManager::OnQueueUploadRequested);
    connect(peerMessenger, &PeerMessenger::UserShare, this, &TransferQueueManager::OnUserShare);
    connect(peerMessenger, &PeerMessenger::UploadPlaceInLineRequested, this,
            &TransferQueueManager::OnUploadPlaceInLineRequested);
    connect(peerMessenger, &PeerMessenger::FileTransferResponse, this, &TransferQueueManager::OnFileTransferResponse);
}

void TransferQueueManager::OnUploadEntryRemoved(Item i_entry)
{
    m_uploadOrder.Forget(i_entry);
}

// The request number names the entry; a request made afresh for the entry
// detaches the old number, so a late answer to it finds nothing.
void TransferQueueManager::OnFileTransferResponse(QString i_user, uint i_request, bool i_accepted, bool, qint64,
                                                  QString i_denialReason, PeerRoute i_route)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1,
             QString("Received file transfer response from user %1 for req %2, transfer %3")
                 .arg(i_user)
                 .arg(i_request)
                 .arg(i_accepted ? "accepted" : "not accepted"),
             user);
    const Item request = d.GetType("transfer_req")->HasItem(Value(i_request));
    if (request.IsNull())
        return LogQueue(2, "req not found", user);
    const Item entry = request["upload_entry"];
    if (entry.IsNull())
        return LogQueue(2, "Neither upload or download attached to req, weird", user);
    LogQueue(2, "Found upload", user);
    if (entry["user"] != user)
        return LogQueue(
            2,
            QString("Upload user %1 not the same as user who opened the connection, not doing anything")
                .arg(entry["user"].AsString()),
            user);
    if (!i_accepted) {
        LogQueue(2, QString("Upload was not accepted, marking denied. Reason: %1").arg(i_denialReason), user);
        entry += d.GetType("denial_reason")->GetItem(Value(i_denialReason));
        SetUploadEntryStatus(entry, "denied");
        return StartNewUploads();
    }
    const QString status = entry["upload_entry_status"].AsString();
    if (status != "requesting")
        return LogQueue(
            2, QString("Upload no longer in requesting phase, instead status is %1. Not processing.").arg(status),
            user);
    if (DenyUnshared(entry, i_route))
        return StartNewUploads();
    OpenAcceptedUpload(entry, i_user, i_route);
}

// A refusal answers the peer's acceptance, on the connection it came on.
void TransferQueueManager::OpenAcceptedUpload(const Item& i_entry, const QString& i_user, const PeerRoute& i_route)
{
    const Item user = i_entry["user"];
    if (QFile* file = OpenForUpload(LocalPath(i_entry["shared_file"]))) {
        LogQueue(2, "Requesting file connection to user", user);
        peerMessenger->RequestFileConnectionToUser(i_user);
        i_entry += d.GetType("upload_file")->GetItem(Value(file));
        SetUploadEntryStatus(i_entry, "connecting");
        return;
    }
    LogQueue(2,
             "File could not be opened, marking local error and sending denial message. Shouldn't we have done this "
             "before we requested the transfer?",
             user);
    peerMessenger->DenyUpload(i_user, NameText::Of(i_entry["filename_as_requested"]), "File read error.", i_route);
    SetUploadEntryStatus(i_entry, "local error");
    StartNewUploads();
}

// A file that is no longer shared with the entry's user is refused with the
// name the peer asked for, and the entry goes.
bool TransferQueueManager::DenyUnshared(const Item& i_entry, const PeerRoute& i_route)
{
    const Item user = i_entry["user"];
    const Item file = i_entry["shared_file"];
    if (file.IsNotNull() && sharedFoldersManager && sharedFoldersManager->IsFileSharedWithUser(file, user.AsString()))
        return false;
    LogQueue(2, "Denied, file not shared", user);
    if (peerMessenger)
        peerMessenger->DenyUpload(user.AsString(), NameText::Of(i_entry["filename_as_requested"]), "File not shared.",
                                  i_route);
    DiscardUpload(i_entry);
    return true;
}

// The user's upload waiting for its connection takes it; with none waiting
// the connection is dropped.
void TransferQueueManager::OnFileConnectionAccepted(QString i_user, QTcpSocket* ip_socket)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const Item connecting = d.GetType("upload_entry_status")->HasItem(Value("connecting"));
    const Item entry = user.IsNull() || connecting.IsNull() ? Item() : d.GetItem(user, connecting, "upload_entry");
    if (entry.IsNull()) {
        if (ip_socket) {
            ip_socket->abort();
            ip_socket->deleteLater();
        }
        return;
    }
    SetUploadEntryStatus(entry, "uploading");
    auto* worker = new UploadThread(ip_socket, entry["upload_file"].AsPtr<QFile>(), int(entry["transfer_req"].AsUInt()));
    connect(worker, &UploadThread::UploadComplete, this, &TransferQueueManager::OnUploadComplete);
    connect(worker, &UploadThread::UploadError, this, &TransferQueueManager::OnUploadError);
    StartWorker(TransferDirection::Upload, entry, worker, 0);
}

void TransferQueueManager::OnUploadComplete()
{
    const Item entry = EntryOfWorker(sender());
    if (entry.IsNull())
        return;
    const qint32* speed = entry["bytes_per_second"].AsPtr<qint32>();
    const int bytesPerSecond = speed ? *speed : 0;
    Log("Transfer Queue", 1, QString("Recording upload speed of %1").arg(bytesPerSecond));
    if (entry["shared_file"]["shared_file_size"].AsInt64() > kSpeedReportAbove && bytesPerSecond > 0 && gp_server)
        gp_server->SendUploadSpeed(bytesPerSecond);
    SetUploadEntryStatus(entry, "complete");
    StartNewUploads();
}

void TransferQueueManager::OnUploadError(QString i_reason)
{
    const Item entry = EntryOfWorker(sender());
    if (entry.IsNull())
        return;
    const Item file = entry["shared_file"];
    LogQueue(1,
             QString("Error uploading %1 to %2. %3")
                 .arg(file["shared_file_folder"].AsString() + "/" + file["shared_file_name"].AsString(),
                      entry["user"].AsString(), i_reason),
             entry["user"]);
    SetUploadEntryStatus(entry, "aborted");
    StartNewUploads();
}

void TransferQueueManager::RemoveUpload(const Item& i_entry)
{
    DiscardUpload(i_entry);
    StartNewUploads();
}

// No status change and nothing sent: a running transfer ends for the peer
// with its closed connection.
void TransferQueueManager::DiscardUpload(const Item& i_entry)
{
    if (i_entry.IsNull())
        return;
    ReleaseWorker(TransferDirection::Upload, i_entry);
    const Item file = i_entry["upload_file"];
    delete file.AsPtr<QFile>();
    file.Remove();
    i_entry.Remove();
}

// A peer's offer to send us a file: its transfer request, answered with an
// acceptance or a refusal, and its push offer; and who may push files to us.
#include "TransferQueueManager.h"

#include "DownloadFolders.h"
#include "DownloadItems.h"
#include "DownloadTargets.h"

#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/NameText.h"
#include "store/Settings.h"
#include "store/ToQString.h"

#include <QFile>
#include <QFileInfo>

using namespace DownloadItems;

namespace {

void Refuse(const QString& i_user, uint i_req, const QString& i_reason, const QString& i_line, const Item& i_userItem,
            const PeerRoute& i_route)
{
    LogQueue(2, i_line, i_userItem);
    if (peerMessenger)
        peerMessenger->DenyTransferRequest(i_user, i_req, i_reason, i_route);
}

// Detaches the number from the user's other downloads and gives it to this one.
void BindRequest(const Item& i_entry, const Item& i_user, uint i_req)
{
    const Item request = d.GetType("remote_transfer_req")->GetItem(Value(i_req));
    for (const Item& other : request.GetItems("download_entry"))
        if (other["user"] == i_user)
            other.Disconnect(request);
    i_entry += request;
}

} // namespace

bool TransferQueueManager::CanAcceptUserInitiatedUploadsFrom(const QString& i_user) const
{
    const Item listed = d.GetType("user")->HasItem(Value(i_user))["in_user_list"];
    if (listed.IsNull())
        return false;
    if (Settings::IsYes("accept_userlist_uploads"))
        return true;
    for (const Item& group : listed.GetItems("user_list_group"))
        if (group.IsConnected("accept_uploads"))
            return true;
    return false;
}

void TransferQueueManager::OnQueueDownloadRequested(QString i_user, std::string i_file, qint64 i_fileSize)
{
    if (!CanAcceptUserInitiatedUploadsFrom(i_user))
        return;
    if (i_fileSize < 0) {
        LogQueue(1, QString("Offer of %1 with the invalid size %2 ignored").arg(ToQString(i_file)).arg(i_fileSize),
                 d.GetType("user")->GetItem(Value(i_user)));
        return;
    }
    std::string folder, name;
    SplitRemotePath(i_file, folder, name);
    AddDownload(i_user, name, folder, i_fileSize, false, 0, std::string(), i_file);
}

// A request for a file that matches no download is refused unless the user
// may push files; a download removed in this run is refused whoever asks.
void TransferQueueManager::OnFileTransferRequest(QString i_user, int i_direction, uint i_req, std::string i_file,
                                                 qint64 i_fileSize, PeerRoute i_route)
{
    if (i_direction != 1) {
        if (peerMessenger) {
            peerMessenger->DenyTransferRequest(i_user, i_req, "Queued", i_route);
            // Handled as the queue request of an upload that the peer's
            // message would have been, answered on the same connection.
            emit peerMessenger->QueueUploadRequested(i_user, NameText::FromBytes(i_file), i_route);
        }
        return;
    }
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1, QString("Received upload request from %1 for file %2, req %3").arg(i_user, ToQString(i_file)).arg(i_req),
             user);
    std::string folder, name;
    SplitRemotePath(i_file, folder, name);
    Item entry = GetDownloadEntry(i_user, name, folder);
    if (i_fileSize < 0)
        return Refuse(i_user, i_req, "Cancelled", QString("Denied, invalid size %1").arg(i_fileSize), user, i_route);
    if (entry.IsNull()) {
        if (m_removedDownloads.count({i_user, folder, name}) || !CanAcceptUserInitiatedUploadsFrom(i_user))
            return Refuse(i_user, i_req, "Cancelled", "Denied, Cancelled", user, i_route);
        entry = d.GetType("download_entry")->NewItem();
        entry += user;
        entry += d.GetType("file_name")->GetItem(Value(name));
        entry += d.GetType("remote_folder")->GetItem(Value(folder));
        KeepAnnouncedPath(entry, i_file);
        entry += d.GetType("file_size")->GetItem(Value(i_fileSize));
        entry += d.GetType("subfolder_save_level")->GetItem(Value(0));
        entry += d.GetType("download_order")->GetItem(Value(TakeOrderNumber()));
        if (gp_server)
            gp_server->TrackUser(i_user);
        SetDownloadEntryStatus(entry, "queued");
    }
    const QString status = entry["download_entry_status"].AsString();
    if (status == "complete")
        return Refuse(i_user, i_req, "Complete", "Denied, Complete", user, i_route);
    if (status == "paused")
        return Refuse(i_user, i_req, "Cancelled", "Denied, Paused", user, i_route);
    if (const QString problem = DownloadTargets::PlaceProblem(*this, entry); !problem.isEmpty()) {
        SetDownloadEntryStatus(entry, "local error");
        return Refuse(i_user, i_req, "Cancelled", "Denied, " + problem, user, i_route);
    }
    if (const Item other = DownloadTargets::OtherRunningInto(*this, entry); other.IsNotNull() && other != entry)
        return Refuse(i_user, i_req, "Queued", "Denied, another download writes the same file", user, i_route);
    BindRequest(entry, user, i_req);
    if (status == "downloading") {
        LogQueue(2, "Transfer is already downloading, cancelling...", user);
        SetDownloadEntryStatus(entry, "aborted");
    }
    AdoptAnnouncedSize(entry, i_fileSize);
    if (peerMessenger)
        peerMessenger->AcceptTransferRequest(i_user, i_req, false, 0, i_route);
    LogQueue(2, "Accepted", user);
}

// The sender's size holds. A partial file longer than it cannot be a start
// of that file, so the download starts over; a file the download may not
// write into (the user's own, another download's) is never touched.
void TransferQueueManager::AdoptAnnouncedSize(const Item& i_entry, qint64 i_fileSize)
{
    if (i_entry["file_size"].AsInt64() == i_fileSize && i_entry.IsConnected("file_size"))
        return;
    LogQueue(2, QString("File size changed from %1 to %2").arg(i_entry["file_size"].AsString()).arg(i_fileSize),
             i_entry["user"]);
    i_entry += d.GetType("file_size")->GetItem(Value(i_fileSize));
    const QString partial = DownloadFolders::LocalForm(GetDownloadTargetPath(i_entry, false));
    if (QFileInfo(partial).isFile() && QFileInfo(partial).size() > i_fileSize &&
        DownloadTargets::MayWriteInto(i_entry, partial))
        QFile::remove(partial);
}

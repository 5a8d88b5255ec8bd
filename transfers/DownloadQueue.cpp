// The download queue: new downloads, finding them, and asking the remote
// user to queue them again, one at a time or all of a user's at once.
#include "TransferQueueManager.h"

#include "DownloadItems.h"
#include "DownloadTargets.h"

#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/ToQString.h"

using namespace DownloadItems;

namespace {

// Until then the first place-in-line request of a new download waits.
constexpr qint64 kFirstPlaceRequestMs = 10000;
// After a user's downloads were asked for, their places wait this long.
constexpr qint64 kPlaceAfterRequeueMs = 30000;

bool IsOnline(const Item& i_user)
{
    return i_user.IsConnected("is_online");
}

void SendQueueRequest(const Item& i_entry)
{
    if (peerMessenger)
        peerMessenger->QueueDownload(i_entry["user"].AsString(), RemotePath(i_entry));
}

void Attach(const Item& i_entry, const char* i_type, const Value& i_value)
{
    i_entry += d.GetType(i_type)->GetItem(i_value);
}

} // namespace

Item TransferQueueManager::GetDownloadEntry(const QString& i_user, const std::string& i_fileName,
                                            const std::string& i_remoteFolder) const
{
    ItemSet keys;
    for (const Item& key : {d.GetType("user")->HasItem(Value(i_user)), d.GetType("file_name")->HasItem(Value(i_fileName)),
                            d.GetType("remote_folder")->HasItem(Value(i_remoteFolder))}) {
        if (key.IsNull())
            return Item();
        keys.insert(key);
    }
    return d.GetItem(keys, "download_entry");
}

// A download whose names give no local file that can be made, or whose
// size is negative, is kept in "local error" and never asked for.
Item TransferQueueManager::AddDownload(const QString& i_user, const std::string& i_fileName,
                                       const std::string& i_remoteFolder, qint64 i_fileSize, bool i_single,
                                       int i_subfolderLevel, const std::string& i_localSubfolder,
                                       const std::string& i_announcedPath)
{
    if (const Item existing = GetDownloadEntry(i_user, i_fileName, i_remoteFolder); existing.IsNotNull())
        return existing;
    m_removedDownloads.erase({i_user, i_remoteFolder, i_fileName});
    const Item entry = d.GetType("download_entry")->NewItem();
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    entry += user;
    Attach(entry, "file_name", Value(i_fileName));
    Attach(entry, "remote_folder", Value(i_remoteFolder));
    KeepAnnouncedPath(entry, i_announcedPath);
    Attach(entry, "file_size", Value(i_fileSize));
    Attach(entry, "subfolder_save_level", Value(i_subfolderLevel));
    if (!i_localSubfolder.empty())
        Attach(entry, "local_subfolder", Value(i_localSubfolder));
    if (i_single)
        entry += d.GetType("single_download")->GetGlobalNullItem();
    Attach(entry, "download_order", Value(TakeOrderNumber()));
    if (gp_server)
        gp_server->TrackUser(i_user);
    const QString problem =
        i_fileSize < 0 ? QString("invalid size %1").arg(i_fileSize) : DownloadTargets::PlaceProblem(*this, entry);
    if (!problem.isEmpty()) {
        RefuseLocally(entry, problem);
        return entry;
    }
    if (IsDownloadFileComplete(entry)) {
        SetDownloadEntryStatus(entry, "complete");
        return entry;
    }
    SetDownloadEntryStatus(entry, "queued");
    if (IsOnline(user))
        SendQueueRequest(entry);
    Stamp(user, "next_place_in_line_request_time", NowMs() + kFirstPlaceRequestMs);
    emit DownloadAdded(entry);
    return entry;
}

void TransferQueueManager::RequeueDownload(const Item& i_entry)
{
    const Item status = i_entry["download_entry_status"];
    const QString text = status.AsString();
    if (text == "complete" || text == "paused" || status.IsConnected("is_active"))
        return;
    if (IsDownloadFileComplete(i_entry)) {
        SetDownloadEntryStatus(i_entry, "complete");
        return;
    }
    if (const QString problem = DownloadTargets::PlaceProblem(*this, i_entry); !problem.isEmpty()) {
        if (text != "local error")
            RefuseLocally(i_entry, problem);
        return;
    }
    SendQueueRequest(i_entry);
    SetDownloadEntryStatus(i_entry, "queued");
    LogQueue(2, QString("Queueing %1").arg(i_entry["file_name"].AsString()), i_entry["user"]);
}

// A download that can have no local file is never asked for; the line says
// why, once, when the download is set aside.
void TransferQueueManager::RefuseLocally(const Item& i_entry, const QString& i_problem)
{
    LogQueue(1, QString("Not queueing %1: %2").arg(ToQString(RemotePath(i_entry)), i_problem), i_entry["user"]);
    SetDownloadEntryStatus(i_entry, "local error");
}

void TransferQueueManager::QueueDownloadIfUserOnline(const Item& i_entry)
{
    const Item user = i_entry["user"];
    const QString path = ToQString(RemotePath(i_entry));
    const QString status = i_entry["download_entry_status"].AsString();
    if (status == "local error") {
        LogQueue(1, QString("Download status %1, not re-queueing %2").arg(status, path), user);
    } else if (IsOnline(user)) {
        LogQueue(1, QString("User %1 appears to still be online, re-queueing %2").arg(user.AsString(), path), user);
        SendQueueRequest(i_entry);
    } else {
        LogQueue(1, QString("User %1 offline, not re-queueing %2").arg(user.AsString(), path), user);
    }
}

void TransferQueueManager::RequeueUserDownloads(const Item& i_user)
{
    const ItemSet entries = i_user.GetItems("download_entry");
    if (entries.empty())
        return;
    LogQueue(1, QString("Requeueing downloads from user %1").arg(i_user.AsString()), i_user);
    for (const Item& entry : entries.SortNumericBy("download_order", true)) {
        const QString status = entry["download_entry_status"].AsString();
        if (status != "complete" && status != "denied")
            RequeueDownload(entry);
    }
    const qint64 now = NowMs();
    Stamp(i_user, "last_queue_request_time", now);
    Stamp(i_user, "next_place_in_line_request_time", now + kPlaceAfterRequeueMs);
}

// Registered on the "is_online" flag of users: their downloads are asked for
// again, then waiting uploads may start now that the user can be reached.
void TransferQueueManager::OnUserOnline(Item i_user)
{
    LogQueue(1, QString("User %1 went online").arg(i_user.AsString()), i_user);
    RequeueUserDownloads(i_user);
    StartNewUploads();
}

// Compared as plain suffixes, ignoring case: an empty item excludes every name.
bool TransferQueueManager::HasExcludedDownloadExtension(const QString& i_fileName) const
{
    for (const Item& extension : d.GetType("excluded_download_extension")->GetItems())
        if (i_fileName.endsWith(extension.AsString(), Qt::CaseInsensitive))
            return true;
    return false;
}

// Which uploads enter the queue: a peer's request, the local user's own
// offer, barring and re-admitting users, and the probe that warns users who
// share nothing.
#include "DownloadItems.h"
#include "TransferQueueManager.h"

#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Log.h"
#include "store/NameText.h"
#include "store/Settings.h"

using DownloadItems::LogQueue;

namespace {

// However the per-user limits are set, one user's waiting and running
// uploads stop here, so that no peer can grow the queue without bound.
constexpr qint64 kMostUploadsPerUser = 10000;
constexpr qint64 kBytesPerMegabyte = 1048576;

// The shared file a path names (either separator), when it may be uploaded
// to the user; the null item otherwise. The lookup sees the backslashes, so
// that a name holding one can be found.
Item SharedFileFor(const QString& i_user, const QString& i_file)
{
    if (!sharedFoldersManager)
        return Item();
    const Item file = sharedFoldersManager->GetSharedFileItem(i_file);
    if (file.IsNull() || !sharedFoldersManager->IsFileSharedWithUser(file, i_user))
        return Item();
    return file;
}

void Deny(const QString& i_user, const QString& i_file, const QString& i_reason,
          const PeerRoute& i_route = PeerRoute())
{
    if (peerMessenger)
        peerMessenger->DenyUpload(i_user, i_file, i_reason, i_route);
}

// The user's uploads that wait or run. Finished, denied and failed entries
// hold no place in the queue; they are looked at only once the user has so
// many entries that the ceiling might be reached.
qint64 WaitingOrRunning(const Item& i_user)
{
    if (i_user.GetItemCount("upload_entry") < kMostUploadsPerUser)
        return i_user.GetItemCount("upload_entry");
    qint64 count = 0;
    for (const Item& entry : i_user.GetItems("upload_entry")) {
        const Item status = entry["upload_entry_status"];
        count += status.AsString() == "queued" || status.IsConnected("is_active");
    }
    return count;
}

// The reason a request is refused by the queue's size, or an empty text.
QString QueueLimitDenial(const Item& i_user)
{
    if (WaitingOrRunning(i_user) >= kMostUploadsPerUser) {
        LogQueue(2, "Denied, too many files already queued by user", i_user);
        return "Too many files";
    }
    const bool countLimit = Settings::IsYes("max_queued_uploads_per_user_enabled");
    const bool sizeLimit = Settings::IsYes("max_queued_mb_per_user_enabled");
    if (!countLimit && !sizeLimit)
        return QString();
    const Item queued = d.GetType("upload_entry_status")->HasItem(Value("queued"));
    const ItemSet entries = queued.IsNull() ? ItemSet() : d.GetItems(i_user, queued, "upload_entry");
    if (countLimit && qint64(entries.size()) >= Settings::Get("max_queued_uploads_per_user").toLongLong()) {
        LogQueue(2, "Denied, too many files already queued by user", i_user);
        return "Too many files";
    }
    qint64 bytes = 0;
    for (const Item& entry : entries)
        bytes += entry["shared_file"]["shared_file_size"].AsInt64();
    if (sizeLimit && bytes / kBytesPerMegabyte > Settings::Get("max_queued_mb_per_user").toLongLong()) {
        LogQueue(2, "Denied, too many megabytes already queued by user", i_user);
        return "Too many megabytes";
    }
    return QString();
}

} // namespace

void TransferQueueManager::OnQueueUploadRequested(QString i_user, QString i_file, PeerRoute i_route)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1, QString("Queue upload requested by %1 for file %2").arg(i_user, i_file), user);
    const Item file = SharedFileFor(i_user, i_file);
    if (file.IsNull()) {
        LogQueue(2, "Denied, file not shared", user);
        return Deny(i_user, i_file, "File not shared.", i_route);
    }
    if (Settings::GetUnsaved("finish_uploads_and_quit") == "yes") {
        LogQueue(2, "Denied, pending shutdown.", user);
        return Deny(i_user, i_file, "Pending shutdown.", i_route);
    }
    const Item known = d.GetItem(user, file, "upload_entry");
    if (known.IsNotNull())
        return HandleKnownUpload(known);
    const QString denial = QueueLimitDenial(user);
    if (!denial.isEmpty())
        return Deny(i_user, i_file, denial, i_route);
    AdmitUpload(user, file, i_file, true);
}

// The offer is announced to the peer even when the file is queued already.
void TransferQueueManager::AddUpload(const QString& i_user, const QString& i_file)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1, QString("Initiating upload to %1 of file %2").arg(i_user, i_file), user);
    const Item file = SharedFileFor(i_user, i_file);
    if (file.IsNull()) {
        LogQueue(2, "Can't upload, file is either not shared or not shared with that particular user.", user);
        return;
    }
    if (peerMessenger)
        peerMessenger->QueueUpload(i_user, i_file, file["shared_file_size"].AsInt64());
    const Item known = d.GetItem(user, file, "upload_entry");
    if (known.IsNotNull())
        return HandleKnownUpload(known);
    AdmitUpload(user, file, i_file, false);
}

// A waiting or running upload is left alone and the peer hears nothing; a
// finished one is queued again with its old numbers.
void TransferQueueManager::HandleKnownUpload(const Item& i_entry)
{
    const Item user = i_entry["user"];
    const Item status = i_entry["upload_entry_status"];
    if (status.AsString() == "queued" || status.IsConnected("is_active")) {
        LogQueue(2, "Already queued", user);
        return;
    }
    LogQueue(2, QString("%1, re-queueing").arg(status.AsString()), user);
    SetUploadEntryStatus(i_entry, "queued");
    StartNewUploads();
}

void TransferQueueManager::AdmitUpload(const Item& i_user, const Item& i_file, const QString& i_fileName, bool i_probe)
{
    const Item entry = d.GetType("upload_entry")->NewItem();
    entry += i_user;
    entry += i_file;
    entry += d.GetType("filename_as_requested")->GetItem(NameText::ToValue(i_fileName));
    SetUploadEntryStatus(entry, "queued");
    const qint64 order = Settings::Get("transfer_order_counter").toLongLong();
    entry += d.GetType("upload_order")->GetItem(Value(static_cast<long long>(order)));
    Settings::Set("transfer_order_counter", QString::number(order + 1));
    OrderNewUpload(entry);
    LogQueue(2, "Queued", i_user);
    if (gp_server)
        gp_server->TrackUser(i_user.AsString());
    if (i_probe && Settings::IsYes("check_for_empty_shares") && !i_user.IsConnected("empty_share_check_status") &&
        !i_user.IsConnected("in_user_list") && peerMessenger) {
        peerMessenger->GetUserSharedFiles(i_user.AsString());
        i_user += d.GetType("empty_share_check_status")->GetItem(Value("requested"));
    }
    StartNewUploads();
}

// Only the answer to the probe counts; the private part is not looked at.
void TransferQueueManager::OnUserShare(QString i_user, FileInfoMap& i_share, FileInfoMap&, AttributeTranslationTable&)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    if (user["empty_share_check_status"].AsString() != "requested")
        return;
    const bool empty = i_share.empty();
    user += d.GetType("empty_share_check_status")->GetItem(Value(empty ? "empty" : "not_empty"));
    const QString message = Settings::Get("empty_share_message");
    if (!empty || !Settings::IsYes("check_for_empty_shares") || user.IsConnected("in_user_list") || message.isEmpty())
        return;
    if (gp_server)
        gp_server->SendPrivateChat(i_user, message);
    Log("Shared", 1, QString("Sent empty share warning message to user %1").arg(i_user));
    user += d.GetType("sent_empty_share_warning_message")->GetItem(Value(message));
}

// The entries are gathered first; each is refused to the peer and removed,
// a running one stopped. The next uploads start once all are gone: started
// after each removal, they would meet (and remove) the user's other entries.
void TransferQueueManager::UnshareUser(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    user += d.GetType("unshared")->GetGlobalNullItem();
    for (const Item& entry : user.GetItems("upload_entry")) {
        Deny(i_user, NameText::Of(entry["filename_as_requested"]), "File not shared.");
        DiscardUpload(entry);
    }
    StartNewUploads();
}

void TransferQueueManager::ReshareUser(const QString& i_user)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    if (user.IsNotNull())
        user.Disconnect("unshared");
}

// What the remote user tells about a queued download (denied, failed, its
// place in line), and the request for that place.
#include "TransferQueueManager.h"

#include "DownloadItems.h"

#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/MemStream.h"
#include "store/ToQString.h"

using namespace DownloadItems;

namespace {

// Failure notices queue a download again at most this often between two
// clean-ups of the counts.
constexpr int kMostRetries = 3;

} // namespace

void TransferQueueManager::OnUploadDeniedNotification(QString i_user, std::string i_file, QString i_reason)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1,
             QString("Received peer notification from %1 that upload of %2 was denied, reason: %3")
                 .arg(i_user, ToQString(i_file), i_reason),
             user);
    std::string folder, name;
    // The path is split just as the transfer request and the push offer split it, so that folder
    // and name match the texts the entry was stored with.
    SplitRemotePath(i_file, folder, name);
    const Item entry = GetDownloadEntry(i_user, name, folder);
    if (entry.IsNull()) {
        LogQueue(2, "Download not found.", user);
        return;
    }
    LogQueue(2, "Download found, marking as denied.", user);
    // The reason is attached before the status changes, so it is already there for whatever
    // follows the change. A denied entry is no longer "queued", so AskForPlacesInLine passes it
    // over.
    entry += d.GetType("denial_reason")->GetItem(Value(i_reason));
    SetDownloadEntryStatus(entry, "denied");
}

// The status never changes here.
void TransferQueueManager::OnUploadFailedNotification(QString i_user, std::string i_file)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1, QString("Received peer notification from %1 that upload of %2 failed").arg(i_user, ToQString(i_file)),
             user);
    std::string folder, name;
    SplitRemotePath(i_file, folder, name);
    const Item entry = GetDownloadEntry(i_user, name, folder);
    if (entry.IsNull()) {
        LogQueue(2, "Download not found.", user);
        return;
    }
    LogQueue(2, "Download found!", user);
    // Starting from 0, three notices queue the download again and leave the counts 1, 2 and 3; a
    // fourth finds 3 and stops here. EveryFiveMinutes removes the counts, after which notices are
    // answered again.
    const int count = entry["download_retry_count"].AsInt();
    if (count >= kMostRetries) {
        LogQueue(2, "Requeue denied.", user);
        return;
    }
    QueueDownloadIfUserOnline(entry);
    // The stamp belongs to the user, not to this download: AskToQueueAgain measures its ten
    // minutes from it, so one failure notice also puts off the periodic request for the user's
    // other downloads.
    Stamp(user, "last_queue_request_time", NowMs());
    entry += d.GetType("download_retry_count")->GetItem(Value(count + 1));
}

void TransferQueueManager::OnDownloadPlaceInLine(QString i_user, std::string i_file, int i_place)
{
    std::string folder, name;
    SplitRemotePath(i_file, folder, name);
    const Item entry = GetDownloadEntry(i_user, name, folder);
    // A place for a download that is not found is dropped without a log line.
    if (entry.IsNotNull())
        entry += d.GetType("place_in_line")->GetItem(Value(i_place));
}

// Unlike the queue request, the path goes out as UTF-8 text.
void TransferQueueManager::RequestDownloadPlaceInLine(const Item& i_entry)
{
    const Item user = i_entry["user"];
    const QString path = i_entry["remote_folder"].AsString() + "\\" + i_entry["file_name"].AsString();
    MemStream body;
    // The code must be written before the path, and the cast fixes its width at 32 bits whatever
    // type the constant has.
    body.Write(quint32(PM_UPLOAD_PLACE_IN_LINE_REQUEST));
    body.Write(path);
    LogQueue(1,
             QString("Requesting place in line for download of %1 from %2")
                 .arg(i_entry["file_name"].AsString(), user.AsString()),
             user);
    // Without a messenger the request is only logged; AskForPlacesInLine sets its next time either
    // way.
    if (peerMessenger)
        peerMessenger->SendMessage(user.AsString(), body);
}

// The download queue's share of the half-minute and five-minute duties:
// asking online users again for the downloads that wait on them, asking for
// their places in line, and forgetting the retry counts.
#include "TransferQueueManager.h"

#include "DownloadItems.h"

#include "store/TextDate.h"

using namespace DownloadItems;

namespace {

constexpr qint64 kQueueRequestIntervalMs = 600000;
constexpr int kPlaceInLineIntervalSecs = 600;

// Online users with at least one download, none of them running.
ItemSet WaitingOnlineUsers(const TransferQueueManager& i_manager)
{
    ItemSet users;
    for (const Item& user : d.GetType("is_online")->GetGlobalNullItem().GetItems("user"))
        if (user.IsConnected("download_entry") && !i_manager.IsActivelyDownloadingFromUser(user.AsString()))
            users.insert(user);
    return users;
}

// No stamp, or one that does not parse, is due at once; one in the future is not.
bool IsDue(const Item& i_stamp, qint64 i_intervalMs)
{
    const QDateTime stamp = FromTextDate(i_stamp.AsString());
    return !stamp.isValid() || stamp.msecsTo(Now()) >= i_intervalMs;
}

} // namespace

void TransferQueueManager::RunDownloadDuties()
{
    const ItemSet users = WaitingOnlineUsers(*this);
    for (const Item& user : users)
        if (IsDue(user["last_queue_request_time"], kQueueRequestIntervalMs))
            RequeueUserDownloads(user);
    const Item queued = d.GetType("download_entry_status")->GetItem(Value("queued"));
    for (const Item& user : users) {
        const Item next = user["next_place_in_line_request_time"];
        if (next.IsNotNull() && Now() < FromTextDate(next.AsString()))
            continue;
        const ItemSet waiting = user.GetItems("download_entry").Connected(queued).Connected("download_order");
        for (const Item& entry : waiting.SortNumericBy("download_order", true))
            RequestDownloadPlaceInLine(entry);
        Stamp(user, "next_place_in_line_request_time", Now().addSecs(kPlaceInLineIntervalSecs));
    }
}

void TransferQueueManager::EveryFiveMinutes()
{
    d.GetType("download_retry_count")->GetItems().Remove();
}

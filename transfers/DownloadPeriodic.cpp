// The download queue's share of the half-minute and five-minute duties:
// asking online users again for the downloads that wait on them, asking for
// their places in line, and forgetting the retry counts. The users are
// visited over several turns of the event loop when they have many
// downloads, so that the window stays responsive with a long queue.
#include "TransferQueueManager.h"

#include "DownloadItems.h"
#include "TransferTimes.h"

using namespace DownloadItems;

namespace {

constexpr qint64 kQueueRequestIntervalMs = 600000;
constexpr qint64 kPlaceInLineIntervalMs = 600000;
// A turn ends after the first user that takes it past this many downloads.
constexpr qint64 kDownloadsPerSlice = 50;

std::vector<Item> OnlineUsersWithDownloads()
{
    std::vector<Item> users;
    for (const Item& user : d.GetType("is_online")->GetGlobalNullItem().GetItems("user"))
        if (user.IsConnected("download_entry"))
            users.push_back(user);
    return users;
}

// Due once the interval has passed since the stamp. No stamp, or one that
// does not parse, is due at once; one in the future is not.
bool IsDue(const Item& i_stamp, qint64 i_intervalMs)
{
    qint64 stamp = 0;
    if (i_stamp.IsNull() || !TransferTimes::Parse(i_stamp.AsString(), stamp))
        return true;
    return NowMs() - stamp >= i_intervalMs;
}

// The user's queued downloads that have an order, in that order.
ItemList QueuedInOrder(const Item& i_user)
{
    ItemSet queued;
    for (const Item& entry : i_user.GetItems("download_entry"))
        if (entry["download_entry_status"].AsString() == "queued")
            queued.insert(entry);
    return queued.SortNumericBy("download_order", true);
}

} // namespace

// A user who went offline or started sending since the tick is passed over.
bool TransferQueueManager::IsWaitingOnlineUser(const Item& i_user) const
{
    return i_user.IsConnected("is_online") && !IsActivelyDownloadingFromUser(i_user.AsString());
}

void TransferQueueManager::AskToQueueAgain(const Item& i_user)
{
    if (IsWaitingOnlineUser(i_user) && IsDue(i_user["last_queue_request_time"], kQueueRequestIntervalMs))
        RequeueUserDownloads(i_user);
}

// The next request is set also when nothing is queued.
void TransferQueueManager::AskForPlacesInLine(const Item& i_user)
{
    if (!IsWaitingOnlineUser(i_user) || !IsDue(i_user["next_place_in_line_request_time"], 0))
        return;
    for (const Item& entry : QueuedInOrder(i_user))
        RequestDownloadPlaceInLine(entry);
    Stamp(i_user, "next_place_in_line_request_time", NowMs() + kPlaceInLineIntervalMs);
}

// The queue requests for every user first, then the place-in-line requests
// for the same users: a user asked again in the first pass has its places
// put off by 30 s and is passed over in the second.
void TransferQueueManager::StartDownloadDuties(qint64 i_startMs)
{
    m_halfMinuteRun.m_duty = HalfMinuteRun::Duty::QueueRequests;
    m_halfMinuteRun.m_users = OnlineUsersWithDownloads();
    m_halfMinuteRun.m_next = 0;
    m_halfMinuteRun.m_startMs = i_startMs;
    RunDownloadDutySlice();
}

// One turn's share; the last one ends the run with the quit check.
void TransferQueueManager::RunDownloadDutySlice()
{
    HalfMinuteRun& run = m_halfMinuteRun;
    if (run.m_duty == HalfMinuteRun::Duty::None)
        return;
    qint64 visited = 0;
    while (run.m_duty != HalfMinuteRun::Duty::None && visited <= kDownloadsPerSlice) {
        if (run.m_next == run.m_users.size()) {
            run.m_next = 0;
            run.m_duty = run.m_duty == HalfMinuteRun::Duty::QueueRequests ? HalfMinuteRun::Duty::PlaceRequests
                                                                           : HalfMinuteRun::Duty::None;
            continue;
        }
        const Item user = run.m_users[run.m_next++];
        visited += user.GetItemCount("download_entry");
        if (run.m_duty == HalfMinuteRun::Duty::QueueRequests)
            AskToQueueAgain(user);
        else
            AskForPlacesInLine(user);
    }
    if (run.m_duty == HalfMinuteRun::Duty::None) {
        run.m_users.clear();
        QuitIfUploadsFinished(run.m_startMs);
    } else if (!run.m_sliceQueued) {
        run.m_sliceQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_halfMinuteRun.m_sliceQueued = false;
                RunDownloadDutySlice();
            },
            Qt::QueuedConnection);
    }
}

// A tick that comes while the last one's run is still going lets it end
// first, so that every tick's duties are done once and in order.
void TransferQueueManager::FinishDownloadDuties()
{
    while (m_halfMinuteRun.m_duty != HalfMinuteRun::Duty::None)
        RunDownloadDutySlice();
}

void TransferQueueManager::EveryFiveMinutes()
{
    d.GetType("download_retry_count")->GetItems().Remove();
}

// The order in which queued uploads are served, starting them when upload
// slots are free, the number of slots, and a peer's place in line.
#include "TransferQueueManager.h"

#include "peers/PeerMessenger.h"
#include "store/NameText.h"
#include "store/Settings.h"

#include <set>

namespace {

constexpr int kFewestSlots = 1;
constexpr int kMostSlots = 99;

} // namespace

int TransferQueueManager::GetUserGroupDownloadPriority(const QString& i_user)
{
    return UserRank(d.GetType("user")->HasItem(Value(i_user))).first;
}

// A group without a priority counts as 0, and so does a user off the list.
UploadQueueOrder::Rank TransferQueueManager::UserRank(const Item& i_user)
{
    int priority = 0;
    for (const Item& group : i_user["in_user_list"].GetItems("user_list_group"))
        priority = std::max(priority, group["group_download_priority"].AsInt());
    return {priority, i_user.IsConnected("is_privileged")};
}

// Different users by group priority, then privileges; the rest by arrival.
bool TransferQueueManager::UploadEntrySortCompare(const Item& i_a, const Item& i_b)
{
    const Item userA = i_a["user"];
    const Item userB = i_b["user"];
    if (userA != userB) {
        const UploadQueueOrder::Rank rankA = UserRank(userA);
        const UploadQueueOrder::Rank rankB = UserRank(userB);
        if (rankA != rankB)
            return rankB < rankA;
    }
    return i_a["upload_order"].AsInt() < i_b["upload_order"].AsInt();
}

void TransferQueueManager::OrderNewUpload(const Item& i_entry)
{
    m_uploadOrder.Place(i_entry);
}

// The online queue is renumbered from 0 whenever a slot is free, and walked
// in that order with at most one active upload per user. A file that is no
// longer shared with its user is refused and its entry goes, before any
// request names it.
void TransferQueueManager::StartNewUploads()
{
    int free = Settings::Get("upload_slots").toInt() - ActiveUploadCount();
    if (free < 1)
        return;
    const Item queued = d.GetType("upload_entry_status")->HasItem(Value("queued"));
    const ItemSet candidates = queued.GetItems("upload_entry");
    ItemSet online;
    for (const Item& entry : candidates)
        if (entry["user"].IsConnected("is_online"))
            online.insert(entry);
    if (online.empty())
        return;
    SettleUploadOrder();
    const ItemList served = online.SortNumericBy("effective_upload_order", true);
    qint64 number = 0;
    for (const Item& entry : served)
        entry += d.GetType("effective_upload_order")->GetItem(Value(static_cast<long long>(number++)));
    m_uploadOrder.Invalidate();
    std::set<Item> busy;
    for (const Item& status : d.GetType("is_active")->GetGlobalNullItem().GetItems("upload_entry_status"))
        for (const Item& entry : status.GetItems("upload_entry"))
            busy.insert(entry["user"]);
    for (const Item& entry : served) {
        if (free < 1)
            break;
        const Item user = entry["user"];
        if (busy.count(user) || DenyUnshared(entry))
            continue;
        const uint request = peerMessenger->RequestUpload(user.AsString(), NameText::Of(entry["filename_as_requested"]),
                                                          entry["shared_file"]["shared_file_size"].AsInt64());
        SetUploadEntryStatus(entry, "requesting");
        entry += d.GetType("transfer_req")->GetItem(Value(request));
        busy.insert(user);
        --free;
        DetermineUploadSpeedLimit();
    }
}

void TransferQueueManager::SetUploadSlots(int i_slots)
{
    if (i_slots < kFewestSlots || i_slots > kMostSlots)
        return;
    const int old = Settings::Get("upload_slots").toInt();
    Settings::Set("upload_slots", QString::number(i_slots));
    if (i_slots > old)
        StartNewUploads();
}

// Looked up by the name exactly as the peer spells it; whatever the status,
// a numbered entry is answered with its number.
void TransferQueueManager::OnUploadPlaceInLineRequested(QString i_user, QString i_fileName, PeerRoute i_route)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const Item name = d.GetType("filename_as_requested")->HasItem(NameText::ToValue(i_fileName));
    if (user.IsNull() || name.IsNull())
        return;
    SettleUploadOrder();
    const Item number = d.GetItem(user, name, "upload_entry")["effective_upload_order"];
    if (number.IsNotNull() && peerMessenger)
        peerMessenger->SendUploadPlaceInLine(i_user, i_fileName, number.AsInt(), i_route);
}

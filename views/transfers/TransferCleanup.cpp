// Clearing finished transfers: the two clear actions and the half-minute
// clean-up of finished uploads.
#include "TransfersForm.h"

#include "store/Clock.h"
#include "store/ItemSet.h"
#include "store/Settings.h"
#include "store/TextDate.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"

#include <vector>

namespace {

// An upload or a user left alone this long may go.
constexpr qint64 kQuietSecs = 299;

// A stored text time, or an invalid time when there is none or it cannot be
// read.
QDateTime TextTimeOf(const Item& i_item, TypeName i_type)
{
    const Item time = i_item.HasItem(i_type);
    return time.IsNull() ? QDateTime() : FromTextDate(time.AsString());
}

bool IsQuietSince(const QDateTime& i_time, const QDateTime& i_now)
{
    return i_time.isValid() && i_time.secsTo(i_now) > kQuietSecs;
}

// An offline user whose last change of presence is known and long past.
bool IsLongOffline(const Item& i_user, const QDateTime& i_now)
{
    return !i_user.IsConnected("is_online") && IsQuietSince(TextTimeOf(i_user, "last_online_status_change"), i_now);
}

// The later of the last status change and the last receipt of data; invalid
// when the entry has neither.
QDateTime LastActivity(const Item& i_entry)
{
    const QDateTime changed = TextTimeOf(i_entry, "last_status_change_time");
    const auto* held = i_entry.HasItem("last_receipt_time").AsPtr<QDateTime>();
    const QDateTime received = held ? *held : QDateTime();
    if (!changed.isValid() || (received.isValid() && received > changed))
        return received;
    return changed;
}

bool IsQueued(const Item& i_upload)
{
    return i_upload["upload_entry_status"].AsString() == QLatin1String("queued");
}

bool IsFinished(const Item& i_upload)
{
    const Item status = i_upload["upload_entry_status"];
    return !status.IsConnected("is_active") && status.AsString() != QLatin1String("queued");
}

// A queued upload waits while its user may still come back; then, like any
// other, it goes once it has been quiet long enough.
bool IsStale(const Item& i_upload, const QDateTime& i_now)
{
    if (IsQueued(i_upload) && !IsLongOffline(i_upload["user"], i_now))
        return false;
    return IsQuietSince(LastActivity(i_upload), i_now);
}

// The uploads that pass the test, chosen before any goes: a removal starts
// further uploads and so changes statuses.
template <class Test>
std::vector<Item> UploadsWhere(Test i_test)
{
    std::vector<Item> chosen;
    for (const Item& upload : d.GetType("upload_entry")->GetItems())
        if (i_test(upload))
            chosen.push_back(upload);
    return chosen;
}

void RemoveUploads(const std::vector<Item>& i_uploads)
{
    for (const Item& upload : i_uploads)
        transferQueueManager->RemoveUpload(upload);
}

} // namespace

void TransfersForm::ClearCompleteDownloads()
{
    const Item complete = d.GetType("download_entry_status")->HasItem(Value("complete"));
    const ItemSet entries = complete.GetItems("download_entry");
    QTreeWidget* tree = mp_ui->downloadsList;
    tree->setUpdatesEnabled(false);
    // An expanded row is held by the tree as a persistent index, and every
    // removed row walks all of them: the rows to go are collapsed first, so
    // that clearing many stays linear.
    for (const Item& entry : entries)
        if (QTreeWidgetItem* row = TransferList::RowOf(entry.HasItem(m_downloads.mp_node)))
            tree->collapseItem(row);
    for (const Item& entry : entries)
        transferQueueManager->RemoveDownload(entry);
    tree->setUpdatesEnabled(true);
}

// First everything that has ended, then the queued uploads of users who have
// been offline for long, however recently the entry changed.
void TransfersForm::ClearFinishedUploads()
{
    RemoveUploads(UploadsWhere(IsFinished));
    const QDateTime now = Clock::Obj().CurrentDateTime();
    RemoveUploads(UploadsWhere([&now](const Item& i_upload) {
        return IsQueued(i_upload) && IsLongOffline(i_upload["user"], now);
    }));
}

void TransfersForm::EveryHalfMinute()
{
    if (!Settings::IsYes("clear_complete_aborted_uploads"))
        return;
    const QDateTime now = Clock::Obj().CurrentDateTime();
    RemoveUploads(UploadsWhere([&now](const Item& i_upload) { return IsStale(i_upload, now); }));
}

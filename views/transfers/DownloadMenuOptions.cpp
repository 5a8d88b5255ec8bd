/*
 * Adds the entries for a set of downloads to a context menu and carries out the chosen one. The
 * constructor keeps keys instead of store items, and the handlers look the downloads up again when
 * they run, so one that has gone in the meantime is passed over. The alert entries depend on
 * whether the downloads share one user and one remote folder. The same Offers functions decide
 * what the menu shows and, on a click, whether the alert may still be set.
 */
#include "DownloadMenuOptions.h"

#include "TransferListKind.h"

#include "server/Server.h"
#include "store/Data.h"
#include "transfers/DownloadFolders.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/DesktopServices.h"
#include "views/search/SearchForm.h"

#include <QIcon>
#include <QMenu>
#include <QTreeWidgetItem>
#include <QUrl>

namespace {

const char* const kAlertIcon = ":/icons/alert_icon";
const char* const kTransferIcon = ":/icons/transfer_icon";
const char* const kPauseIcon = ":/icons/pause_icon";
const char* const kAlertType = "complete_download_alert";
// The columns of the download list that carry a file's, a folder's and a
// user's alert mark.
const int kFileColumn = 2;
const int kFolderColumn = 1;
const int kUserColumn = 0;

QString StatusOf(const Item& i_entry)
{
    return i_entry.HasItem("download_entry_status").AsString();
}

// Whether a download runs is a mark on its status item, not a particular status text, so this does
// not compare strings as the predicates below do.
bool IsActive(const Item& i_entry)
{
    return i_entry.HasItem("download_entry_status").IsConnected("is_active");
}

int CountStatus(const ItemSet& i_entries, bool (*i_counts)(const QString&))
{
    int count = 0;
    for (const Item& entry : i_entries)
        count += i_counts(StatusOf(entry)) ? 1 : 0;
    return count;
}

bool IsPaused(const QString& i_status)
{
    return i_status == "paused";
}

// Leaves out paused downloads, so that the menu offers pausing only when it would change
// something.
bool IsPausable(const QString& i_status)
{
    return i_status != "complete" && i_status != "paused";
}

bool IsUnfinished(const QString& i_status)
{
    return i_status != "complete";
}

QString Counted(const char* i_one, const char* i_several, size_t i_count)
{
    // Zero and one both give the singular; the plural starts at two.
    return i_count >= 2 ? i_several : i_one;
}

// The item of the type that every entry is connected to; null when they
// differ or one has none.
Item Common(const ItemSet& i_entries, const char* i_type)
{
    // Reads the first entry, so the set must not be empty; the constructor returns early in that
    // case. Users A, A, B give null, and so does a set in which no entry has the item.
    const Item common = i_entries.begin()->HasItem(i_type);
    for (const Item& entry : i_entries)
        if (entry.HasItem(i_type) != common)
            return Item();
    return common;
}

// Marks the row with the alert icon; nothing for a row that has gone.
void MarkRow(const Item& i_node, int i_column)
{
    if (QTreeWidgetItem* row = TransferList::RowOf(i_node))
        row->setIcon(i_column, QIcon(kAlertIcon));
}

Item UserRowNode(const Item& i_user)
{
    return i_user.HasItem("download_list_user_node");
}

ItemSet UserAlerts(const Item& i_user)
{
    // An alert on a folder is connected to the user as well, so the missing remote folder is what
    // tells a user alert from it.
    return i_user.GetItems(kAlertType).NotConnected("remote_folder");
}

} // namespace

DownloadMenuOptions::DownloadMenuOptions(QMenu* ip_menu, ItemSet i_entries, QObject* ip_parent)
    : QObject(ip_parent)
{
    // An empty set leaves the menu untouched, and the code below can rely on a first entry.
    if (i_entries.empty())
        return;
    for (const Item& entry : i_entries)
        m_entries.push_back(TransferKeys::Download::Of(entry));
    // Both values must be stored before AddAlertEntries runs, because the folder and user checks
    // read them. Downloads of several users leave m_user unset, which rules out both of those
    // alerts.
    if (const Item user = Common(i_entries, "user"); user.IsNotNull())
        m_user = user.AsString();
    if (const Item folder = Common(i_entries, "remote_folder"); folder.IsNotNull())
        m_folder = folder.AsStdString();
    AddTransferEntries(ip_menu, i_entries);
    AddAlertEntries(ip_menu, i_entries);
    // Taken from the first download alone, even when the others came from different searches.
    m_searchText = i_entries.begin()->HasItem("search_request_text").AsString();
    if (!m_searchText.isEmpty())
        ip_menu->addAction(QIcon(":/icons/search_icon"), "Re-run Search: " + m_searchText, this,
                           &DownloadMenuOptions::OnRerunSearch);
}

// The pause and resume labels count only the downloads they concern, the other labels the whole
// selection. One complete, one paused and one queued download give "Retry downloads", "Pause
// download", "Resume download" and "Remove downloads".
void DownloadMenuOptions::AddTransferEntries(QMenu* ip_menu, const ItemSet& i_entries)
{
    const size_t count = i_entries.size();
    const Item first = *i_entries.begin();
    const bool complete = StatusOf(first) == "complete";
    // Separates these entries from earlier ones; an empty menu gets no line at its top.
    if (!ip_menu->isEmpty())
        ip_menu->addSeparator();
    if (count == 1 && complete)
        ip_menu->addAction(QIcon(":/icons/play_icon"), "Open File", this, &DownloadMenuOptions::OnOpenFile);
    ip_menu->addAction(QIcon(":/icons/folder_icon"), "Open Folder", this, &DownloadMenuOptions::OnOpenFolder);
    // A single download is offered a retry only when it is neither complete nor running. For two
    // or more the entry appears whatever their states.
    if (count >= 2 || (!complete && !IsActive(first)))
        ip_menu->addAction(QIcon(kTransferIcon), Counted("Retry download", "Retry downloads", count), this,
                           &DownloadMenuOptions::OnRetryDownloads);
    if (const int pausable = CountStatus(i_entries, IsPausable); pausable > 0)
        ip_menu->addAction(QIcon(kPauseIcon), Counted("Pause download", "Pause downloads", size_t(pausable)), this,
                           &DownloadMenuOptions::OnPauseDownloads);
    if (const int paused = CountStatus(i_entries, IsPaused); paused > 0)
        ip_menu->addAction(QIcon(kPauseIcon), Counted("Resume download", "Resume downloads", size_t(paused)), this,
                           &DownloadMenuOptions::OnResumeDownloads);
    ip_menu->addSeparator();
    ip_menu->addAction(QIcon(kTransferIcon), Counted("Remove download", "Remove downloads", count), this,
                       &DownloadMenuOptions::OnRemoveDownloads);
}

// The submenu is shown only when it offers at least one alert.
void DownloadMenuOptions::AddAlertEntries(QMenu* ip_menu, const ItemSet& i_entries)
{
    auto* notify = new QMenu("Notify me when...", ip_menu);
    notify->setIcon(QIcon(kAlertIcon));
    if (OffersFileAlert(i_entries))
        notify->addAction("File download completes", this, &DownloadMenuOptions::OnSetFileDownloadAlert);
    if (OffersFolderAlert())
        notify->addAction("Folder download completes", this, &DownloadMenuOptions::OnSetFolderDownloadAlert);
    if (OffersUserAlert())
        notify->addAction("All downloads from user complete", this, &DownloadMenuOptions::OnSetUserDownloadAlert);
    // The submenu is already a child of the menu, which would keep it alive unseen; deleting it
    // also detaches it from that parent.
    if (notify->isEmpty())
        delete notify;
    else
        ip_menu->addMenu(notify);
}

bool DownloadMenuOptions::OffersFileAlert(const ItemSet& i_entries) const
{
    if (i_entries.size() != 1)
        return false;
    const Item entry = *i_entries.begin();
    return !entry.IsConnected(kAlertType) && IsUnfinished(StatusOf(entry));
}

// One user and one folder, no alert on both yet, and something of that user
// in that folder still to finish.
bool DownloadMenuOptions::OffersFolderAlert() const
{
    // From here on the check covers everything of this user in this folder, not just the selected
    // rows. With five files of which four are complete, the count is 1 and the alert is offered.
    if (!m_user || !m_folder)
        return false;
    const Item user = TransferKeys::FindUser(*m_user);
    const Item folder = TransferKeys::FindRemoteFolder(*m_folder);
    if (user.IsNull() || folder.IsNull() || !d.GetItems(user, folder, kAlertType).empty())
        return false;
    return CountStatus(d.GetItems(user, folder, "download_entry"), IsUnfinished) > 0;
}

// One user whose row holds more than one folder, no user alert yet, and
// something of that user still to finish.
bool DownloadMenuOptions::OffersUserAlert() const
{
    if (!m_user)
        return false;
    const Item user = TransferKeys::FindUser(*m_user);
    const Item userNode = UserRowNode(user);
    // A user without a row in the download list, or with a single folder there, is not offered
    // this alert. Alerts on one of the user's folders do not stand in its way, since UserAlerts
    // leaves them out.
    if (userNode.IsNull() || userNode.GetItemCount("download_list_folder_node") < 2 || !UserAlerts(user).empty())
        return false;
    return CountStatus(user.GetItems("download_entry"), IsUnfinished) > 0;
}

template <class Command>
void DownloadMenuOptions::ForEachEntry(Command i_command)
{
    // Walks the stored keys, not a set of items from the store, so a command may remove its
    // download without disturbing the loop.
    for (const TransferKeys::Download& key : m_entries)
        if (const Item entry = key.Find(); entry.IsNotNull())
            i_command(entry);
}

void DownloadMenuOptions::OnRemoveDownloads()
{
    ForEachEntry([](const Item& i_entry) { transferQueueManager->RemoveDownload(i_entry); });
}

// The queues pass over the complete, paused and running ones.
void DownloadMenuOptions::OnRetryDownloads()
{
    ForEachEntry([](const Item& i_entry) { transferQueueManager->RequeueDownload(i_entry); });
}

// Every unfinished one, the paused ones included, ends up paused.
void DownloadMenuOptions::OnPauseDownloads()
{
    ForEachEntry([](const Item& i_entry) {
        if (IsUnfinished(StatusOf(i_entry)))
            transferQueueManager->PauseDownload(i_entry);
    });
}

// Checks the status again, because a download may have left the paused state while the menu was
// open.
void DownloadMenuOptions::OnResumeDownloads()
{
    ForEachEntry([](const Item& i_entry) {
        if (IsPaused(StatusOf(i_entry)))
            transferQueueManager->ResumeDownload(i_entry);
    });
}

void DownloadMenuOptions::OnOpenFile()
{
    OpenFirst(true);
}

void DownloadMenuOptions::OnOpenFolder()
{
    OpenFirst(false);
}

// Where the first download lies or will lie once complete; a download whose
// names give no safe local place opens nothing.
void DownloadMenuOptions::OpenFirst(bool i_file)
{
    // Only the first download counts, so "Open Folder" on several opens a single folder.
    const Item entry = m_entries.empty() ? Item() : m_entries.front().Find();
    if (entry.IsNull())
        return;
    const QString path = i_file ? transferQueueManager->GetDownloadTargetPath(entry, true)
                                : transferQueueManager->GetDownloadTargetFolder(entry, true);
    if (!path.isNull())
        DesktopServices::Obj().OpenUrl(QUrl::fromLocalFile(DownloadFolders::LocalForm(path)));
}

// Each alert is set only while the menu would still offer it, so a download
// that has gone or finished meanwhile gets none, and none is set twice.
void DownloadMenuOptions::OnSetFileDownloadAlert()
{
    // The file alert is tied to exactly one download; with several keys the entry stays null and
    // nothing is set.
    const Item entry = m_entries.size() == 1 ? m_entries.front().Find() : Item();
    if (entry.IsNull() || !OffersFileAlert(ItemSet{entry}))
        return;
    MarkRow(entry.HasItem("download_list_node"), kFileColumn);
    d.GetType(kAlertType)->NewItem().Connect(entry);
}

void DownloadMenuOptions::OnSetFolderDownloadAlert()
{
    if (!OffersFolderAlert())
        return;
    // Both values can be read without a test, because OffersFolderAlert has just found them set
    // and their items present.
    const Item user = TransferKeys::FindUser(*m_user);
    const Item folder = TransferKeys::FindRemoteFolder(*m_folder);
    // The folder's row is found through the user's, as another user may have a row for the same
    // folder. Without a user row only the icon is left out; the alert is still made.
    if (const Item userNode = UserRowNode(user); userNode.IsNotNull())
        MarkRow(d.GetItem(userNode, folder, "download_list_folder_node"), kFolderColumn);
    const Item alert = d.GetType(kAlertType)->NewItem();
    alert.Connect(user);
    alert.Connect(folder);
}

void DownloadMenuOptions::OnSetUserDownloadAlert()
{
    if (!OffersUserAlert())
        return;
    const Item user = TransferKeys::FindUser(*m_user);
    MarkRow(UserRowNode(user), kUserColumn);
    // Connected to the user and to no folder, which is the form that UserAlerts counts, so the
    // entry is not offered a second time.
    d.GetType(kAlertType)->NewItem().Connect(user);
}

void DownloadMenuOptions::OnRerunSearch()
{
    // Tested before the search is sent, so that none goes out without a form to show its results.
    // The token returned by the server then ties the new page to its replies.
    if (m_searchText.isEmpty() || !gp_server || !searchForm)
        return;
    const unsigned int token = gp_server->FileSearch(m_searchText, QString());
    searchForm->CreateSearchForm(token, m_searchText, GlobalSearch);
}

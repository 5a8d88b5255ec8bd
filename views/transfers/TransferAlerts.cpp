// What happens when a listed download completes: the alerts that the user
// set on its file, its folder or its user fire, in that order, and then the
// download is cleared from the list when the user asked for that.
#include "TransfersForm.h"

#include "store/GeneralFunctions.h"
#include "store/ItemSet.h"
#include "store/Settings.h"
#include "store/ToQString.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"
#include "ui_services/EventToolBar.h"

#include <QIcon>

namespace {

const char* const kAlert = "complete_download_alert";
const char* const kComplete = "complete";

} // namespace

// Runs at once on every completion signalled, before the queued handling.
void TransfersForm::NoteCompletion(Item i_download)
{
    ++m_pendingCompletions[i_download.Body()];
}

// Whether a signalled completion is still due: false once the entry has
// left the store, whose item must then not be touched at all.
bool TransfersForm::TakeCompletion(const Item& i_download)
{
    const auto pending = m_pendingCompletions.find(i_download.Body());
    if (pending == m_pendingCompletions.end())
        return false;
    if (--pending.value() == 0)
        m_pendingCompletions.erase(pending);
    return true;
}

// The completion was handled fully before this runs: the folder and user
// tests see the status that caused it. The tallies of the rows tell whether
// anything of the folder or the user is left unfinished, without a walk over
// the user's entries.
void TransfersForm::OnDownloadComplete(Item i_download)
{
    if (!TakeCompletion(i_download))
        return;
    QTreeWidgetItem* row = TransferList::RowOf(i_download.HasItem(m_downloads.mp_node));
    if (!row)
        return;
    FireFileAlert(i_download, row);
    FireFolderAlert(i_download, row->parent());
    FireUserAlert(i_download, row->parent()->parent());
    if (Settings::IsYes("clear_complete_downloads"))
        transferQueueManager->RemoveDownload(i_download);
}

void TransfersForm::FireFileAlert(const Item& i_download, QTreeWidgetItem* ip_row)
{
    const Item alert = i_download.HasItem(kAlert);
    if (alert.IsNull())
        return;
    const QString name = i_download["file_name"].AsString();
    RaiseDownloadEvent(name, QString("Download of file %1 complete").arg(name));
    ip_row->setIcon(2, QIcon());
    alert.Remove();
}

void TransfersForm::FireFolderAlert(const Item& i_download, QTreeWidgetItem* ip_folderRow)
{
    if (!m_downloadTally.AllIn(ip_folderRow, kComplete))
        return;
    const Item folder = i_download["remote_folder"];
    const Item alert = d.GetItem(i_download["user"], folder, kAlert);
    if (alert.IsNull())
        return;
    const QString name = ToQString(GetFileName(folder.AsStdString()));
    RaiseDownloadEvent(name, QString("Download of folder %1 complete").arg(name));
    ip_folderRow->setIcon(1, QIcon());
    alert.Remove();
}

void TransfersForm::FireUserAlert(const Item& i_download, QTreeWidgetItem* ip_userRow)
{
    if (!m_downloadTally.AllIn(ip_userRow, kComplete))
        return;
    const Item user = i_download["user"];
    const ItemSet alerts = user.GetItems(kAlert).NotConnected("remote_folder");
    if (alerts.empty())
        return;
    RaiseDownloadEvent(user.AsString(), QString("All download from user %1 complete").arg(user.AsString()));
    ip_userRow->setIcon(0, QIcon());
    alerts.Remove();
}

void TransfersForm::RaiseDownloadEvent(const QString& i_name, const QString& i_popup)
{
    if (eventToolBar)
        eventToolBar->AddEvent(i_name, ":/icons/download_icon", mp_ui->downloadsList, i_popup, "download", false);
}

// The tool-bar actions of the two transfer lists and the Delete key in them.
#include "TransfersForm.h"

#include "store/ItemSet.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"

#include <QUrl>

namespace {

const char* const kFinishAction = "finish_uploads_and_quit";

QString SwitchText(const QString& i_text, bool i_on)
{
    return i_text + (i_on ? " [on]" : " [off]");
}

void SetActionText(QWidget* ip_widget, const QString& i_action, const QString& i_text)
{
    if (actionBar)
        actionBar->SetWidgetActionText(ip_widget, i_action, i_text);
}

} // namespace

void TransfersForm::OnKeyPressedInDownloadList(QKeyEvent* ip_event)
{
    if (ip_event->key() == Qt::Key_Delete)
        DeleteSelectedDownloads();
}

void TransfersForm::OnKeyPressedInUploadList(QKeyEvent* ip_event)
{
    if (ip_event->key() == Qt::Key_Delete)
        DeleteSelectedUploads();
}

void TransfersForm::DeleteSelectedDownloads()
{
    DeleteSelected(m_downloads);
}

void TransfersForm::DeleteSelectedUploads()
{
    DeleteSelected(m_uploads);
}

// The selected rows are kept as addresses only: each is looked up through
// its node item before use, so a row that an earlier removal of this pass
// took away stands for no entry and is never touched.
void TransfersForm::DeleteSelected(const TransferListKind& i_kind)
{
    const QList<QTreeWidgetItem*> rows = i_kind.mp_tree->selectedItems();
    for (QTreeWidgetItem* row : rows) {
        for (const Item& entry : GetNodeEntryItems(i_kind, row)) {
            if (i_kind.m_isDownload)
                transferQueueManager->RemoveDownload(entry);
            else
                transferQueueManager->RemoveUpload(entry);
        }
    }
}

void TransfersForm::OnActionBarTriggered(QWidget*, QString i_action)
{
    QTreeWidget* downloads = mp_ui->downloadsList;
    QTreeWidget* uploads = mp_ui->uploadsList;
    if (i_action == "expand_download_folders")
        ToggleExpand(downloads, i_action, m_expandDownloadFolders, true);
    else if (i_action == "expand_download_users")
        ToggleExpand(downloads, i_action, m_expandDownloadUsers, false);
    else if (i_action == "expand_upload_folders")
        ToggleExpand(uploads, i_action, m_expandUploadFolders, true);
    else if (i_action == "expand_upload_users")
        ToggleExpand(uploads, i_action, m_expandUploadUsers, false);
    else if (i_action == "clear_complete_downloads")
        ClearCompleteDownloads();
    else if (i_action == "clear_complete_and_aborted_uploads")
        ClearFinishedUploads();
    else if (i_action == kFinishAction)
        ToggleFinishUploadsAndQuit();
    else if (i_action == "open_download_folder")
        OpenDownloadFolder();
}

// The rows are expanded or collapsed as a click would, so the tree's own
// handlers run for each; rows listed later follow the flag.
void TransfersForm::ToggleExpand(QTreeWidget* ip_tree, const QString& i_action, bool& io_flag, bool i_folders)
{
    io_flag = !io_flag;
    SetActionText(ip_tree, i_action, SwitchText(i_folders ? "Expand Folders" : "Expand Users", io_flag));
    ip_tree->setUpdatesEnabled(false);
    for (int u = 0; u < ip_tree->topLevelItemCount(); ++u) {
        QTreeWidgetItem* user = ip_tree->topLevelItem(u);
        const int rows = i_folders ? user->childCount() : 1;
        for (int f = 0; f < rows; ++f) {
            QTreeWidgetItem* row = i_folders ? user->child(f) : user;
            if (io_flag)
                ip_tree->expandItem(row);
            else
                ip_tree->collapseItem(row);
        }
    }
    ip_tree->setUpdatesEnabled(true);
}

// Only the queues act on the setting: they refuse new uploads and end the
// program once the last upload is done.
void TransfersForm::ToggleFinishUploadsAndQuit()
{
    const bool on = Settings::GetUnsaved(kFinishAction) != "yes";
    Settings::SetUnsaved(kFinishAction, on ? "yes" : "no");
    SetActionText(mp_ui->uploadsList, kFinishAction, SwitchText("Finish Uploads and Quit", on));
}

// The download folder itself, not its "complete" or "downloading" part.
void TransfersForm::OpenDownloadFolder()
{
    const QString folder = Settings::Get("download_folder");
    if (!folder.isEmpty())
        DesktopServices::Obj().OpenUrl(QUrl::fromLocalFile(folder));
}

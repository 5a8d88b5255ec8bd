/*
 * Adds the upload commands to a context menu and carries them out when chosen. The constructor
 * reduces the entries to keys, and each command finds its entries again from those keys, so it
 * acts on what exists at the click. Both open commands share one path builder, which uses the
 * first key only.
 */
#include "UploadMenuOptions.h"

#include "transfers/DownloadFolders.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/DesktopServices.h"

#include <QIcon>
#include <QMenu>
#include <QUrl>

UploadMenuOptions::UploadMenuOptions(QMenu* ip_menu, ItemSet i_entries, QObject* ip_parent) : QObject(ip_parent)
{
    // An empty set leaves the menu untouched, without even a separator.
    if (i_entries.empty())
        return;
    for (const Item& entry : i_entries)
        m_entries.push_back(TransferKeys::Upload::Of(entry));
    if (!ip_menu->isEmpty())
        ip_menu->addSeparator();
    if (m_entries.size() == 1)
        ip_menu->addAction(QIcon(":/icons/play_icon"), "Open File", this, &UploadMenuOptions::OnOpenFile);
    ip_menu->addAction(QIcon(":/icons/folder_icon"), "Open Folder", this, &UploadMenuOptions::OnOpenFolder);
    ip_menu->addSeparator();
    ip_menu->addAction(QIcon(":/icons/transfer_icon"), m_entries.size() >= 2 ? "Remove uploads" : "Remove upload",
                       this, &UploadMenuOptions::OnRemoveUploads);
}

void UploadMenuOptions::OnRemoveUploads()
{
    // Each key is looked up only at its turn, so an entry that went during an earlier removal is
    // passed over.
    for (const TransferKeys::Upload& key : m_entries)
        if (const Item entry = key.Find(); entry.IsNotNull() && transferQueueManager)
            transferQueueManager->RemoveUpload(entry);
}

void UploadMenuOptions::OnOpenFile()
{
    OpenFirst(true);
}

void UploadMenuOptions::OnOpenFolder()
{
    OpenFirst(false);
}

// The shared file's own folder, and its name below it for the file.
void UploadMenuOptions::OpenFirst(bool i_file)
{
    const Item entry = m_entries.empty() ? Item() : m_entries.front().Find();
    const Item file = entry.IsNull() ? Item() : entry.HasItem("shared_file");
    if (file.IsNull())
        return;
    QString path = file.HasItem("shared_file_folder").AsString();
    // Folder a/b and name c.txt give a/b/c.txt; the folder command keeps a/b.
    if (i_file)
        path += "/" + file.HasItem("shared_file_name").AsString();
    DesktopServices::Obj().OpenUrl(QUrl::fromLocalFile(DownloadFolders::LocalForm(path)));
}

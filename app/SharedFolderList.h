#pragma once

#include "store/Data.h"

#include <QObject>
#include <QPoint>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The list of shared folders on the File Sharing page: one row per
// "shared_folder" item, with its path and who may see it. Rows follow the
// store's events, so the list fills as a load replays the saved folders. Its
// context menu edits or unshares the folder of the row under the pointer.
class SharedFolderList : public QObject, public DataHandler {
    Q_OBJECT

public:
    // Sets up the list's context menu and follows "shared_folder" items from
    // now on. ip_dialogParent parents the permissions dialog.
    SharedFolderList(QTreeWidget* ip_list, QWidget* ip_dialogParent);

    // Who may see the folder: "Everyone", "User List", the group names in
    // case-sensitive order joined with ", ", or nothing.
    static QString AccessText(const Item& i_folder);
    // Opens the sharing dialog, non-modal: for a new folder with the null
    // item, else for the access of that folder.
    static void OpenFolderDialog(const Item& i_folder, QWidget* ip_parent);

public slots:
    void OnSharedFoldersListContextMenuRequested(QPoint i_point);
    void OnSetFolderPermissions();
    void OnUnshareFolder();

private:
    void OnSharedFolderAdded(Item i_folder);
    void OnSharedFolderRemoved(Item i_folder);
    void OnSharedFolderChange(ConnectionInfo i_info);
    QTreeWidgetItem* FindRow(const QString& i_path) const;
    // The folder of the row the menu was opened on; never creates one.
    Item MenuFolder() const;

    QTreeWidget* mp_list;
    QWidget* mp_dialogParent;
    // The path of the row under the pointer while its menu is open.
    QString m_menuFolder;
};

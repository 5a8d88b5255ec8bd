#pragma once

#include "peers/FileInfo.h"

#include <QDialog>
#include <QString>
#include <QTreeWidgetItem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class Ui_DownloadFilesInFolderDialog;

// A row of the folder dialog's file list; rows order by the text of the
// sort column.
class FilesInFolderListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~FilesInFolderListItem() override = default;
};

// Lets the user pick files of one folder of another user and queues them as
// downloads into one local subfolder. It opens with the folder's files that
// the user's searches found at that user (in bold), asks that user's client
// for the whole listing and adds what the listing names besides. Modeless;
// several may be open at once; it deletes itself when closed, so it must be
// made with new.
class DownloadFilesInFolderDialog : public QDialog {
    Q_OBJECT

public:
    // i_folder: the folder's name as the other user sent it, bytes and "\"
    // separators.
    DownloadFilesInFolderDialog(const QString& i_user, const std::string& i_folder, QWidget* ip_parent);
    ~DownloadFilesInFolderDialog() override;

    const QString& User() const { return m_user; }
    QString Folder() const;

public slots:
    void OnReceivedFilesInFolder(QString i_user, std::string i_folder, FileInfoSet& i_fileSet);
    void OnSelectAllClicked();
    void OnSelectNoneClicked();
    void OnSelectVisibleClicked();
    void OnDownloadClicked();
    void OnCancelClicked();

private:
    struct ListedFileInfo {
        std::string m_name;
        qint64 m_size = 0;
        bool m_inSearchResults = false;
    };

    void ListKnownResults();
    // Makes the files' rows and shows them all at once, sorted.
    void AddRows(const std::vector<ListedFileInfo>& i_files);
    static bool IsChecked(const QTreeWidgetItem* ip_row);
    void CheckRows(const std::function<bool(const ListedFileInfo&)>& i_checked);
    // The local subfolder typed, empty for the proposed one; false when the
    // typed name can be no single folder below the download folder.
    bool TakeSubfolder(std::string& o_subfolder) const;

    Ui_DownloadFilesInFolderDialog* mp_ui;
    QString m_user;
    std::string m_folder;
    std::map<QTreeWidgetItem*, ListedFileInfo> m_listedFiles;
    std::set<std::string> m_listedNames;
};

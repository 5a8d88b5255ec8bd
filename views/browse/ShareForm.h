#pragma once

#include "ShareCopy.h"
#include "ShareTreePanel.h"

#include "peers/ReceivedShareList.h"
#include "store/Data.h"
#include "store/SlicedQueue.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QLineEdit;
class QShowEvent;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QXmlStreamWriter;
class BrowsedShareBuilder;
class Ui_ShareForm;

// One browsed user's share: a folder tree, the current folder's files and a
// filter line, with downloads of files and whole folders, level-wise
// expanding, an XML copy of the share and re-browsing. Until the share
// arrives, or when it cannot, a short message stands in its place. Rows are
// bound to the share's items by node items whose value is the row's address.
// A large share is built and shown over several event-loop turns, and its
// copy written on a worker thread, so that the window keeps answering.
class ShareForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    ShareForm(const QString& i_user, QWidget* ip_parent = nullptr);
    ~ShareForm() override;

    // Builds the items of a received list (ShareFormLoad.cpp), connects the
    // share to the user and shows it, in slices; a view that took a list or
    // a share already does nothing.
    void TakeShareList(std::shared_ptr<const ReceivedShareList> ip_list, bool i_withPrivate);
    // Shows a received "user_share" item, in slices; a view that shows one
    // already keeps it and does nothing.
    void SetShare(Item i_share);
    // Discards the view's data now and the view itself from the event loop.
    void Delete();

    // The XML copy of the shown share, written at once (ShareExport.cpp);
    // false when nothing was written. An existing file is replaced only by a
    // complete copy. "Save To File" writes the same copy in the background.
    bool ExportToFile(const QString& i_path);
    void WriteSharedFolderToXML(QXmlStreamWriter& io_writer, QTreeWidgetItem* ip_row);

    const QString& User() const { return m_user; }
    QTreeWidget* FolderTree() const;
    QTreeWidget* FileList() const;
    QTextBrowser* MessageBrowser() const;
    QLineEdit* FilterEdit() const;

public slots:
    void OnCurrentItemChanged(QTreeWidgetItem* ip_current, QTreeWidgetItem* ip_previous);
    void OnFilterTextChanged(QString i_text);
    void OnFilterHelpClicked();
    void OnConnectionToUserFailed(QString i_user, QString i_connectionType);
    void OnActionBarTriggered(QWidget* ip_widget, QString i_action);
    void OnFolderDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnFileDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnFolderContextMenuRequested(QPoint i_point);
    void OnFileContextMenuRequested(QPoint i_point);
    void OnDownloadFolder();
    void OnDownloadFile();
    void OnMessageLinkClicked(const QUrl& i_url);

public:
    // Store handlers.
    void OnDownloadFoldersOnDoubleClickToggled(Item i_setting);
    void OnUserShareItemRemoved(Item i_share);

protected:
    void showEvent(QShowEvent* ip_event) override;

private:
    void SetUpTrees();
    // The road from a share to its shown tree (ShareFormLoad.cpp).
    void OrderFolders(const ItemSet& i_folders);
    void SortInBackground(std::vector<QString> i_keys);
    void OnFoldersOrdered(const std::vector<int>& i_order);
    void ShowRows();
    void DropUnfinishedShare();
    void ShowTree();
    void RaiseBrowseEvent(QWidget* ip_widget);

    // Downloads and actions (ShareFormActions.cpp).
    void DownloadFile(QTreeWidgetItem* ip_row);
    void DownloadFolder(const Item& i_folder, bool i_below);
    void DownloadFolderFiles(const Item& i_folder, bool i_below);
    void SaveToFile();
    void WriteInBackground(const QString& i_path, ShareCopy i_copy);
    void ReportExportFailure(const QString& i_path, const QString& i_error);

    std::unique_ptr<Ui_ShareForm> mp_ui;
    std::unique_ptr<ShareTreePanel> mp_panel;
    QString m_user;
    bool m_answered = false;
    // Set by the first share shown (with or without folders): later calls
    // of SetShare change nothing.
    bool m_shareTaken = false;
    // Work on the shown share that runs over several turns, in order: its
    // building and showing, the gathering of its copy.
    SlicedQueue m_steps;
    // The list being turned into items, until the share is complete.
    std::unique_ptr<BrowsedShareBuilder> mp_builder;
    // The share's folders, in the store's order while their sort keys are
    // read, then in the order their rows are added.
    std::vector<Item> m_folders;
    std::size_t m_nextFolder = 0;
};

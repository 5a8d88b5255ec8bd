#pragma once

#include "store/Data.h"
#include "ui_services/ColumnSortingModel.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

class FilterParser;
class QLineEdit;
class QShowEvent;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QXmlStreamWriter;
class Ui_ShareForm;

// One browsed user's share: a folder tree, the current folder's files and a
// filter line, with downloads of files and whole folders, level-wise
// expanding, an XML copy of the share and re-browsing. Until the share
// arrives, or when it cannot, a short message stands in its place. Rows are
// bound to the share's items by node items whose value is the row's address.
class ShareForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    ShareForm(const QString& i_user, QWidget* ip_parent = nullptr);
    ~ShareForm() override;

    // Shows a received "user_share" item; a view that shows one already
    // keeps it and does nothing.
    void SetShare(Item i_share);
    // Discards the view's data now and the view itself from the event loop.
    void Delete();

    // The XML copy of the shown share (ShareExport.cpp); false when nothing
    // was written. An existing file is replaced only by a complete copy.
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
    void BuildFolderRows(const ItemSet& i_folders);
    QTreeWidgetItem* ParentRow(const std::string& i_path) const;
    void ShowTree();
    void RaiseBrowseEvent(QWidget* ip_widget);
    void ClearFileList();
    void FillFileList(QTreeWidgetItem* ip_current);
    void AddFileRow(const Item& i_file);

    // Filtering (ShareFolderFilter.cpp).
    bool FilterFolderNode(QTreeWidgetItem* ip_row, const FilterParser& i_filter);
    bool IsRowOrAncestorHidden(const QTreeWidgetItem* ip_row) const;

    // Downloads and actions (ShareFormActions.cpp).
    void DownloadFile(QTreeWidgetItem* ip_row);
    void DownloadFolder(const Item& i_folder, bool i_below);
    void DownloadFolderFiles(const Item& i_folder, bool i_below);
    void ExpandLevel();
    void ExpandAll();
    void CollapseAll();
    void ResetExpandLevel();
    void SaveToFile();

    std::unique_ptr<Ui_ShareForm> mp_ui;
    Item m_share;
    int m_deepestDepth = 0;
    int m_expandLevel = 0;
    QString m_user;
    bool m_answered = false;
    // Set by the first share shown (with or without folders): later calls
    // of SetShare change nothing.
    bool m_shareTaken = false;
    ColumnSortingModel m_sortingModel;
};

// A file size with "," between groups of three digits; empty for 0 bytes.
QString ShareSizeText(qint64 i_size);
// The folder item a row of a share view's tree shows, or the null item.
Item FolderOfRow(const QTreeWidgetItem* ip_row);
// The file item a row of a share view's file list shows, or the null item.
Item FileOfRow(const QTreeWidgetItem* ip_row);

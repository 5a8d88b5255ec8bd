#pragma once

#include "ShareTreePanel.h"

#include "store/Data.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

class FilterParser;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class Ui_UploadForm;

// The own shares as one user may see them, offered to that user: a folder
// tree in the byte order of the folders' names, the current folder's files
// and a filter line. A file or a whole folder with its subfolders is queued
// for upload to the user on request. The view owns its share items and
// removes them when it is closed.
class UploadForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    UploadForm(const QString& i_user, QWidget* ip_parent = nullptr);
    ~UploadForm() override;

    // Takes the view's own "user_share" item and builds the folder tree.
    void SetShare(Item i_share);
    // Discards the view's share and binding now, the view from the event loop.
    void Delete();

    // Queues the folder's own files, then those of its subfolders, depth first.
    void UploadFolder(const Item& i_folder);
    void ExpandLevel();
    void CollapseAll();
    void ExpandAll();
    bool FilterFolderNode(QTreeWidgetItem* ip_row, const FilterParser& i_filter);

    const QString& User() const { return m_user; }
    Item Share() const;
    QTreeWidget* FolderTree() const;
    QTreeWidget* FileList() const;
    QLineEdit* FilterEdit() const;

public slots:
    void OnCurrentItemChanged(QTreeWidgetItem* ip_current, QTreeWidgetItem* ip_previous);
    void OnFilterTextChanged(QString i_text);
    void OnFilterHelpClicked();
    void OnActionBarTriggered(QWidget* ip_widget, QString i_action);
    void OnFolderDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnFileDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnFolderContextMenuRequested(QPoint i_point);
    void OnFileContextMenuRequested(QPoint i_point);
    void OnUploadFolder();
    void OnUploadFile();

private:
    void ShowTree();
    void RemoveBinding();
    // Offering (UploadFormOffers.cpp).
    void UploadFile(QTreeWidgetItem* ip_row);
    void UploadFolderFiles(const Item& i_folder);

    std::unique_ptr<Ui_UploadForm> mp_ui;
    std::unique_ptr<ShareTreePanel> mp_panel;
    QString m_user;
};

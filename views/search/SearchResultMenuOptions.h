#pragma once

#include "store/Data.h"

#include <QObject>
#include <QString>

class QMenu;
class QTreeWidgetItem;

// The download entries of a results view's context menu for the clicked row:
// "Download File(s)" on a file row, "Download Folder(s)" on a file or folder
// row. It lives on the stack while the menu runs; every download it queues
// is tied to the view's search text.
class SearchResultMenuOptions : public QObject {
    Q_OBJECT

public:
    SearchResultMenuOptions(QMenu* ip_menu, QTreeWidgetItem* ip_row, const QString& i_searchText, QObject* ip_parent);

public slots:
    // Queues the selected file rows, in the tree's order, and marks them.
    void OnDownloadFile();
    // The folder-download dialog for the clicked row, or, without the
    // dialog, every file of the selected folders at once.
    void OnDownloadFolder();

private:
    void OpenFolderDialog();
    ItemSet SelectedFolderResults() const;
    void QueueFolderResults(const ItemSet& i_results);

    QTreeWidgetItem* mp_row;
    QString m_searchText;
};

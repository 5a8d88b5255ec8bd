#pragma once

#include "TransferKeys.h"

#include "store/ItemSet.h"

#include <QObject>
#include <vector>

class QMenu;

// The upload entries of the upload list's context menu: open the shared
// file or its folder, and remove the uploads. The object serves the entries,
// so it lives until the menu has closed; each command looks its uploads up
// again and skips those that have gone meanwhile.
class UploadMenuOptions : public QObject {
    Q_OBJECT

public:
    UploadMenuOptions(QMenu* ip_menu, ItemSet i_entries, QObject* ip_parent);

public slots:
    void OnRemoveUploads();
    void OnOpenFile();
    void OnOpenFolder();

private:
    void OpenFirst(bool i_file);

    // In the entries' identity order: the first names the first entry.
    std::vector<TransferKeys::Upload> m_entries;
};

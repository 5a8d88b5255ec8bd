#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The progress of a scan of the shares on the GUI thread: the last folder
// scanned and the files indexed so far. Follows sharedFoldersManager and
// deletes itself when the scan ends.
class SharedFolderScanningInProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit SharedFolderScanningInProgressDialog(QWidget* ip_parent);

private slots:
    void OnIndexedFileCountUpdated(QString i_folderScanned, qint64 i_count);
    void OnFolderScanningFinished();

private:
    QLabel* mp_lastFolderLabel = nullptr;
    QLabel* mp_fileCountLabel = nullptr;
};

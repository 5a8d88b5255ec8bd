#pragma once

#include <QDialog>
#include <QString>

// The dialog that lists one remote folder of one user and queues the files
// the user picks. For now a window that only knows its user and folder and
// owns itself: it is deleted when closed.
class DownloadFilesInFolderDialog : public QDialog {
    Q_OBJECT

public:
    DownloadFilesInFolderDialog(const QString& i_user, const QString& i_folder, QWidget* ip_parent);

    const QString& User() const { return m_user; }
    const QString& Folder() const { return m_folder; }

private:
    QString m_user;
    QString m_folder;
};

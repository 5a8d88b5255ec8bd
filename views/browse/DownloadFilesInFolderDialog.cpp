#include "DownloadFilesInFolderDialog.h"

DownloadFilesInFolderDialog::DownloadFilesInFolderDialog(const QString& i_user, const QString& i_folder,
                                                         QWidget* ip_parent)
    : QDialog(ip_parent), m_user(i_user), m_folder(i_folder)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("%1 - %2").arg(i_user, i_folder));
}

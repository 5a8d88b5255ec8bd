/*
 * Shows a running scan in two label rows that are refreshed by signals from sharedFoldersManager.
 * The constructor builds the rows and connects the signals; after that the dialog is driven by the
 * scan alone. Each count update also runs the event loop briefly, and the finish signal schedules
 * the dialog's deletion.
 */
#include "SharedFolderScanningInProgressDialog.h"

#include "shares/SharedFoldersManager.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* AddRow(QGridLayout* ip_grid, int i_row, const char* i_captionName, const QString& i_caption,
               const char* i_valueName, const QString& i_value)
{
    // Both labels start without a parent; addWidget hands them to the widget that owns the grid,
    // so the grid must already be installed on the dialog.
    auto* caption = new QLabel(i_caption);
    caption->setObjectName(i_captionName);
    caption->setMaximumWidth(120);
    auto* value = new QLabel(i_value);
    value->setObjectName(i_valueName);
    // Folder names are data: a name that looks like markup must not be rendered as rich text.
    value->setTextFormat(Qt::PlainText);
    ip_grid->addWidget(caption, i_row, 0);
    ip_grid->addWidget(value, i_row, 1);
    return value;
}

} // namespace

SharedFolderScanningInProgressDialog::SharedFolderScanningInProgressDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    setObjectName("SharedFolderScanningInProgressDialog");
    resize(505, 52);
    setWindowTitle("Folder Scanning in Progress");
    auto* grid = new QGridLayout(this);
    mp_lastFolderLabel = AddRow(grid, 0, "label_2", "Last folder scanned:", "lastFolderLabel", "last folder");
    mp_fileCountLabel = AddRow(grid, 1, "label", "Files scanned:", "fileCountLabel", "file count");
    if (sharedFoldersManager) {
        connect(sharedFoldersManager, &SharedFoldersManager::IndexedFileCountUpdated, this,
                &SharedFolderScanningInProgressDialog::OnIndexedFileCountUpdated);
        connect(sharedFoldersManager, &SharedFoldersManager::FolderScanningFinished, this,
                &SharedFolderScanningInProgressDialog::OnFolderScanningFinished);
    }
    // setWindowFlags hides a window that is already showing, so the flags are set here, before the
    // first show.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
}

// The scan holds the GUI thread: let the windows repaint, but keep the
// user's input until it is over.
void SharedFolderScanningInProgressDialog::OnIndexedFileCountUpdated(QString i_folderScanned, qint64 i_count)
{
    mp_lastFolderLabel->setText(i_folderScanned);
    mp_fileCountLabel->setText(QString::number(i_count));
    // Other events, such as timers, still run inside this call; the held-back input is delivered
    // later, not dropped.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SharedFolderScanningInProgressDialog::OnFolderScanningFinished()
{
    // Deletion waits for the event loop, because this slot runs inside the manager's signal.
    deleteLater();
}

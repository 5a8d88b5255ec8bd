// The file connection that a peer opens for an accepted download: the
// download's own partial file is opened for appending, its size goes back as the start
// offset, and a download worker takes the connection over.
#include "TransferQueueManager.h"

#include "DownloadFolders.h"
#include "DownloadItems.h"
#include "DownloadTargets.h"
#include "DownloadThread.h"
#include "LocalNames.h"

#include "store/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTcpSocket>
#include <QtEndian>

using namespace DownloadItems;

namespace {

void CloseConnection(QTcpSocket* ip_socket)
{
    ip_socket->abort();
    ip_socket->deleteLater();
}

// Why an entry found by its request number must not take the connection.
QString Refusal(const TransferQueueManager& i_manager, const Item& i_entry)
{
    const QString status = i_entry["download_entry_status"].AsString();
    if (i_entry.IsConnected("download_thread"))
        return "Download already running, closing the second connection";
    if (status == "paused" || status == "complete")
        return QString("Download is %1, closing the connection").arg(status);
    if (DownloadTargets::OtherRunningInto(i_manager, i_entry).IsNotNull())
        return "Another download writes the same file, closing the connection";
    return QString();
}

void SendOffset(QTcpSocket* ip_socket, qint64 i_offset)
{
    char bytes[8];
    qToLittleEndian(i_offset, bytes);
    ip_socket->write(bytes, sizeof bytes);
    ip_socket->flush();
}

} // namespace

void TransferQueueManager::OnFileConnection(QString i_user, QTcpSocket* ip_socket, uint i_token)
{
    if (!ip_socket)
        return;
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    LogQueue(1, QString("File connection created by user %1 for req %2").arg(i_user).arg(i_token), user);
    const Item request = d.GetType("remote_transfer_req")->HasItem(Value(i_token));
    const Item entry = request.IsNull() ? Item() : d.GetItem(user, request, "download_entry");
    if (entry.IsNull()) {
        CloseConnection(ip_socket);
        LogQueue(2, "Download not found, aborting", user);
        return;
    }
    // A request number opens one connection only.
    entry.Disconnect(request);
    if (const QString refusal = Refusal(*this, entry); !refusal.isEmpty()) {
        CloseConnection(ip_socket);
        LogQueue(2, refusal, user);
        return;
    }
    QFile* file = OpenPartialFile(entry);
    if (!file) {
        SetDownloadEntryStatus(entry, "local error");
        CloseConnection(ip_socket);
        LogQueue(2, "Could not open file, aborting", user);
        return;
    }
    const qint64 offset = file->size();
    SendOffset(ip_socket, offset);
    SetDownloadEntryStatus(entry, "downloading");
    auto* thread = new DownloadThread(ip_socket, file, entry["file_size"].AsInt64(), offset);
    connect(thread, &DownloadThread::DownloadComplete, this, &TransferQueueManager::OnDownloadComplete);
    connect(thread, &DownloadThread::DownloadError, this, &TransferQueueManager::OnDownloadError);
    StartWorker(TransferDirection::Download, entry, thread, offset);
    LogQueue(2, "Downloading", user);
}

// The folders are made first, so that the canonical target can be checked
// to lie inside the download folder (no link leads out of it). The file
// opened is recorded as the entry's own, so that it is resumed, and only it,
// also after a restart.
QFile* TransferQueueManager::OpenPartialFile(const Item& i_entry)
{
    const QString folder = DownloadFolders::LocalForm(GetDownloadTargetFolder(i_entry, false));
    const QString root = DownloadFolders::LocalForm(Settings::Get("download_folder"));
    if (GetDownloadTargetPath(i_entry, false).isNull() || !QDir().mkpath(folder) ||
        !LocalNames::IsInside(folder, root))
        return nullptr;
    const QString local = DownloadTargets::FileToWrite(*this, i_entry);
    const QFileInfo existing(local);
    if (existing.isSymLink() || (existing.exists() && !LocalNames::IsInside(local, root)))
        return nullptr;
    auto* file = new QFile(local);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return nullptr;
    }
    DownloadTargets::RecordOwnFile(i_entry, local);
    return file;
}

// The end of a download's transfer: the file moves into its complete folder
// (under a free name when the name is taken), the completion record, the
// running folders that became empty; or the failure, which keeps the partial
// file for the next attempt.
#include "TransferQueueManager.h"

#include "DownloadFolders.h"
#include "DownloadItems.h"
#include "DownloadTargets.h"
#include "DownloadThread.h"
#include "LocalNames.h"

#include "store/Settings.h"
#include "store/TextDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace DownloadItems;

namespace {

Item EntryOfSender(QObject* ip_sender)
{
    return d.GetType("download_thread")->HasItem(Value(ip_sender))["download_entry"];
}

} // namespace

// A file that holds fewer bytes than announced is not complete, whatever the
// worker reported: it stays as a partial file.
void TransferQueueManager::OnDownloadComplete()
{
    const Item entry = EntryOfSender(sender());
    if (entry.IsNull())
        return;
    entry["download_thread"].AsPtr<DownloadThread>()->wait();
    const QFile* file = entry["download_file"].AsPtr<QFile>();
    const QString source = file ? file->fileName() : QString();
    const qint64 expected = entry["file_size"].AsInt64();
    if (const QFileInfo written(source); written.isFile() && written.size() < expected)
        return FailDownload(entry, DownloadThread::ShortFileError(written.size(), expected));
    QString folder;
    QString name;
    if (!PlaceFinishedFile(entry, source, folder, name)) {
        LogQueue(1, QString("Could not place the finished download %1").arg(source), entry["user"]);
        SetDownloadEntryStatus(entry, "local error");
        return;
    }
    SetDownloadEntryStatus(entry, "complete");
    if (!Settings::IsYes("dont_split_downloads"))
        RemoveDownloadDownloadingFolderIfAppropriate(entry);
    RecordCompletion(entry, folder, name);
}

// Moves the file from where it was written into the complete folder, never
// over an existing file; gives the folder (internal form) and the name it
// holds now. False when the file is gone or cannot be moved.
bool TransferQueueManager::PlaceFinishedFile(const Item& i_entry, const QString& i_source, QString& o_folder,
                                             QString& o_name)
{
    if (i_source.isEmpty() || !QFileInfo(i_source).isFile())
        return false;
    if (Settings::IsYes("dont_split_downloads")) {
        o_folder = QString(QFileInfo(i_source).path()).replace('/', '\\');
        o_name = QFileInfo(i_source).fileName();
        return true;
    }
    o_folder = GetDownloadTargetFolder(i_entry, true);
    const QString root = DownloadFolders::LocalForm(Settings::Get("download_folder"));
    const QString local = DownloadFolders::LocalForm(o_folder);
    if (o_folder.isNull() || !QDir().mkpath(local) || !LocalNames::IsInside(local, root))
        return false;
    o_name = DownloadTargets::FreeName(local, QFileInfo(i_source).fileName());
    return QFile::rename(i_source, local + "/" + o_name);
}

// One record per user, complete folder and file name in a run.
void TransferQueueManager::RecordCompletion(const Item& i_entry, const QString& i_folder, const QString& i_name)
{
    const Item user = i_entry["user"];
    const Item folder = d.GetType("complete_download_folder")->GetItem(Value(i_folder));
    const Item name = d.GetType("complete_download_filename")->GetItem(Value(i_name));
    ItemSet keys{user, folder, name};
    if (d.GetItem(keys, "complete_download").IsNotNull())
        return;
    const Item record = d.GetType("complete_download")->NewItem();
    record += user;
    record += folder;
    record += d.GetType("complete_download_relative_folder")->GetItem(Value(GetDownloadRelativeDownloadFolder(i_entry)));
    record += name;
    record += d.GetType("complete_download_file_size")->GetItem(Value(i_entry["file_size"].AsStdString()));
    Stamp(record, "complete_download_completion_time", NowMs());
    if (const Item search = i_entry["search_request_text"]; search.IsNotNull())
        record += search;
    emit CompleteDownloadAdded(record);
}

void TransferQueueManager::OnDownloadError(QString i_reason)
{
    const Item entry = EntryOfSender(sender());
    if (entry.IsNotNull())
        FailDownload(entry, i_reason);
}

// The partial file stays where it is; the next connection resumes at its size.
void TransferQueueManager::FailDownload(const Item& i_entry, const QString& i_reason)
{
    const Item user = i_entry["user"];
    LogQueue(1,
             QString("Error downloading %1 from %2. %3").arg(i_entry["file_name"].AsString(), user.AsString(), i_reason),
             user);
    SetDownloadEntryStatus(i_entry, "aborted");
}

// Up to level + 1 emptied folders go, innermost first, never the running
// downloads' folder itself or anything above it; a folder that still holds
// anything stays.
void TransferQueueManager::RemoveDownloadDownloadingFolderIfAppropriate(const Item& i_entry)
{
    if (i_entry.IsConnected("single_download"))
        return;
    for (const Item& other : i_entry["remote_folder"].GetItems("download_entry"))
        if (other["download_entry_status"].AsString() != "complete")
            return;
    const QString root = DownloadFolders::LocalForm(DownloadFolders::Root(false));
    QString folder = DownloadFolders::LocalForm(GetDownloadTargetFolder(i_entry, false));
    if (folder.isNull())
        return;
    for (int level = DownloadFolders::SaveLevel(i_entry);; --level) {
        if (!folder.startsWith(root + "/"))
            return;
        QDir().rmdir(folder);
        if (level == 0)
            return;
        folder = QFileInfo(folder).path();
    }
}

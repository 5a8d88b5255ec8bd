/*
 * Settles which local path a download may write to, by comparing the place the queue manager
 * computes with the path recorded in the entry. PlaceProblem screens an entry before it is queued.
 * FileToWrite then picks the place itself or a free name beside it, and RecordOwnFile stores a
 * choice that MayWriteInto and OwnNameIn later read back. Nothing is kept here between calls: the
 * record lives in the data store.
 */
#include "DownloadTargets.h"

#include "DownloadFolders.h"
#include "LocalNames.h"
#include "TransferQueueManager.h"

#include "store/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {

ItemSet EntriesIn(const char* i_status)
{
    return d.GetType("download_entry_status")->HasItem(Value(i_status)).GetItems("download_entry");
}

Item OtherWith(const TransferQueueManager& i_manager, const Item& i_entry, const char* i_status)
{
    const QString path = i_manager.GetDownloadTargetPath(i_entry, false);
    // Two null paths compare equal, so without this exit an entry with no place would match
    // another that has none.
    if (path.isNull())
        return Item();
    for (const Item& other : EntriesIn(i_status))
        if (other != i_entry && i_manager.GetDownloadTargetPath(other, false) == path)
            return other;
    return Item();
}

} // namespace

namespace DownloadTargets {

QString PlaceProblem(const TransferQueueManager& i_manager, const Item& i_entry)
{
    const QString path = i_manager.GetDownloadTargetPath(i_entry, false);
    if (path.isNull())
        return "no safe local name";
    if (!LocalNames::FitsFileSystem(DownloadFolders::LocalForm(path)))
        return "the name is too long for the local file system";
    return QString();
}

Item OtherRunningInto(const TransferQueueManager& i_manager, const Item& i_entry)
{
    return OtherWith(i_manager, i_entry, "downloading");
}

QString OwnNameIn(const Item& i_entry, const QString& i_folder)
{
    const Item own = i_entry["download_local_path"];
    if (own.IsNull())
        return QString();
    const QFileInfo file(QDir::cleanPath(own.AsString()));
    // Only the folder has to match: a record of "/a/b/x (1).ogg" asked for "/a/b/" gives "x
    // (1).ogg", whatever name the entry's place has.
    return file.path() == QDir::cleanPath(i_folder) ? file.fileName() : QString();
}

bool MayWriteInto(const Item& i_entry, const QString& i_localPath)
{
    return !Settings::IsYes("dont_split_downloads") ||
           QDir::cleanPath(i_entry["download_local_path"].AsString()) == QDir::cleanPath(i_localPath);
}

QString FileToWrite(const TransferQueueManager& i_manager, const Item& i_entry)
{
    const QString place = DownloadFolders::LocalForm(i_manager.GetDownloadTargetPath(i_entry, false));
    if (place.isNull() || MayWriteInto(i_entry, place))
        return place;
    const QFileInfo info(place);
    // When nothing exists at the place, FreeName hands back the plain name, so a first download
    // still gets its place.
    return info.path() + "/" + FreeName(info.path(), info.fileName());
}

void RecordOwnFile(const Item& i_entry, const QString& i_localPath)
{
    const Item path = d.GetType("download_local_path")->GetItem(Value(QDir::cleanPath(i_localPath)));
    for (const Item& other : path.GetItems("download_entry"))
        if (other != i_entry)
            other.Disconnect(path);
    i_entry += path;
}

QString FreeName(const QString& i_folder, const QString& i_name)
{
    // Only the last dot splits, and a leading one does not: "a.tar.gz" becomes "a.tar (1).gz",
    // ".conf" becomes ".conf (1)".
    const int dot = i_name.lastIndexOf('.');
    const QString base = dot > 0 ? i_name.left(dot) : i_name;
    const QString extension = dot > 0 ? i_name.mid(dot) : QString();
    QString name = i_name;
    // exists() follows links and is false for a dangling one, hence the separate link test.
    for (int number = 1; QFileInfo::exists(i_folder + "/" + name) || QFileInfo(i_folder + "/" + name).isSymLink();
         ++number)
        name = QString("%1 (%2)%3").arg(base).arg(number).arg(extension);
    return name;
}

} // namespace DownloadTargets

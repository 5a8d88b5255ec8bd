// The local folders and paths of downloads, and whether a download's file is
// already complete.
#include "DownloadFolders.h"

#include "DownloadTargets.h"
#include "LocalNames.h"
#include "TransferQueueManager.h"

#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "store/ToQString.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Only levels 0 and 1 are ever asked for; anything beyond this is no folder
// layout a user could want, and the loop stays short.
constexpr int kHighestLevel = 64;

bool IsLeftOut(const std::string& i_component)
{
    return i_component.empty() || i_component == "." || i_component == "..";
}

// The last (level + 1) components of the remote folder, outermost first; a
// level beyond the number of components repeats the outermost one.
QStringList RemoteComponents(const Item& i_entry, bool i_withLocalSubfolder, bool& o_safe)
{
    o_safe = true;
    QStringList kept;
    std::string rest = i_entry["remote_folder"].AsStdString();
    const std::string local = i_entry["local_subfolder"].AsStdString();
    for (int level = DownloadFolders::SaveLevel(i_entry);; --level) {
        const std::string component = GetFileName(rest);
        const bool replaced = level == 0 && i_withLocalSubfolder && !local.empty();
        if (replaced || !IsLeftOut(component)) {
            const QString text = LocalNames::Component(replaced ? local : component);
            if (text.isNull())
                o_safe = false;
            kept.prepend(text);
        }
        rest = GetParentFolder(rest);
        if (level == 0)
            break;
    }
    return kept;
}

bool HasRemoteFolder(const Item& i_entry)
{
    return !i_entry["remote_folder"].AsStdString().empty();
}

} // namespace

namespace DownloadFolders {

int SaveLevel(const Item& i_entry)
{
    return qBound(0, i_entry["subfolder_save_level"].AsInt(), kHighestLevel);
}

QString Root(bool i_complete)
{
    QString root = Settings::Get("download_folder").replace('/', '\\');
    if (!Settings::IsYes("dont_split_downloads"))
        root += i_complete ? "\\complete" : "\\downloading";
    return root;
}

QString LocalForm(const QString& i_internal)
{
    return QString(i_internal).replace('\\', '/');
}

QString KeptComponents(const Item& i_entry, bool i_withLocalSubfolder, bool* op_safe)
{
    bool safe = true;
    QString kept;
    for (const QString& component : RemoteComponents(i_entry, i_withLocalSubfolder, safe))
        kept += "\\" + component;
    if (op_safe)
        *op_safe = safe;
    return safe ? kept : QString();
}

} // namespace DownloadFolders

QString TransferQueueManager::GetDownloadTargetFolder(const Item& i_entry, bool i_complete) const
{
    QString folder = DownloadFolders::Root(i_complete);
    const bool flat =
        i_entry.IsConnected("single_download") && Settings::IsYes("dont_create_subfolders_for_single_downloads");
    if (!HasRemoteFolder(i_entry) || flat)
        return folder;
    bool safe = true;
    const QString kept = DownloadFolders::KeptComponents(i_entry, true, &safe);
    return safe ? folder + kept : QString();
}

// The file the download made in that folder, when it made one there under a
// free name beside its place (the one-folder layout); else its place.
QString TransferQueueManager::GetDownloadTargetPath(const Item& i_entry, bool i_complete) const
{
    const QString folder = GetDownloadTargetFolder(i_entry, i_complete);
    const QString name = LocalNames::Component(i_entry["file_name"].AsStdString());
    if (folder.isNull() || name.isNull())
        return QString();
    const QString own = DownloadTargets::OwnNameIn(i_entry, DownloadFolders::LocalForm(folder));
    return folder + "\\" + (own.isNull() ? name : own);
}

// For display only: the names as the remote side gave them.
QString TransferQueueManager::GetDownloadRelativeDownloadFolder(const Item& i_entry) const
{
    if (!HasRemoteFolder(i_entry))
        return QString();
    QStringList kept;
    std::string rest = i_entry["remote_folder"].AsStdString();
    for (int level = DownloadFolders::SaveLevel(i_entry);; --level) {
        const std::string component = GetFileName(rest);
        if (!IsLeftOut(component))
            kept.prepend(ToQString(component));
        rest = GetParentFolder(rest);
        if (level == 0)
            break;
    }
    return kept.join('\\');
}

// A size that is no number or negative never counts as reached.
bool TransferQueueManager::IsDownloadFileComplete(const Item& i_entry) const
{
    const QString path = GetDownloadTargetPath(i_entry, true);
    bool numeric = false;
    const qint64 size = QString::fromStdString(i_entry["file_size"].AsStdString()).toLongLong(&numeric);
    if (path.isNull() || !numeric || size < 0)
        return false;
    const QFileInfo file(DownloadFolders::LocalForm(path));
    return file.isFile() && file.size() >= size;
}

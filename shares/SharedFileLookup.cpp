// Finding a shared file by the path a peer or the worker names, whatever its
// letter case and separators, through lower-case keys kept beside the folder
// and file-name items.
#include "SharedFoldersManager.h"

namespace {

// The normalised form with one trailing "/" dropped, split at the last "/";
// a path without "/" is both name and folder, and a file at the top of the
// file system lies in "/".
void SplitPath(const QString& i_path, QString& o_folder, QString& o_name)
{
    QString path = i_path;
    if (path.endsWith('/'))
        path.chop(1);
    const int slash = path.lastIndexOf('/');
    o_name = slash < 0 ? path : path.mid(slash + 1);
    o_folder = slash < 0 ? path : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QString SharedFoldersManager::GetAbsoluteFileName(const QString& i_path)
{
    QString path = i_path.toLower();
    path.replace('\\', '/');
    QString single;
    single.reserve(path.size());
    for (const QChar c : path)
        if (c != '/' || !single.endsWith('/'))
            single += c;
    return single;
}

void SharedFoldersManager::OnSharedFileFolderAdded(Item i_folder)
{
    i_folder += d.GetType("shared_file_folder_lowercase_name")->GetItem(Value(GetAbsoluteFileName(i_folder.AsString())));
}

void SharedFoldersManager::OnSharedFileNameAdded(Item i_name)
{
    i_name += d.GetType("shared_file_lowercase_name")->GetItem(Value(GetAbsoluteFileName(i_name.AsString())));
}

Item SharedFoldersManager::GetSharedFileItem(const QString& i_path) const
{
    QString folder, name;
    SplitPath(GetAbsoluteFileName(i_path), folder, name);
    const Item nameKey = d.GetType("shared_file_lowercase_name")->HasItem(Value(name));
    const Item folderKey = d.GetType("shared_file_folder_lowercase_name")->HasItem(Value(folder));
    if (nameKey.IsNull() || folderKey.IsNull())
        return Item();
    const ItemSet files = nameKey.GetItems("shared_file_name").GetItems("shared_file");
    return files.Connected(folderKey.GetItems("shared_file_folder"));
}

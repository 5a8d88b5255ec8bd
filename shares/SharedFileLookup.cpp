// Finding a shared file by the path a peer or the worker names, whatever its
// letter case and separators, through lower-case keys kept beside the folder
// and file-name items. Names are the bytes the file system gave (NameText):
// two names that differ only in bytes outside UTF-8 have keys of their own.
#include "SharedFoldersManager.h"

#include "store/NameText.h"

namespace {

// Past this many characters a name part is longer than any file system
// allows, so no split further left can find a file.
constexpr int kLongestName = 1024;

bool IsSeparator(QChar i_char)
{
    return i_char == '/' || i_char == '\\';
}

int LastSeparator(const QString& i_path, int i_from)
{
    for (int at = i_from; at >= 0; --at)
        if (IsSeparator(i_path[at]))
            return at;
    return -1;
}

// A folder as the shares store it: "/" for "\", no doubled "/", no trailing
// "/" but for the top of the file system.
QString StoredFolder(const QString& i_folder)
{
    QString folder;
    folder.reserve(i_folder.size());
    for (const QChar c : i_folder) {
        const QChar local = c == '\\' ? QChar('/') : c;
        if (local != '/' || !folder.endsWith('/'))
            folder += local;
    }
    if (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

bool Holds(const Item& i_item, const std::string& i_bytes)
{
    return i_item.GetValue().View() == i_bytes;
}

Item NameKey(const QString& i_name)
{
    return d.GetType("shared_file_lowercase_name")
        ->HasItem(NameText::ToValue(SharedFoldersManager::GetAbsoluteFileName(i_name)));
}

// The file of that folder and name (its key already found): the one whose
// bytes are exactly these when there is one, else the first that matches
// ignoring letter case.
Item FileIn(const QString& i_folder, const QString& i_name, const Item& i_nameKey)
{
    const Item folderKey = d.GetType("shared_file_folder_lowercase_name")
                               ->HasItem(NameText::ToValue(SharedFoldersManager::GetAbsoluteFileName(i_folder)));
    if (folderKey.IsNull())
        return Item();
    const ItemSet files = i_nameKey.GetItems("shared_file_name")
                              .GetItems("shared_file")
                              .Connected(folderKey.GetItems("shared_file_folder"));
    const std::string name = NameText::ToStdBytes(i_name);
    const std::string folder = NameText::ToStdBytes(i_folder);
    for (const Item& file : files)
        if (Holds(file["shared_file_name"], name) && Holds(file["shared_file_folder"], folder))
            return file;
    return files;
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
    i_folder += d.GetType("shared_file_folder_lowercase_name")
                    ->GetItem(NameText::ToValue(GetAbsoluteFileName(NameText::Of(i_folder))));
}

void SharedFoldersManager::OnSharedFileNameAdded(Item i_name)
{
    i_name += d.GetType("shared_file_lowercase_name")
                  ->GetItem(NameText::ToValue(GetAbsoluteFileName(NameText::Of(i_name))));
}

// One trailing separator is dropped; a path without any separator is both
// folder and name. The path is split at its last separator first; a file
// name may hold a backslash on this system, so while nothing is found, each
// earlier backslash is tried as the split too (a name never holds "/").
Item SharedFoldersManager::GetSharedFileItem(const QString& i_path) const
{
    QString path = i_path;
    if (!path.isEmpty() && IsSeparator(path.back()))
        path.chop(1);
    int split = LastSeparator(path, path.size() - 1);
    if (split < 0) {
        const Item key = NameKey(path);
        return key.IsNull() ? Item() : FileIn(path, path, key);
    }
    for (; split >= 0 && path.size() - split - 1 <= kLongestName; split = LastSeparator(path, split - 1)) {
        const QString name = path.mid(split + 1);
        if (name.contains('/'))
            break;
        if (name.isEmpty())
            continue;
        const Item key = NameKey(name);
        if (key.IsNull())
            continue;
        if (const Item file = FileIn(StoredFolder(path.left(split)), name, key); file.IsNotNull())
            return file;
    }
    return Item();
}

// The records of one shared file as both the start-up merge and the
// synchronous scans write them.
#include "SharedFoldersManager.h"

#include "store/NameText.h"

Item SharedFoldersManager::NewSharedFile(const Item& i_folder, const QString& i_name, qint64 i_size)
{
    const Item file = d.GetType("shared_file")->NewItem();
    file += i_folder;
    file += d.GetType("shared_file_name")->GetItem(NameText::ToValue(i_name));
    file += d.GetType("shared_file_size")->GetItem(Value(i_size));
    return file;
}

void SharedFoldersManager::KeepSize(const Item& i_file, qint64 i_size)
{
    if (i_file["shared_file_size"].AsInt64() != i_size || i_file["shared_file_size"].IsNull())
        i_file += d.GetType("shared_file_size")->GetItem(Value(i_size));
}

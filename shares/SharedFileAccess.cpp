// Whether one shared file may be uploaded to a given user.
#include "SharedFoldersManager.h"

// A barred user gets nothing; a public folder is for everyone else; folders
// for the user list and for groups only through the user's list entry.
bool SharedFoldersManager::IsFileSharedWithUser(const Item& i_file, const QString& i_user) const
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    if (i_file.IsNull() || user.IsConnected("unshared"))
        return false;
    const ItemSet folders = i_file["shared_file_folder"].GetItems("shared_folder");
    if (!folders.Connected("shared_public").empty())
        return true;
    const Item listEntry = user["in_user_list"];
    if (listEntry.IsNull())
        return false;
    if (!folders.Connected("shared_userlist").empty())
        return true;
    return !folders.Connected(listEntry.GetItems("user_list_group")).empty();
}

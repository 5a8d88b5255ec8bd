// Who may use and who may see which shared folders, and whether one shared
// file may be uploaded to a given user. Nothing is cached: every request
// reads the flags, groups and list entries as they are now.
#include "SharedFoldersManager.h"

#include <QHostAddress>

namespace {

// Loopback and private-network sources are the owner's own networks.
bool IsLocalAddress(quint32 i_address)
{
    const QHostAddress address(i_address);
    return address.isLoopback() || address.isInSubnet(QHostAddress(0x0A000000u), 8) ||
           address.isInSubnet(QHostAddress(0xAC100000u), 12) || address.isInSubnet(QHostAddress(0xC0A80000u), 16);
}

// Whether one of the user's open message connections comes from outside the
// local networks.
bool HasOutsideConnection(const Item& i_user)
{
    if (!d.HasType("peer_socket"))
        return false;
    for (const Item& connection : i_user.GetItems("peer_socket"))
        if (!IsLocalAddress(connection["peer_socket_address"].AsUInt()))
            return true;
    return false;
}

// Anyone may connect and claim a name. Every open message connection of the
// user must come from the address the server reports for that user, or from
// a local network; with no connection open, an answer goes out over one made
// to the reported address. Requests wait for the server's report (see
// AwaitsReportedAddress); one answered without it is a stranger's.
bool IsIdentityConfirmed(const Item& i_user)
{
    if (!d.HasType("peer_socket"))
        return true;
    const Item reported = i_user["user_address"];
    for (const Item& connection : i_user.GetItems("peer_socket")) {
        const quint32 source = connection["peer_socket_address"].AsUInt();
        if (!IsLocalAddress(source) && (reported.IsNull() || reported.AsUInt() != source))
            return false;
    }
    return true;
}

// The user's list entry, through which the list and group grants pass; a
// name spoken from the wrong address is treated as a stranger's.
Item ListEntry(const Item& i_user)
{
    const Item entry = i_user["in_user_list"];
    return entry.IsNotNull() && IsIdentityConfirmed(i_user) ? entry : Item();
}

ItemSet FlaggedFolders(const char* i_flag)
{
    return d.GetType(i_flag)->GetGlobalNullItem().GetItems("shared_folder");
}

} // namespace

ItemSet SharedFoldersManager::GetUserSharedFolders(const QString& i_user) const
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    if (user.IsConnected("unshared"))
        return ItemSet();
    ItemSet folders = FlaggedFolders("shared_public");
    const Item entry = ListEntry(user);
    if (entry.IsNull())
        return folders;
    folders.Add(FlaggedFolders("shared_userlist"));
    for (const Item& group : entry.GetItems("user_list_group"))
        folders.Add(group.GetItems("shared_folder"));
    return folders;
}

ItemSet SharedFoldersManager::GetUserVisibleNotSharedFolders(const QString& i_user) const
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    if (user.IsConnected("unshared"))
        return ItemSet();
    return FlaggedFolders("visible_to_non_shared") - GetUserSharedFolders(i_user);
}

bool SharedFoldersManager::IsFileSharedWithUser(const Item& i_file, const QString& i_user) const
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    if (i_file.IsNull() || user.IsConnected("unshared"))
        return false;
    const ItemSet folders = i_file["shared_file_folder"].GetItems("shared_folder");
    if (!folders.Connected("shared_public").empty())
        return true;
    const Item entry = ListEntry(user);
    if (entry.IsNull())
        return false;
    if (!folders.Connected("shared_userlist").empty())
        return true;
    return !folders.Connected(entry.GetItems("user_list_group")).empty();
}

// Only the grants of a list entry depend on where the user connects from.
bool SharedFoldersManager::AwaitsReportedAddress(const QString& i_user) const
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    if (user.IsNull() || user.IsConnected("unshared") || user["in_user_list"].IsNull() ||
        user["user_address"].IsNotNull())
        return false;
    return HasOutsideConnection(user);
}

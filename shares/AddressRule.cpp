// A user who turns up at the address of a barred user is barred too, at the
// moment the address is recorded.
#include "SharedFoldersManager.h"

#include "store/PathNode.h"

void SharedFoldersManager::ListenForAddresses()
{
    if (!d.HasType("user_address"))
        return;
    PathNode* user = new PathNode(&d, "user");
    new PathNode(user, "user_address", PathConnected);
    d.AddPathEventHandler(user, new EventHandler<SharedFoldersManager, Item>(this, &SharedFoldersManager::OnUserAddress));
}

bool SharedFoldersManager::IsUserAddressUnshared(const QString& i_user) const
{
    const Item address = d.GetType("user")->HasItem(Value(i_user))["user_address"];
    return !address.GetItems("user").Connected("unshared").empty();
}

void SharedFoldersManager::OnUserAddress(Item i_user)
{
    if (i_user.IsConnected("unshared") || !IsUserAddressUnshared(i_user.AsString()))
        return;
    i_user += d.GetType("unshared")->GetGlobalNullItem();
}

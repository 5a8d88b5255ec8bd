// A user who turns up at the address of a barred user is barred too, at the
// moment the address is recorded, and loses the uploads queued so far.
#include "SharedFoldersManager.h"

#include "UploadQueueLink.h"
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
    // The transfer queues refuse and remove the user's uploads as they flag
    // the user; without them (early start-up) the flag alone is set.
    if (uploadQueueLink)
        uploadQueueLink->UnshareUser(i_user.AsString());
    else
        i_user += d.GetType("unshared")->GetGlobalNullItem();
}

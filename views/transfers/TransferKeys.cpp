/*
 * Turns an entry into the strings that name it, through Of, and back into the entry, through Find,
 * which gives the null item when a part is gone. Downloads are looked up by the queue manager;
 * uploads are joined here from their user and requested name.
 */
#include "TransferKeys.h"

#include "store/Data.h"
#include "store/NameText.h"
#include "transfers/TransferQueueManager.h"

namespace TransferKeys {

Download Download::Of(const Item& i_entry)
{
    return {i_entry.HasItem("user").AsString(), i_entry.HasItem("file_name").AsStdString(),
            i_entry.HasItem("remote_folder").AsStdString()};
}

Item Download::Find() const
{
    if (!transferQueueManager)
        return Item();
    return transferQueueManager->GetDownloadEntry(m_user, m_fileName, m_folder);
}

Upload Upload::Of(const Item& i_entry)
{
    return {i_entry.HasItem("user").AsString(), NameText::Of(i_entry.HasItem("filename_as_requested"))};
}

Item Upload::Find() const
{
    const Item user = FindUser(m_user);
    Type* names = d.HasType("filename_as_requested");
    const Item name = names ? names->HasItem(NameText::ToValue(m_requested)) : Item();
    // Both halves must exist before they can be joined: a user without that requested name, or the
    // reverse, gives null.
    if (user.IsNull() || name.IsNull())
        return Item();
    return d.GetItem(user, name, "upload_entry");
}

Item FindUser(const QString& i_user)
{
    Type* users = d.HasType("user");
    return users ? users->HasItem(Value(i_user)) : Item();
}

Item FindRemoteFolder(const std::string& i_folder)
{
    Type* folders = d.HasType("remote_folder");
    return folders ? folders->HasItem(Value(i_folder)) : Item();
}

} // namespace TransferKeys

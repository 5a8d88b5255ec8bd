// The share list and the folder listings sent to peers, the search-answer
// records, and the attribute text the views show for a file. Folders go out
// as their local paths with backslashes; what a user may use is public, what
// the user may only see is private, the rest is left out.
#include "CompressedMessage.h"
#include "ShareListGather.h"
#include "SharedFoldersManager.h"

#include "peers/PeerCodes.h"
#include "store/GeneralFunctions.h"
#include "store/Log.h"
#include "store/NameText.h"

#include <map>

namespace {

ItemSet FileFolders(const ItemSet& i_sharedFolders)
{
    return i_sharedFolders.GetItems("shared_file_folder");
}

} // namespace

// Indexing the map creates the folder's entry before any file is read, so a folder without files
// is still listed. The table parameter is left untouched.
void SharedFoldersManager::FolderItemToFileInfoMap(const Item& i_folder, FileInfoMap& io_map,
                                                   AttributeTranslationTable&)
{
    FileInfoSet& files = io_map[WirePath(i_folder.AsStdString())];
    for (const Item& file : i_folder.GetItems("shared_file"))
        AddShareListRecord(files, file);
}

void SharedFoldersManager::FileItemsToFileInfoList(const ItemSet& i_files, std::list<FileInfo>& o_records)
{
    // Keyed by full path, so the records come out in byte order of their names, and of two files
    // with the same path the later one stays. A file a.mp3 in Music/Rock gets the name
    // Music\Rock\a.mp3.
    std::map<std::string, FileInfo> byName;
    for (const Item& file : i_files) {
        std::string name = WirePath(file["shared_file_folder"].AsStdString() + "/" +
                                    file["shared_file_name"].AsStdString());
        // The record is made before the next line moves the name away into the key.
        FileInfo info = MakeSharedFileInfo(file, name);
        byName[std::move(name)] = std::move(info);
    }
    // Records are appended; whatever the list already held stays in front.
    for (auto& record : byName)
        o_records.push_back(std::move(record.second));
}

void SharedFoldersManager::GetSharedFilesAsUserShare(const QString& i_user, FileInfoMap& o_share,
                                                     FileInfoMap& o_privateShare,
                                                     AttributeTranslationTable& io_table) const
{
    const ItemSet shared = FileFolders(GetUserSharedFolders(i_user));
    for (const Item& folder : shared)
        FolderItemToFileInfoMap(folder, o_share, io_table);
    // Taking away the shared folders keeps a folder out of the private map when it is reachable
    // through both kinds of grant, so it is listed once, as public.
    for (const Item& folder : FileFolders(GetUserVisibleNotSharedFolders(i_user)) - shared)
        FolderItemToFileInfoMap(folder, o_privateShare, io_table);
}

namespace {

void WarnWhenTooLarge(const QString& i_user, const MemStream& i_message)
{
    // Only a log entry comes of this: the message itself is not cut or held back. A message of
    // exactly the limit passes without a warning.
    if (quint32(i_message.GetBufferLength()) > PeerMessenger::kMaxFrameLength)
        Log("Shared", 0,
            QString("The share list for user %1 is %2 bytes, more than the %3 bytes a peer accepts in one message; "
                    "share fewer files or folders so that it can be read")
                .arg(i_user)
                .arg(i_message.GetBufferLength())
                .arg(PeerMessenger::kMaxFrameLength));
}

} // namespace

// Reads all of the user's folders in one go on the calling thread, unlike the cache, which gathers
// in slices. The table comes back as it was constructed, since nothing on this path fills it.
ShareListPacker::Lists SharedFoldersManager::GatherShareLists(const QString& i_user) const
{
    Log("Shared", 1, QString("Shared file list requested by user %1").arg(i_user));
    ShareListPacker::Lists lists;
    GetSharedFilesAsUserShare(i_user, lists.m_share, lists.m_privateShare, lists.m_table);
    return lists;
}

MemStream SharedFoldersManager::GetSharedFilesMessage(const QString& i_user)
{
    // Gathering, compressing and copying all finish before this returns, so a large share holds up
    // the caller for the whole time.
    const MemStream message = ShareListPacker::ToStream(ShareListPacker::PackedMessage(GatherShareLists(i_user)));
    WarnWhenTooLarge(i_user, message);
    return message;
}

ShareListAccess SharedFoldersManager::ShareListAccessOf(const QString& i_user) const
{
    return m_shareListCache.Access(i_user);
}

void SharedFoldersManager::RequestSharedFilesMessage(const QString& i_user, const ShareListAccess& i_access,
                                                     std::function<void(const MemStream&)> i_reply)
{
    // The callback owns copies of the user name and the reply because it may run long after this
    // call has returned; with a current list kept, it runs before the return. The size is checked
    // here, per request, because one list can serve several users and the warning names the one
    // asking.
    m_shareListCache.Request(i_user, i_access, [i_user, reply = std::move(i_reply)](const MemStream& i_message) {
        WarnWhenTooLarge(i_user, i_message);
        reply(i_message);
    });
}

void SharedFoldersManager::RequestSharedFilesMessage(const QString& i_user,
                                                     std::function<void(const MemStream&)> i_reply)
{
    // The access is taken now, at the time of the request. A folder granted while the list is
    // being made is therefore not added, and one withdrawn before the gather starts is left out.
    RequestSharedFilesMessage(i_user, ShareListAccessOf(i_user), std::move(i_reply));
}

// Only a folder shared with the user, named exactly as stored, is listed; any
// other request is dropped without a word. The reply names the folder with
// the very bytes the peer asked for.
void SharedFoldersManager::OnFilesInFoldersRequested(QString i_user, quint32 i_req, QString i_folder,
                                                     PeerRoute i_route)
{
    QString key = i_folder;
    // Undoes the backslashes of WirePath for the lookup, so Music\Rock is sought as Music/Rock.
    // Only the copy is changed, as the reply still needs the name as it was asked for.
    key.replace('\\', '/');
    const Item folder = d.GetType("shared_file_folder")->HasItem(NameText::ToValue(key));
    // The null test must come before the folder's links are read. A folder the user may only see
    // is refused too, because just the usable shared folders are compared.
    if (folder.IsNull() || folder.GetItems("shared_folder").Common(GetUserSharedFolders(i_user)).empty())
        return;
    FileInfoSet files;
    for (const Item& file : folder.GetItems("shared_file")) {
        // Only name and size are filled in; the attributes that share-list records carry are not
        // set here.
        FileInfo info;
        info.m_name = file["shared_file_name"].AsStdString();
        info.m_size = file["shared_file_size"].AsInt64();
        files.insert(std::move(info));
    }
    // Both views written below point into this string, so it has to live until the body is
    // complete.
    const std::string asked = NameText::ToStdBytes(i_folder);
    MemStream body;
    (void)(body.Write(i_req) && body.Write(std::string_view(asked)) && body.Write(quint32(1)) &&
           body.Write(std::string_view(asked)) && body.Write(files));
    MemStream message = CompressedMessage(PM_SHARED_FILES_IN_FOLDER, body);
    if (peerMessenger)
        peerMessenger->SendMessage(i_user, message, i_route);
}

// A bitrate of 192 with mode vbr gives "192 VBR", followed by a comma and the formatted length. A
// missing attribute simply adds nothing, and a file with none of them yields an empty text.
QString SharedFoldersManager::GetFileItemDisplayString(const Item& i_file)
{
    QString text;
    if (const Item bitrate = i_file["bitrate"]; bitrate.IsNotNull())
        text += QString::number(bitrate.AsInt());
    // The comparison is exact and in lower case; any other mode is left out of the text.
    const Item mode = i_file["bitrate_mode"];
    if (mode.AsStdString() == "vbr")
        text += " VBR";
    else if (mode.AsStdString() == "cbr")
        text += " CBR";
    if (const Item length = i_file["length_seconds"]; length.IsNotNull())
        text += ", " + FormatSeconds(long(length.AsInt64()));
    return text;
}

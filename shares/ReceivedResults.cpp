// Answers of other users to the own searches: filtered again by the search
// text, kept as "search_result" items grouped per answer and handed to the
// search views; and the removal of a browsed share.
#include "SearchParser.h"
#include "SharedFoldersManager.h"

#include "store/Log.h"
#include "store/Settings.h"
#include "store/ToQString.h"

namespace {

Item Attribute(const char* i_type, const QString& i_value)
{
    return d.GetType(i_type)->GetItem(Value(i_value));
}

// The folder and the name of a received path: split at its last separator,
// after one trailing separator is dropped. Both stay the bytes the peer
// sent, so that a download asks for its file by the very name the peer
// gave, whatever the encoding.
void SplitResultName(std::string i_path, std::string& o_folder, std::string& o_name)
{
    if (!i_path.empty() && (i_path.back() == '\\' || i_path.back() == '/'))
        i_path.pop_back();
    const std::size_t separator = i_path.find_last_of("\\/");
    o_name = separator == std::string::npos ? i_path : i_path.substr(separator + 1);
    o_folder = separator == std::string::npos ? i_path : i_path.substr(0, separator);
}

void ConnectAttributes(const Item& i_result, const AttributeMap& i_attributes)
{
    for (const AttributeMap::Attribute& attribute : i_attributes.m_attributes) {
        if (attribute.first == AttributeBitrate)
            i_result += Attribute("bitrate", QString::number(attribute.second));
        else if (attribute.first == AttributeDuration)
            i_result += Attribute("length_seconds", QString::number(attribute.second));
        else if (attribute.first == AttributeVbr)
            i_result += Attribute("bitrate_mode", attribute.second != 0 ? "vbr" : "cbr");
    }
}

// Whether the user is already on the wish-list item's record of answering
// users; the user is put on it otherwise.
bool IsRepeatedAnswer(const Item& i_wishListItem, const QString& i_user)
{
    Item record = i_wishListItem["received_results_from_users"];
    if (record.IsNull())
        record = i_wishListItem.NewItem("received_results_from_users");
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    if (record.IsConnected(user))
        return true;
    record += user;
    return false;
}

void StopWhenPastLimit(const Item& i_request)
{
    if (!Settings::IsYes("max_results_per_search_enabled"))
        return;
    const qint64 count = i_request.GetItems("search_results").GetItemCount("search_result");
    if (count <= Settings::Get("max_results_per_search").toLongLong())
        return;
    i_request += d.GetType("search_stopped")->GetGlobalNullItem();
    Log("Shared", 1,
        QString("Stopping search for %1 at %2 results.").arg(i_request["search_request_text"].AsString()).arg(count));
}

} // namespace

void SharedFoldersManager::OnReceivedSearchResults(QString i_user, quint32 i_req,
                                                   std::list<FileInfo>& i_publicResults,
                                                   std::list<FileInfo>& i_privateResults, bool i_freeSlots,
                                                   int i_uploadSpeed, int i_uploadsInQueue)
{
    const Item request = d.GetType("search_request")->HasItem(Value(QString::number(i_req)));
    if (d.GetType("user")->HasItem(Value(i_user)).IsConnected("is_ignored")) {
        Log("Search", 1, QString("Discarding search results from ignored user %1").arg(i_user));
        return;
    }
    if (request.IsNull() || request.IsConnected("search_stopped"))
        return;
    SearchParser parser;
    parser.SetSearchText(request["search_request_text"].AsString());
    const Item wish = request["wish_list_item"];
    if (wish.IsConnected("discard_repeated_results") && IsRepeatedAnswer(wish, i_user)) {
        Log("Wish List", 1, QString("Throwing away repeated search results from user %1").arg(i_user));
        return;
    }
    const Item answer = d.GetType("search_results")->NewItem();
    bool taken = TakeResults(i_publicResults, false, i_user, parser, request, answer);
    if (Settings::IsYes("show_private_search_results"))
        taken = TakeResults(i_privateResults, true, i_user, parser, request, answer) || taken;
    if (!taken) {
        answer.Remove();
        return;
    }
    answer += request;
    answer += d.GetType("user")->GetItem(Value(i_user));
    answer += Attribute("search_results_user_available", i_freeSlots ? "yes" : "no");
    answer += Attribute("search_results_user_speed", QString::number(i_uploadSpeed));
    answer += Attribute("search_results_uploads_in_queue", QString::number(i_uploadsInQueue));
    emit SearchResults(answer);
    StopWhenPastLimit(request);
}

// A record with a negative size is malformed and is never turned into an item.
bool SharedFoldersManager::TakeResults(const std::list<FileInfo>& i_results, bool i_private, const QString& i_user,
                                       const SearchParser& i_parser, const Item& i_request,
                                       const Item& i_searchResults)
{
    bool taken = false;
    for (const FileInfo& info : i_results) {
        const QString name = ToQString(info.m_name);
        if (info.m_size < 0) {
            Log("Search", 1, QString("Invalid size of search result %1 from user %2").arg(name, i_user));
            continue;
        }
        if (!i_parser.IsMatch(name)) {
            Log("Search", 1, QString("Filtered out search result %1 from user %2").arg(name, i_user));
            continue;
        }
        const Item result = FileInfoToUserFileItem(info, i_user, i_request, i_request["wish_list_item"]);
        if (result.IsNull())
            continue;
        if (i_private)
            result += d.GetType("is_private")->GetGlobalNullItem();
        i_searchResults += result;
        taken = true;
    }
    return taken;
}

Item SharedFoldersManager::FileInfoToUserFileItem(const FileInfo& i_info, const QString& i_user,
                                                  const Item& i_searchRequest, const Item& i_wishListItem)
{
    std::string folder, name;
    SplitResultName(i_info.m_name, folder, name);
    const Item nameItem = d.GetType("search_result_file_name")->GetItem(Value(name));
    const Item folderItem = d.GetType("search_result_file_folder")->GetItem(Value(folder));
    const ItemSet requests =
        i_wishListItem.IsNotNull() ? i_wishListItem.GetItems("search_request") : ItemSet{i_searchRequest};
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const ItemSet earlier = nameItem.GetItems("search_result")
                                .Connected(folderItem)
                                .GetItems("search_results")
                                .Connected(requests)
                                .Connected(user);
    if (!earlier.empty())
        return Item();
    const Item result = d.GetType("search_result")->NewItem();
    ConnectAttributes(result, i_info.m_attributes);
    result += nameItem;
    result += folderItem;
    // A download asks for the file by the bytes announced; folder, "\" and
    // name do not give them back when the last separator was "/".
    if (folder + "\\" + name != i_info.m_name)
        result += d.GetType("search_result_remote_path")->GetItem(Value(i_info.m_name));
    result += Attribute("file_size", QString::number(i_info.m_size));
    return result;
}

void SharedFoldersManager::RemoveUserShare(const QString& i_user)
{
    RemoveShareItems(d.GetType("user")->HasItem(Value(i_user))["user_share"]);
}

void SharedFoldersManager::RemoveShareItems(const Item& i_share)
{
    if (i_share.IsNull())
        return;
    const ItemSet folders = i_share.GetItems("user_share_folder");
    const ItemSet files = folders.GetItems("user_share_file");
    ItemSet values = folders.GetItems("user_share_folder_name");
    for (const char* type : {"user_share_file_name", "file_size", "bitrate", "length_seconds", "bitrate_mode"})
        values.Add(files.GetItems(type));
    files.Remove();
    folders.GetItems("user_share_folder_child").Remove();
    folders.GetItems("user_share_folder_parent").Remove();
    folders.Remove();
    i_share.Remove();
    // Names and sizes that nothing else uses go too: a large share would
    // otherwise stay behind as unreachable values until the next clean-up.
    for (const Item& value : values)
        if (value.IsDisconnectedFromAll())
            value.Remove();
}

#include "SearchReplies.h"

#include "shares/SharedFoldersManager.h"
#include "store/Data.h"

namespace {

void ConnectValue(const Item& i_owner, const char* i_type, const QString& i_value)
{
    if (!i_value.isEmpty())
        i_owner.Connect(d.GetType(i_type)->GetItem(Value(i_value)));
}

Item StoreFile(const ReplyFile& i_file)
{
    const Item result = d.GetType("search_result")->NewItem();
    ConnectValue(result, "search_result_file_name", i_file.m_name);
    ConnectValue(result, "search_result_file_folder", i_file.m_folder);
    ConnectValue(result, "file_size", QString::number(i_file.m_size));
    ConnectValue(result, "bitrate", i_file.m_bitrate);
    ConnectValue(result, "bitrate_mode", i_file.m_mode);
    ConnectValue(result, "length_seconds", i_file.m_length);
    if (i_file.m_private)
        result.Connect(d.GetType("is_private")->GetGlobalNullItem());
    return result;
}

} // namespace

Item DeliverReply(unsigned int i_token, const Reply& i_reply)
{
    const Item request = d.GetType("search_request")->HasItem(Value(i_token));
    if (request.IsNull() || request.IsConnected("search_stopped"))
        return Item();
    const Item results = d.GetType("search_results")->NewItem();
    results.Connect(request);
    results.Connect(d.GetType("user")->GetItem(Value(i_reply.m_user)));
    ConnectValue(results, "search_results_user_available", i_reply.m_freeSlot ? "yes" : "no");
    ConnectValue(results, "search_results_user_speed", QString::number(i_reply.m_speed));
    ConnectValue(results, "search_results_uploads_in_queue", QString::number(i_reply.m_queue));
    for (const ReplyFile& file : i_reply.m_files)
        results.Connect(StoreFile(file));
    emit sharedFoldersManager->SearchResults(results);
    return results;
}

/*
 * Hands a search result's user, names, size and remote path to the transfer queue manager. Without
 * a manager nothing is queued and no file counts as excluded.
 */
#include "ResultDownloads.h"

#include "ResultRows.h"
#include "transfers/TransferQueueManager.h"

namespace ResultDownloads {

Item Queue(const Item& i_result, bool i_single, const QString& i_searchText)
{
    if (!transferQueueManager)
        return Item();
    const Item entry = transferQueueManager->AddDownload(
        ResultRows::UserOf(i_result), i_result.HasItem("search_result_file_name").AsStdString(),
        i_result.HasItem("search_result_file_folder").AsStdString(), i_result.HasItem("file_size").AsInt64(),
        i_single, 0, std::string(), i_result.HasItem("search_result_remote_path").AsStdString());
    // The search text is attached only when the manager returned an entry, as there is nothing to
    // tie it to otherwise.
    if (entry.IsNotNull())
        entry += d.GetType("search_request_text")->GetItem(Value(i_searchText));
    return entry;
}

bool IsExcluded(const Item& i_result)
{
    return transferQueueManager &&
           transferQueueManager->HasExcludedDownloadExtension(i_result.HasItem("search_result_file_name").AsString());
}

} // namespace ResultDownloads

/*
 * Builds the shares' part of the item graph from constant tables: Declare passes the type rows to
 * SchemaTable, then the relation rows that link those types, and last tells the data saver which
 * of them to keep. Types are tied together by their name strings alone, so a renamed type has to
 * change in its own row, in the relation and save rows that mention it, and in code that looks it
 * up, such as the start-up merge. The tables are only read, and Declare keeps no state of its own.
 */
#include "SharesSchema.h"

#include "store/DataSaver.h"
#include "store/SchemaTable.h"

namespace {

// Some types serve as flags rather than values. For "is_scanned" the start-up merge connects a
// folder to the type's one global null item, and FinishMerge removes the folders that lack that
// connection. Sizes are split over two types: own files use "shared_file_size", while search
// results and files received from users use "file_size". The bitrate types, in contrast, serve all
// three kinds of file, so an item of theirs can be connected to own and foreign files at once.
const TypeRow kTypes[] = {
    // Shared folders and their access.
    {"shared_folder", Primary, false, true},
    {"shared_public", Tertiary, true, true},
    {"shared_userlist", Tertiary, true, true},
    {"visible_to_non_shared", Tertiary, true, true},
    {"shared_folder_id", Tertiary, false, true},
    // Searches, their results and related searches.
    {"search_request", Primary, false, false},
    {"search_request_text", Primary, false, true},
    {"search_results", Primary, true, true},
    {"search_result", Secondary, true, true},
    {"search_results_user_available", Tertiary, false, true},
    {"search_results_user_speed", Tertiary, false, true},
    {"search_results_uploads_in_queue", Tertiary, false, true},
    {"search_result_file_name", Tertiary, false, true},
    {"search_result_file_folder", Tertiary, false, true},
    {"search_result_remote_path", Tertiary, false, true},
    {"file_size", Tertiary, false, true},
    {"search_stopped", Tertiary, true, true},
    {"search_correlation", Secondary, true, true},
    {"correlation_text", Tertiary, false, true},
    {"correlation_rank", Tertiary, false, true},
    // The wish list.
    {"wish_list_item", Primary, false, true},
    {"wish_list_item_enabled", Tertiary, true, true},
    {"discard_repeated_results", Tertiary, true, true},
    {"received_results_from_users", Secondary, true, true},
    // File attributes, of own and received files.
    {"bitrate_mode", Tertiary, false, true},
    {"bitrate", Tertiary, false, true},
    {"length_seconds", Tertiary, false, true},
    // Own shared files, their lookup keys and the word index.
    {"shared_file", Secondary, true, true},
    {"shared_file_name", Secondary, false, true},
    {"shared_file_lowercase_name", Tertiary, false, true},
    {"shared_file_folder", Secondary, false, true},
    {"shared_file_folder_lowercase_name", Tertiary, false, true},
    {"shared_file_size", Tertiary, false, true},
    {"is_scanned", Tertiary, true, true},
    {"search_token", Tertiary, false, true},
    // Shares received from other users.
    {"user_share", Primary, true, true},
    {"user_share_folder", Secondary, true, true},
    {"user_share_folder_parent", Secondary, true, true},
    {"user_share_folder_child", Secondary, true, true},
    {"user_share_folder_name", Tertiary, false, true},
    {"user_share_file", Secondary, true, true},
    {"user_share_file_name", Tertiary, false, true},
    // Users barred from the shares.
    {"unshared", Tertiary, true, true},
};

// The two counts read in the order of the two names. In {"shared_file", "shared_file_size", Many,
// One}, two files of 700 bytes share one size item, and a file has one size. "shared_folder" to
// "shared_file_folder" is Many to Many, so a folder reached through two overlapping shares stays
// one item connected to both. Folder trees of other users go through link items: a folder with two
// subfolders has two "user_share_folder_child" items, each paired with the
// "user_share_folder_parent" item of one subfolder. "user", "user_list_group" and "is_private"
// have no row in kTypes and must come from elsewhere.
const RelationRow kRelations[] = {
    {"wish_list_item", "wish_list_item_enabled", Many, One, false},
    {"wish_list_item", "discard_repeated_results", Many, One, false},
    {"search_request", "search_request_text", Many, One, false},
    {"search_request", "wish_list_item", Many, One, false},
    {"search_request", "search_results", One, Many, true},
    {"search_results", "search_result", One, Many, true},
    {"search_results", "user", Many, One, false},
    {"search_results", "search_results_user_available", Many, One, false},
    {"search_results", "search_results_user_speed", Many, One, false},
    {"search_results", "search_results_uploads_in_queue", Many, One, false},
    {"search_result", "search_result_file_name", Many, One, false},
    {"search_result", "search_result_file_folder", Many, One, false},
    {"search_result", "search_result_remote_path", Many, One, false},
    {"search_result", "file_size", Many, One, false},
    {"search_result", "is_private", Many, One, false},
    {"search_request", "search_stopped", Many, One, false},
    {"wish_list_item", "received_results_from_users", One, One, false},
    {"received_results_from_users", "user", Many, Many, false},
    {"search_request_text", "search_correlation", One, Many, false},
    {"search_correlation", "correlation_text", Many, One, false},
    {"search_correlation", "correlation_rank", Many, One, false},
    {"search_result", "bitrate_mode", Many, One, false},
    {"search_result", "bitrate", Many, One, false},
    {"search_result", "length_seconds", Many, One, false},
    {"shared_folder", "shared_file_folder", Many, Many, false},
    {"shared_file", "shared_file_folder", Many, One, false},
    {"shared_file_folder", "shared_file_folder_lowercase_name", Many, One, false},
    {"shared_file", "shared_file_name", Many, One, false},
    {"shared_file_name", "shared_file_lowercase_name", Many, One, false},
    {"shared_file", "shared_file_size", Many, One, false},
    {"shared_folder", "shared_public", Many, One, false},
    {"shared_folder", "shared_userlist", Many, One, false},
    {"shared_folder", "visible_to_non_shared", Many, One, false},
    {"shared_file_folder", "is_scanned", Many, One, false},
    {"shared_folder", "user_list_group", Many, Many, false},
    {"shared_folder", "shared_folder_id", One, One, false},
    {"user_share", "user", One, One, false},
    {"user_share", "user_share_folder", One, Many, false},
    {"user_share_folder", "user_share_folder_name", Many, One, false},
    {"user_share_folder", "user_share_file", One, Many, false},
    {"user_share_folder", "user_share_folder_parent", One, One, false},
    {"user_share_folder", "user_share_folder_child", One, Many, false},
    {"user_share_folder", "is_private", Many, One, false},
    {"user_share_folder_parent", "user_share_folder_child", One, One, false},
    {"user_share_file", "user_share_file_name", Many, One, false},
    {"user_share_file", "file_size", Many, One, false},
    {"search_token", "shared_file", Many, Many, false},
    {"shared_file", "bitrate_mode", Many, One, false},
    {"shared_file", "bitrate", Many, One, false},
    {"shared_file", "is_scanned", Many, One, false},
    {"user_share_file", "bitrate_mode", Many, One, false},
    {"user_share_file", "bitrate", Many, One, false},
    {"user_share_file", "length_seconds", Many, One, false},
    {"user", "unshared", Many, One, false},
};

// Types saved with every item, and types saved while connected to another.
const char* const kSavedTypes[] = {
    "shared_folder",      "wish_list_item", "wish_list_item_enabled", "received_results_from_users",
    "discard_repeated_results", "is_scanned", "visible_to_non_shared", "unshared",
};

// The first name is the type saved, the second the type it has to be connected to. The rows form a
// chain from "shared_folder" through "shared_file_folder" and "shared_file" to a file's name, size
// and bitrate. Without the "shared_file" row, the merge after a restart would match no record by
// name and make every file anew. A bitrate connected only to a search result is not covered here,
// nor are the lowercase names and "search_token".
const std::pair<const char*, const char*> kSavedByConnection[] = {
    {"shared_public", "shared_folder"},
    {"shared_userlist", "shared_folder"},
    {"shared_folder_id", "shared_folder"},
    {"shared_file_folder", "shared_folder"},
    {"shared_file", "shared_file_folder"},
    {"shared_file_name", "shared_file"},
    {"shared_file_size", "shared_file"},
    {"bitrate_mode", "shared_file"},
    {"bitrate", "shared_file"},
    {"user", "received_results_from_users"},
    {"user", "unshared"},
};

// Uses dataSaver without a test of its own; Declare calls it only when there is one.
void DeclareSavedTypes()
{
    for (const char* type : kSavedTypes)
        dataSaver->AddSavedType(type);
    for (const auto& saved : kSavedByConnection)
        dataSaver->AddSavedByConnectionType(saved.first, saved.second);
}

} // namespace

namespace SharesSchema {

void Declare()
{
    SchemaTable::Declare(kTypes);
    // The relation rows refer to types by name, so the types of this table are declared first.
    SchemaTable::Relate(kRelations);
    // Without a data saver the types and relations still exist, but nothing is registered for
    // saving. A data saver made after this call learns of these types only if Declare runs again.
    if (dataSaver)
        DeclareSavedTypes();
}

} // namespace SharesSchema

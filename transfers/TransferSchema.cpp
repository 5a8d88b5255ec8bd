/*
 * Declares the item types and relations that hold the transfers' state, and names what is saved
 * between runs. Three tables carry the schema; Declare fills in missing shared types, declares the
 * transfer types, relates them and then registers the saved ones. The transfer code reaches types
 * by name, so a name changed here has to change in its lookups, in TypesOf and in the saved lists
 * too. TransferQueueManager's constructor runs this before it registers handlers or flags
 * statuses.
 */
#include "TransferSchema.h"

#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/SchemaTable.h"

namespace {

// Every type here creates its items on lookup.
const TypeRow kTypes[] = {
    {"download_entry", Primary, true},
    {"file_name", Tertiary, false},
    {"remote_folder", Secondary, false},
    {"remote_path", Tertiary, false},
    {"download_entry_status", Primary, false},
    {"download_order", Tertiary, false},
    {"subfolder_save_level", Tertiary, false},
    {"single_download", Tertiary, true},
    {"local_subfolder", Tertiary, false},
    {"download_local_path", Tertiary, false},
    {"remote_transfer_req", Tertiary, false},
    {"download_socket", Primary, false},
    {"download_file", Primary, false},
    {"download_thread", Primary, false},
    {"write_position", Tertiary, false},
    {"place_in_line", Tertiary, false},
    {"download_retry_count", Tertiary, false},
    {"upload_entry", Primary, true},
    {"upload_entry_status", Primary, false},
    {"upload_order", Tertiary, false},
    {"effective_upload_order", Tertiary, false},
    {"filename_as_requested", Tertiary, false},
    {"upload_socket", Primary, false},
    {"upload_file", Primary, false},
    {"upload_thread", Primary, false},
    {"read_position", Tertiary, false},
    {"transfer_req", Tertiary, false},
    {"is_active", Tertiary, true},
    {"last_status_change_time", Tertiary, false},
    {"last_receipt_time", Tertiary, false},
    {"bytes_per_second", Tertiary, false},
    {"denial_reason", Tertiary, false},
    {"last_queue_request_time", Tertiary, false},
    {"next_place_in_line_request_time", Tertiary, false},
    {"empty_share_check_status", Tertiary, false},
    {"sent_empty_share_warning_message", Tertiary, false},
    {"complete_download", Primary, true},
    {"complete_download_folder", Secondary, false},
    {"complete_download_relative_folder", Secondary, false},
    {"complete_download_filename", Tertiary, false},
    {"complete_download_file_size", Tertiary, false},
    {"complete_download_completion_time", Tertiary, false},
    {"excluded_download_extension", Primary, false},
};

// Types that belong to the shares' schema. Declared here only while that
// schema does not declare them itself, with the shape it gives them.
const TypeRow kSharedTypes[] = {
    {"file_size", Tertiary, false},
    {"shared_file", Secondary, true},
};

// "Many, One" reads from left to right: many download entries may share a user, while each has
// one. "One, One" rows bind a thing to a single entry, and UpdateProgress relies on that when it
// goes from a worker's thread item back to its entry. The status rows for "is_active" let
// "requesting", "connecting" and "uploading" share one flag. The "denial_reason" rows have the
// same shape written from the other side: one reason, many entries. "user" and
// "search_request_text" are in neither type table, so their rows rest on declarations made
// elsewhere.
const RelationRow kRelations[] = {
    {"download_entry", "user", Many, One},
    {"download_entry", "file_name", Many, One},
    {"download_entry", "remote_folder", Many, One},
    {"download_entry", "remote_path", Many, One},
    {"download_entry", "file_size", Many, One},
    {"download_entry", "remote_transfer_req", Many, One},
    {"download_entry", "download_socket", One, One},
    {"download_entry", "download_thread", One, One},
    {"download_entry", "download_file", One, One},
    {"download_entry", "write_position", Many, One},
    {"download_entry", "download_entry_status", Many, One},
    {"download_entry", "download_order", One, One},
    {"download_entry", "last_receipt_time", One, One},
    {"download_entry", "bytes_per_second", One, One},
    {"download_entry", "place_in_line", Many, One},
    {"download_entry", "subfolder_save_level", Many, One},
    {"download_entry", "last_status_change_time", Many, One},
    {"download_entry_status", "is_active", Many, One},
    {"download_entry", "single_download", Many, One},
    {"download_entry", "download_retry_count", Many, One},
    {"download_entry", "local_subfolder", Many, One},
    {"download_entry", "download_local_path", Many, One},
    {"user", "last_queue_request_time", Many, One},
    {"user", "next_place_in_line_request_time", Many, One},
    {"upload_entry", "user", Many, One},
    {"upload_entry", "shared_file", Many, One},
    {"upload_entry", "upload_socket", One, One},
    {"upload_entry", "upload_file", One, One},
    {"upload_entry", "read_position", Many, One},
    {"upload_entry", "upload_entry_status", Many, One},
    {"upload_entry", "upload_order", One, One},
    {"upload_entry", "transfer_req", One, One},
    {"upload_entry_status", "is_active", Many, One},
    {"upload_entry", "filename_as_requested", Many, One},
    {"upload_entry", "last_status_change_time", Many, One},
    {"upload_entry", "last_receipt_time", One, One},
    {"upload_entry", "bytes_per_second", One, One},
    {"upload_entry", "upload_thread", One, One},
    {"upload_entry", "effective_upload_order", Many, One},
    {"denial_reason", "download_entry", One, Many},
    {"denial_reason", "upload_entry", One, Many},
    {"complete_download", "user", Many, One},
    {"complete_download", "complete_download_folder", Many, One},
    {"complete_download", "complete_download_relative_folder", Many, One},
    {"complete_download", "complete_download_filename", Many, One},
    {"complete_download", "complete_download_completion_time", Many, One},
    {"complete_download", "complete_download_file_size", Many, One},
    {"complete_download", "search_request_text", Many, One},
    {"user", "empty_share_check_status", Many, One},
    {"user", "sent_empty_share_warning_message", Many, One},
};

// A download keeps its user, announced size and the local file it made
// across restarts: each is saved while connected to an entry, like its
// other attributes.
void DeclareSavedTypes()
{
    // Saved in their own right. "excluded_download_extension" has no relation to an entry, so
    // saving by connection could not reach it.
    for (const char* type : {"download_entry", "single_download", "local_subfolder", "excluded_download_extension"})
        dataSaver->AddSavedType(type);
    // Saved only while an entry uses them, so this rule does not keep a user without downloads.
    // The status is saved as it stands, even "downloading", which is why RequeueSavedDownloads
    // resets it after the load. Threads, open files and positions are left out: their items hold
    // addresses that mean nothing in the next run.
    for (const char* type : {"file_name", "remote_folder", "remote_path", "download_entry_status", "download_order",
                             "subfolder_save_level", "user", "file_size", "download_local_path"})
        dataSaver->AddSavedByConnectionType(type, "download_entry");
}

} // namespace

namespace TransferSchema {

void Declare()
{
    // Each row is tested alone: if "file_size" exists and "shared_file" does not, only the latter
    // is declared. This comes before the relations, which name both.
    for (const TypeRow& type : kSharedTypes)
        if (!d.HasType(type.mp_name))
            SchemaTable::Declare(&type, 1);
    SchemaTable::Declare(kTypes);
    SchemaTable::Relate(kRelations);
    // Without a saver the schema is still declared in full, and nothing is registered for saving.
    if (dataSaver)
        DeclareSavedTypes();
}

} // namespace TransferSchema

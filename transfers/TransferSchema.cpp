#include "TransferSchema.h"

#include "store/Data.h"
#include "store/DataSaver.h"

namespace {

struct Declaration {
    const char* mp_name;
    Primacy m_primacy;
    bool m_valueLess;
};

// The cardinalities as seen from each end: how many items of the second type
// one item of the first holds, and the reverse.
struct Relation {
    const char* mp_first;
    const char* mp_second;
    OneOrMany m_firstHolds;
    OneOrMany m_secondHolds;
};

// Every type here creates its items on lookup.
const Declaration kTypes[] = {
    {"download_entry", Primary, true},
    {"file_name", Tertiary, false},
    {"remote_folder", Secondary, false},
    {"download_entry_status", Primary, false},
    {"download_order", Tertiary, false},
    {"subfolder_save_level", Tertiary, false},
    {"single_download", Tertiary, true},
    {"local_subfolder", Tertiary, false},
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
const Declaration kSharedTypes[] = {
    {"file_size", Tertiary, false},
    {"shared_file", Secondary, true},
};

const Relation kRelations[] = {
    {"download_entry", "user", One, Many},
    {"download_entry", "file_name", One, Many},
    {"download_entry", "remote_folder", One, Many},
    {"download_entry", "file_size", One, Many},
    {"download_entry", "remote_transfer_req", One, Many},
    {"download_entry", "download_socket", One, One},
    {"download_entry", "download_thread", One, One},
    {"download_entry", "download_file", One, One},
    {"download_entry", "write_position", One, Many},
    {"download_entry", "download_entry_status", One, Many},
    {"download_entry", "download_order", One, One},
    {"download_entry", "last_receipt_time", One, One},
    {"download_entry", "bytes_per_second", One, One},
    {"download_entry", "place_in_line", One, Many},
    {"download_entry", "subfolder_save_level", One, Many},
    {"download_entry", "last_status_change_time", One, Many},
    {"download_entry_status", "is_active", One, Many},
    {"download_entry", "single_download", One, Many},
    {"download_entry", "download_retry_count", One, Many},
    {"download_entry", "local_subfolder", One, Many},
    {"user", "last_queue_request_time", One, Many},
    {"user", "next_place_in_line_request_time", One, Many},
    {"upload_entry", "user", One, Many},
    {"upload_entry", "shared_file", One, Many},
    {"upload_entry", "upload_socket", One, One},
    {"upload_entry", "upload_file", One, One},
    {"upload_entry", "read_position", One, Many},
    {"upload_entry", "upload_entry_status", One, Many},
    {"upload_entry", "upload_order", One, One},
    {"upload_entry", "transfer_req", One, One},
    {"upload_entry_status", "is_active", One, Many},
    {"upload_entry", "filename_as_requested", One, Many},
    {"upload_entry", "last_status_change_time", One, Many},
    {"upload_entry", "last_receipt_time", One, One},
    {"upload_entry", "bytes_per_second", One, One},
    {"upload_entry", "upload_thread", One, One},
    {"upload_entry", "effective_upload_order", One, Many},
    {"denial_reason", "download_entry", Many, One},
    {"denial_reason", "upload_entry", Many, One},
    {"complete_download", "user", One, Many},
    {"complete_download", "complete_download_folder", One, Many},
    {"complete_download", "complete_download_relative_folder", One, Many},
    {"complete_download", "complete_download_filename", One, Many},
    {"complete_download", "complete_download_completion_time", One, Many},
    {"complete_download", "complete_download_file_size", One, Many},
    {"complete_download", "search_request_text", One, Many},
    {"user", "empty_share_check_status", One, Many},
    {"user", "sent_empty_share_warning_message", One, Many},
};

// A download keeps its user and announced size across restarts: both are
// saved while connected to an entry, like its other attributes.
void DeclareSavedTypes()
{
    for (const char* type : {"download_entry", "single_download", "local_subfolder", "excluded_download_extension"})
        dataSaver->AddSavedType(type);
    for (const char* type : {"file_name", "remote_folder", "download_entry_status", "download_order",
                             "subfolder_save_level", "user", "file_size"})
        dataSaver->AddSavedByConnectionType(type, "download_entry");
}

void DeclareType(const Declaration& i_type)
{
    d.NewType(i_type.mp_name, i_type.m_primacy, i_type.m_valueLess, true);
}

} // namespace

namespace TransferSchema {

void Declare()
{
    for (const Declaration& type : kSharedTypes)
        if (!d.HasType(type.mp_name))
            DeclareType(type);
    for (const Declaration& type : kTypes)
        DeclareType(type);
    for (const Relation& relation : kRelations)
        d.GetType(relation.mp_first)
            ->RelateToType(d.GetType(relation.mp_second), relation.m_secondHolds, relation.m_firstHolds, false);
    if (dataSaver)
        DeclareSavedTypes();
}

} // namespace TransferSchema

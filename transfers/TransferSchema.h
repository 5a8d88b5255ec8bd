#pragma once

// The item types of the transfer queues: download and upload entries with
// their attributes and statuses, the bindings of running transfers, the
// per-user request times, finished-download records and the excluded
// download extensions; with their relations and which of them are saved.
// Needs the settings types, the server connection's "user" and "is_online",
// and the shares' "search_request_text".
namespace TransferSchema {

void Declare();

} // namespace TransferSchema

#pragma once

// The item types of the shares: shared folders with their access and
// numbers, the shared files with their lookup keys, attributes and word
// index, searches with their results and related searches, the wish list,
// shares received from other users, and the "unshared" flag on users; with
// their relations and which of them are saved. Needs the settings types, the
// server connection's "user", "user_list_group" and "is_private", and the
// data saver.
namespace SharesSchema {

void Declare();

} // namespace SharesSchema

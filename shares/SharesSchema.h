#pragma once

// The item types of the shares that the rest of the client relies on: the
// shared folders with their access flags and numbers, the searches with
// their texts and related searches, the wish list, and the "unshared" flag
// on users; with their relations and which of them are saved. Needs the
// settings types, the server connection's "user" and "user_list_group", and
// the data saver.
namespace SharesSchema {

void Declare();

} // namespace SharesSchema

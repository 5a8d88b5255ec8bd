#pragma once

// The store as the main window prepares it for the rooms views: the settings
// and the server's schema, the types the views read that other components
// own, and the chat settings the rooms benchmarks run with.

#include "server/Server.h"
#include "store/Data.h"
#include "store/Settings.h"

namespace bench {

inline void PrepareRoomsStore()
{
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    d.NewType("filter_word", Primary, false, true);
    d.GetType("user")->RelateToType(d.NewType("user_note", Secondary, false, true), One, Many, false);
}

inline void SetChatSettings()
{
    Settings::Set("chat_timestamps", "per_message_short");
    Settings::Set("username", "me");
}

} // namespace bench

/*
 * Builds the server's part of the data model: it declares the item types, relates them, names what
 * is kept across restarts and writes the initial connection settings. Server::CreateData drives it
 * all, and the helpers above it work on the shared database d and the shared dataSaver. Types come
 * first and relations second, so each name in a relation row has been declared by the time the row
 * is applied. The ticker and address-request types link to "user" or "room" and therefore follow
 * the user and room types.
 */
#include "Server.h"
#include "ServerEndpoint.h"
#include "store/DataSaver.h"
#include "store/SchemaTable.h"
#include "store/Settings.h"

namespace {

// Gives one primacy and one value setting to a whole group of names; types that differ from each
// other in these go through a TypeRow table instead.
void DeclareTypes(std::initializer_list<const char*> i_names, Primacy i_primacy, bool i_valueLess)
{
    for (const char* name : i_names)
        d.NewType(name, i_primacy, i_valueLess, true);
}

// Passes the list on as pointer and length. The rows live only until the caller's full expression
// ends, so they must be used during this call.
void Relate(std::initializer_list<RelationRow> i_relations)
{
    SchemaTable::Relate(i_relations.begin(), i_relations.size());
}

// Types of users, rooms, the user list and groups, in the order declared.
void DeclareUserAndRoomTypes()
{
    // The last field marks types without a value. For "is_online" (true) the link to a user is
    // itself the information, while "user_count" (false) holds a number.
    const TypeRow declarations[] = {
        {"user", Primary, false},
        {"is_online", Tertiary, true},
        {"last_online_status_change", Tertiary, false},
        {"is_tracked", Tertiary, true},
        {"is_privileged", Tertiary, true},
        {"is_away", Tertiary, true},
        {"room", Primary, false},
        {"room_autojoin", Tertiary, true},
        {"user_count", Tertiary, false},
        {"is_private", Tertiary, true},
        {"is_member", Tertiary, true},
        {"in_room", Tertiary, true},
        {"room_owner", Secondary, true},
        {"room_operators", Secondary, true},
        {"room_members", Secondary, true},
        {"is_owner", Tertiary, true},
        {"is_operator", Tertiary, true},
        {"average_download_speed", Tertiary, false},
        {"shared_file_count", Tertiary, false},
        {"country_code", Tertiary, false},
        {"in_user_list", Tertiary, true},
        {"user_list_group", Primary, false},
        {"group_download_priority", Tertiary, false},
        {"is_ignored", Tertiary, true},
        {"accept_uploads", Tertiary, true},
    };
    SchemaTable::Declare(declarations);
}

void RelateUserAndRoomTypes()
{
    // Read a row as "first, second, how many first, how many second". {"room", "user_count", Many,
    // One} gives a room one count, which many rooms may share.
    Relate({
        {"user", "is_online", Many, One},
        {"user", "last_online_status_change", Many, One},
        {"user", "is_tracked", Many, One},
        {"user", "is_privileged", Many, One},
        {"user", "average_download_speed", Many, One},
        {"user", "shared_file_count", Many, One},
        {"user", "country_code", Many, One},
        {"user", "in_user_list", One, One},
        {"user", "is_ignored", Many, One},
        {"user", "is_away", Many, One},
        {"in_user_list", "user_list_group", Many, Many},
        {"user_list_group", "group_download_priority", Many, One},
        {"user_list_group", "accept_uploads", Many, One},
        {"room", "user", Many, Many},
        {"room", "user_count", Many, One},
        {"room", "in_room", Many, One},
        {"room", "room_autojoin", Many, One},
        {"room", "room_owner", One, One},
        {"room", "room_operators", One, One},
        {"room", "room_members", One, One},
        {"room_owner", "user", Many, One},
        {"room_operators", "user", Many, Many},
        {"room_members", "user", Many, Many},
        {"room", "is_private", Many, One},
        {"room", "is_owner", Many, One},
        {"room", "is_operator", Many, One},
        {"room", "is_member", Many, One},
    });
}

void DeclareTickerTypes()
{
    DeclareTypes({"room_ticker"}, Secondary, true);
    DeclareTypes({"room_ticker_text", "room_ticker_order", "ticker_order_counter"}, Tertiary, false);
    // A ticker is an item of its own between room and user: one room has many tickers, and each
    // ticker has one user, one text and one order.
    Relate({
        {"room", "room_ticker", One, Many},
        {"room", "ticker_order_counter", Many, One},
        {"room_ticker", "room_ticker_text", Many, One},
        {"room_ticker", "room_ticker_order", Many, One},
        {"room_ticker", "user", Many, One},
    });
}

// Across a restart: the auto-join rooms, the user list with its groups, the
// groups' settings and the ignored users.
void DeclareSavedTypes()
{
    // Without a data saver the types still exist and work; they are just not registered for
    // saving.
    if (!dataSaver)
        return;
    dataSaver->AddSavedType("room_autojoin");
    // "room" and "user" are registered only through a connection, not as whole types, so having
    // been seen on the server is no reason for an item to be saved.
    dataSaver->AddSavedByConnectionType("room", "room_autojoin");
    dataSaver->AddSavedType("in_user_list");
    dataSaver->AddSavedByConnectionType("user", "in_user_list");
    dataSaver->AddSavedType("user_list_group");
    dataSaver->AddSavedType("is_ignored");
    dataSaver->AddSavedByConnectionType("user", "is_ignored");
    dataSaver->AddSavedType("group_download_priority");
    dataSaver->AddSavedType("accept_uploads");
}

} // namespace

void Server::CreateData()
{
    DeclareUserAndRoomTypes();
    RelateUserAndRoomTypes();
    DeclareTypes({"user_address_request"}, Tertiary, true);
    Relate({{"user_address_request", "user", One, Many}});
    DeclareTickerTypes();
    DeclareSavedTypes();
    // Written without looking at a present value, so a setting meant to override one of these has
    // to be set after CreateData.
    Settings::Set("server_port", "80");
    Settings::Set("server_host", ServerEndpoint::kDefaultHost);
    Settings::Set("default_login_username", "LarkspurQT");
    Settings::Set("default_login_password", "MarigoldVXLanterns");
}

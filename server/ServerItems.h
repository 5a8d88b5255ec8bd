#pragma once

#include "store/Data.h"

#include <QDateTime>
#include <QString>
#include <set>
#include <string>

// Item helpers of the server connection's handlers: the "user" and "room"
// items by name, flags, attributes and the online-status stamp.
namespace ServerItems {

// The item of that name, created when missing.
Item User(const QString& i_name);
Item Room(const QString& i_name);
// The item of that name, or null; never creates.
Item FindUser(const QString& i_name);
Item FindRoom(const QString& i_name);

// The single item of a value-less flag type.
Item Flag(TypeName i_flag);
void SetFlag(const Item& i_holder, TypeName i_flag, bool i_on);
// Connects the holder to the attribute item of that value, replacing the old one.
void SetAttribute(const Item& i_holder, TypeName i_attribute, const Value& i_value);
// Replaces the users connected to one of a room's records ("room_owner",
// "room_operators", "room_members"), the record made when missing.
void ReplaceRoomRecord(const Item& i_room, TypeName i_record, const std::set<QString>& i_names);
// The holders connected to a flag, in the store's set order.
ItemSet Flagged(TypeName i_flag, TypeName i_holderType);

// An item's value as a protocol string carries it: the bytes up to the first NUL.
std::string WireName(const Item& i_item);

// Takes a setting's value away (the key item stays).
void ClearSetting(TypeName i_key);

// A date and time as the text-date form kept in items: English names,
// whole seconds, the same under every locale.
QString TextDate(const QDateTime& i_time);
// Makes the user's "last_online_status_change" the current time.
void Stamp(const Item& i_user);

// A type that another component declares, or null while it is not declared.
Type* OptionalType(TypeName i_type);

} // namespace ServerItems

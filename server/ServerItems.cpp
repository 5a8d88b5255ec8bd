/*
 * Maps names, flags and values onto items of the store d, where state is held as connections
 * between items. A flag is on while its holder is connected to the flag type's one global item, so
 * SetFlag changes that link from the holder's side and Flagged reads it from the flag's side. Name
 * lookups either create the item through GetItem or leave the store unchanged through HasItem.
 */
#include "ServerItems.h"

#include "store/Clock.h"
#include "store/Settings.h"

#include <QLocale>

namespace ServerItems {

Item User(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

Item Room(const QString& i_name)
{
    return d.GetType("room")->GetItem(Value(i_name));
}

Item FindUser(const QString& i_name)
{
    return d.GetType("user")->HasItem(Value(i_name));
}

Item FindRoom(const QString& i_name)
{
    return d.GetType("room")->HasItem(Value(i_name));
}

Item Flag(TypeName i_flag)
{
    return d.GetType(i_flag)->GetGlobalNullItem();
}

void SetFlag(const Item& i_holder, TypeName i_flag, bool i_on)
{
    if (i_on)
        i_holder.Connect(Flag(i_flag));
    else
        i_holder.Disconnect(Flag(i_flag));
}

void SetAttribute(const Item& i_holder, TypeName i_attribute, const Value& i_value)
{
    i_holder.Connect(d.GetType(i_attribute)->GetItem(i_value));
}

void ReplaceRoomRecord(const Item& i_room, TypeName i_record, const std::set<QString>& i_names)
{
    const Item record = i_room.NewItem(i_record);
    // Cleared first, so users absent from i_names drop out; an empty set leaves the record without
    // users.
    record.Disconnect("user");
    for (const QString& name : i_names)
        record.Connect(User(name));
}

ItemSet Flagged(TypeName i_flag, TypeName i_holderType)
{
    return Flag(i_flag).GetItems(i_holderType);
}

std::string WireName(const Item& i_item)
{
    std::string bytes = i_item.AsStdString();
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return bytes;
}

void ClearSetting(TypeName i_key)
{
    Settings::Key(i_key).Disconnect("global_value");
}

QString TextDate(const QDateTime& i_time)
{
    // The C locale is named explicitly because the day and month names would otherwise follow the
    // locale in use.
    return QLocale::c().toString(i_time, QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
}

void Stamp(const Item& i_user)
{
    SetAttribute(i_user, "last_online_status_change", Value(TextDate(Clock::Obj().CurrentDateTime())));
}

Type* OptionalType(TypeName i_type)
{
    return d.HasType(i_type);
}

} // namespace ServerItems

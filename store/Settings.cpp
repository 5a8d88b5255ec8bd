/*
 * Keeps each setting as a connection from a key item to a value item in the global graph d. Reads
 * and writes find the key through the same look-up, which creates a missing key item, so even a
 * Get can add one. DeclareTypes must run before the other functions.
 */
#include "Settings.h"

namespace Settings {

void DeclareTypes()
{
    Type* global = d.NewType("global", Primary, false, true);
    Type* vglobal = d.NewType("vglobal", Primary, false, true);
    Type* value = d.NewType("global_value", Tertiary, false, true);
    // A value item may serve many keys, but a key holds one value.
    global->RelateToType(value, Many, One, false);
    vglobal->RelateToType(value, Many, One, false);
}

Item Key(TypeName i_key)
{
    return d.GetType("global")->GetItem(Value(i_key.View()));
}

QString Get(TypeName i_key)
{
    return Key(i_key)["global_value"].AsString();
}

bool IsYes(TypeName i_key)
{
    // The comparison is exact and case-sensitive, so "Yes" does not count.
    return Get(i_key) == QLatin1String("yes");
}

void Set(TypeName i_key, const QString& i_value)
{
    Key(i_key) += d.GetType("global_value")->GetItem(i_value);
}

void SetDefault(TypeName i_key, const QString& i_value)
{
    Item key = Key(i_key);
    if (key["global_value"].IsNull())
        key += d.GetType("global_value")->GetItem(i_value);
}

QString GetUnsaved(TypeName i_key)
{
    return d.GetType("vglobal")->GetItem(Value(i_key.View()))["global_value"].AsString();
}

void SetUnsaved(TypeName i_key, const QString& i_value)
{
    d.GetType("vglobal")->GetItem(Value(i_key.View())) += d.GetType("global_value")->GetItem(i_value);
}

} // namespace Settings

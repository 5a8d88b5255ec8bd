/*
 * Looks settings up by key among the "global" items; SettingIsYes accepts exactly "yes", in lower
 * case.
 */
#include "SettingValue.h"

#include "store/Data.h"

QString SettingValue(const char* i_key)
{
    Type* global = d.HasType("global");
    if (!global)
        return QString();
    return global->HasItem(Value(i_key))["global_value"].AsString();
}

bool SettingIsYes(const char* i_key)
{
    return SettingValue(i_key) == QLatin1String("yes");
}

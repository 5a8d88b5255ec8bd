#pragma once

#include <QString>

// Reads a setting without creating its key and without failing before the
// settings types are declared: empty (off) when there is no value yet.
QString SettingValue(const char* i_key);
bool SettingIsYes(const char* i_key);

#pragma once

#include <QString>
#include <string>
#include <string_view>

// Turns stored or received bytes into text: UTF-8 when the bytes decode and
// encode back to themselves, else the code page chosen in the settings, else
// Latin-1. Bytes with a NUL inside never pass as UTF-8; the code page
// decodes them up to the NUL.
QString ToQString(std::string_view i_bytes);
inline QString ToQString(const std::string& i_bytes) { return ToQString(std::string_view(i_bytes)); }

#pragma once

#include <QString>
#include <string>
#include <string_view>

// Turns stored bytes into text: UTF-8 when the bytes are valid UTF-8, else the
// chosen code page, else Latin-1.
QString ToQString(std::string_view i_bytes);
inline QString ToQString(const std::string& i_bytes) { return ToQString(std::string_view(i_bytes)); }

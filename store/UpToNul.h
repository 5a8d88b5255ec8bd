#pragma once

#include <string_view>

// The bytes before the first NUL byte, or all of them when there is none:
// a value's text as the C string functions would read it.
inline std::string_view UpToNul(std::string_view i_bytes)
{
    const std::size_t nul = i_bytes.find('\0');
    return nul == std::string_view::npos ? i_bytes : i_bytes.substr(0, nul);
}

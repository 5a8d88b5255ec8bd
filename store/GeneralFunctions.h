#pragma once

#include <QString>
#include <string>
#include <string_view>

// Display text for numbers, durations and chat text.

// Digits in groups of three separated by ","; the empty text for a negative number.
QString CommafyNumber(long long i_number);
// A duration as days "d", hours "h", minutes "m" and seconds "s", e.g. "1h2m5s";
// days and hours appear only when not zero (hours also when there are days).
QString FormatSeconds(long i_seconds);
// Makes text safe for the rich-text views: &, < and > escaped, runs of spaces kept.
QString EscapeHTML(const QString& i_text);
// Turns the http and https addresses that escaped HTML shows into links; trailing
// punctuation and escaped characters stay outside.
QString ConvertLinks(const QString& i_text);
// The components of a path, innermost first, joined by "/".
QString ReversePathname(const QString& i_path);

// Paths as byte strings; "\" and "/" both separate components.

// The last component ("a\b\" gives "b").
std::string GetFileName(std::string_view i_path);
// Everything before the last component ("a\b\c.mp3" gives "a\b").
std::string GetFolder(std::string_view i_path);
// The folder of a folder path, trailing backslashes ignored ("a\b\c\" gives "a\b").
std::string GetParentFolder(std::string_view i_path);
// The text after the last ".", lower-cased; empty when there is no ".".
std::string GetFileExtension(std::string_view i_path);
// Every occurrence of i_from replaced by i_to; inserted text is not searched again.
std::string StringReplace(std::string_view i_text, std::string_view i_from, std::string_view i_to);

// Bit i_bit of the value, counting from 1 for the least significant bit.
bool GetBit(unsigned int i_value, int i_bit);

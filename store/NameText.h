#pragma once

#include "Value.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

class Item;

// A file or folder name is a byte string, from the file system or from a
// peer. Where the code carries such a name as a QString (paths put together
// with "/", signals, the lower-case lookup keys) it is held in a form that
// keeps every byte: valid UTF-8 decodes as usual, and each byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC00 + byte (U+DC80 to
// U+DCFF), which no decoded text holds. ToBytes gives the very bytes back,
// so a name goes to the disk, the store and the wire exactly as it came.
// Names that are valid UTF-8 read and write as with QString's own UTF-8.
namespace NameText {

QString FromBytes(std::string_view i_bytes);
inline QString FromBytes(const QByteArray& i_bytes)
{
    return FromBytes(std::string_view(i_bytes.constData(), size_t(i_bytes.size())));
}
QByteArray ToBytes(const QString& i_name);
std::string ToStdBytes(const QString& i_name);

// The store value that holds the name's bytes, and the name an item's value
// holds.
Value ToValue(const QString& i_name);
QString Of(const Item& i_item);

// The name as shown to a person: each byte outside valid UTF-8 as U+FFFD.
QString Shown(const QString& i_name);

} // namespace NameText

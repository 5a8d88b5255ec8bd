// Names as text that keeps their bytes: a strict UTF-8 decoder that escapes
// what it cannot decode, and the encoder that undoes the escapes.
#include "NameText.h"

#include "Item.h"
#include "ItemBody.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char i_byte)
{
    return (i_byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at i_bytes (at most i_left
// bytes), with its code point; 0 when the bytes there are not one. Overlong
// forms, surrogates and code points past U+10FFFF are not well formed.
int Sequence(const unsigned char* i_bytes, size_t i_left, char32_t& o_code)
{
    const unsigned char lead = i_bytes[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        o_code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        o_code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        o_code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i_left < size_t(length) || i_bytes[1] < low || i_bytes[1] > high)
        return 0;
    for (int at = 1; at < length; ++at) {
        if (!IsContinuation(i_bytes[at]))
            return 0;
        o_code = (o_code << 6) | (i_bytes[at] & 0x3F);
    }
    return length;
}

void AppendUtf8(std::string& io_bytes, char32_t i_code)
{
    if (i_code < 0x80) {
        io_bytes += char(i_code);
    } else if (i_code < 0x800) {
        io_bytes += char(0xC0 | (i_code >> 6));
        io_bytes += char(0x80 | (i_code & 0x3F));
    } else if (i_code < 0x10000) {
        io_bytes += char(0xE0 | (i_code >> 12));
        io_bytes += char(0x80 | ((i_code >> 6) & 0x3F));
        io_bytes += char(0x80 | (i_code & 0x3F));
    } else {
        io_bytes += char(0xF0 | (i_code >> 18));
        io_bytes += char(0x80 | ((i_code >> 12) & 0x3F));
        io_bytes += char(0x80 | ((i_code >> 6) & 0x3F));
        io_bytes += char(0x80 | (i_code & 0x3F));
    }
}

bool IsEscape(char16_t i_unit)
{
    return i_unit >= kFirstEscape && i_unit <= kLastEscape;
}

} // namespace

namespace NameText {

// Each byte gives at most one UTF-16 unit (a four-byte sequence gives two),
// so the text never needs more units than there are bytes.
QString FromBytes(std::string_view i_bytes)
{
    QString text(int(i_bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* bytes = reinterpret_cast<const unsigned char*>(i_bytes.data());
    const size_t size = i_bytes.size();
    size_t written = 0;
    for (size_t at = 0; at < size;) {
        if (bytes[at] < 0x80) {
            out[written++] = bytes[at++];
            continue;
        }
        char32_t code = 0;
        const int length = Sequence(bytes + at, size - at, code);
        if (length == 0) {
            out[written++] = char16_t(kEscapeBase + bytes[at++]);
        } else if (code >= 0x10000) {
            out[written++] = QChar::highSurrogate(code);
            out[written++] = QChar::lowSurrogate(code);
            at += size_t(length);
        } else {
            out[written++] = char16_t(code);
            at += size_t(length);
        }
    }
    text.truncate(int(written));
    return text;
}

// A surrogate pair is one code point; an escape is its byte; any other lone
// surrogate (never made by FromBytes) is written as U+FFFD.
std::string ToStdBytes(const QString& i_name)
{
    std::string bytes;
    bytes.reserve(size_t(i_name.size()));
    const auto* units = reinterpret_cast<const char16_t*>(i_name.constData());
    const int size = i_name.size();
    for (int at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        if (QChar::isHighSurrogate(unit) && at + 1 < size && QChar::isLowSurrogate(units[at + 1])) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, units[at + 1]));
            ++at;
        } else if (IsEscape(unit)) {
            bytes += char(unit - kEscapeBase);
        } else {
            AppendUtf8(bytes, QChar::isSurrogate(unit) ? kReplacement : unit);
        }
    }
    return bytes;
}

QByteArray ToBytes(const QString& i_name)
{
    const std::string bytes = ToStdBytes(i_name);
    return QByteArray(bytes.data(), int(bytes.size()));
}

Value ToValue(const QString& i_name)
{
    return Value(ToStdBytes(i_name));
}

QString Of(const Item& i_item)
{
    return i_item.IsNull() ? QString() : FromBytes(i_item.Body()->ValueView());
}

QString Shown(const QString& i_name)
{
    QString shown = i_name;
    char16_t* units = reinterpret_cast<char16_t*>(shown.data());
    for (int at = 0; at < shown.size(); ++at) {
        const bool paired = at > 0 && QChar::isHighSurrogate(units[at - 1]);
        if (IsEscape(units[at]) && !paired)
            units[at] = kReplacement;
    }
    return shown;
}

} // namespace NameText

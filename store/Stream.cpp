#include "Stream.h"

#include "ToQString.h"

#include <QByteArray>
#include <algorithm>
#include <limits>

namespace {
// Strings are read in pieces of this size, so memory grows with the bytes that
// actually arrive rather than with the length that the sender claims.
constexpr quint32 kReadPiece = 4096;
}

bool InputStream::Read(bool& o_value)
{
    quint8 byte = 0;
    if (!ReadInteger(byte))
        return false;
    o_value = byte != 0;
    return true;
}

bool InputStream::ReadCount(quint32& o_count)
{
    quint32 count = 0;
    if (!ReadInteger(count))
        return false;
    if (count > kMaxStreamCount)
        return false;
    o_count = count;
    return true;
}

bool InputStream::Read(std::string& o_bytes)
{
    std::string bytes;
    if (!ReadWhole(bytes))
        return false;
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    o_bytes = std::move(bytes);
    return true;
}

bool InputStream::ReadWhole(std::string& o_bytes)
{
    quint32 length = 0;
    if (!ReadCount(length))
        return false;
    std::string bytes;
    while (bytes.size() < length) {
        const std::size_t done = bytes.size();
        const std::size_t piece = std::min<std::size_t>(kReadPiece, length - done);
        bytes.resize(done + piece);
        if (!ReadBuffer(&bytes[done], piece))
            return false;
    }
    o_bytes = std::move(bytes);
    return true;
}

bool InputStream::Read(QString& o_text)
{
    std::string bytes;
    if (!Read(bytes))
        return false;
    o_text = ToQString(bytes);
    return true;
}

bool OutputStream::Write(const QString& i_text)
{
    QByteArray utf8 = i_text.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    return Write(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

bool OutputStream::Write(std::string_view i_bytes)
{
    // A length that does not fit the u32 field would desynchronise the reader.
    if (i_bytes.size() > std::numeric_limits<quint32>::max())
        return false;
    return Write(quint32(i_bytes.size())) && WriteBuffer(i_bytes.data(), i_bytes.size());
}

/*
 * Writes fields into a byte array and reads them back in the same little-endian layout. The
 * writer's methods return the object itself, so a body is built by chaining calls, and text gets
 * its length prefix from Bytes. The reader moves one position forward through Take, which holds
 * the bounds check for all its fields.
 */
#include "Wire.h"

#include <QtEndian>

namespace {

template <class T>
void Append(QByteArray& io_bytes, T i_value)
{
    char raw[sizeof(T)];
    qToLittleEndian(i_value, raw);
    io_bytes.append(raw, int(sizeof(T)));
}

} // namespace

Wire& Wire::U8(quint8 i_value)
{
    m_bytes.append(char(i_value));
    return *this;
}

Wire& Wire::U16(quint16 i_value)
{
    Append(m_bytes, i_value);
    return *this;
}

Wire& Wire::U32(quint32 i_value)
{
    Append(m_bytes, i_value);
    return *this;
}

Wire& Wire::I64(qint64 i_value)
{
    Append(m_bytes, i_value);
    return *this;
}

Wire& Wire::Str(const QString& i_text)
{
    return Bytes(i_text.toUtf8());
}

Wire& Wire::Bytes(const QByteArray& i_bytes)
{
    U32(quint32(i_bytes.size()));
    return Raw(i_bytes);
}

Wire& Wire::Raw(const QByteArray& i_bytes)
{
    m_bytes.append(i_bytes);
    return *this;
}

Wire& Wire::Stats(qint32 i_speed, qint32 i_files)
{
    return I32(i_speed).I64(0).I32(i_files).I32(0);
}

QByteArray Wire::ServerFrame(quint32 i_code, const QByteArray& i_fields)
{
    // The length counts the code but not itself: 5 bytes of fields give length 9 and 13 bytes in
    // all.
    return Wire().U32(quint32(4 + i_fields.size())).U32(i_code).Raw(i_fields);
}

QByteArray WireReader::Take(int i_count)
{
    // A short read also uses up the rest, so fields after it read as missing instead of picking up
    // misplaced bytes.
    if (i_count < 0 || m_bytes.size() - m_position < i_count) {
        m_short = true;
        m_position = m_bytes.size();
        return QByteArray();
    }
    const QByteArray part = m_bytes.mid(m_position, i_count);
    m_position += i_count;
    return part;
}

quint8 WireReader::U8()
{
    const QByteArray part = Take(1);
    return part.isEmpty() ? 0 : quint8(part[0]);
}

quint16 WireReader::U16()
{
    const QByteArray part = Take(2);
    return part.size() == 2 ? qFromLittleEndian<quint16>(part.constData()) : 0;
}

quint32 WireReader::U32()
{
    const QByteArray part = Take(4);
    return part.size() == 4 ? qFromLittleEndian<quint32>(part.constData()) : 0;
}

QByteArray WireReader::Bytes()
{
    const quint32 length = U32();
    // Compared before the cast, since a length above the int range would turn negative; -1 makes
    // Take mark the reader as short.
    return length > quint32(m_bytes.size()) ? Take(-1) : Take(int(length));
}

QString WireReader::Str()
{
    return QString::fromUtf8(Bytes());
}

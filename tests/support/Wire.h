#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Builds message bodies of the binary protocols byte by byte, little-endian,
// so that tests state exactly what goes on the wire.
class Wire {
public:
    Wire& U8(quint8 i_value);
    Wire& U16(quint16 i_value);
    Wire& U32(quint32 i_value);
    Wire& I32(qint32 i_value) { return U32(quint32(i_value)); }
    Wire& I64(qint64 i_value);
    // A u32 byte length, then the UTF-8 bytes.
    Wire& Str(const QString& i_text);
    // A u32 length, then the bytes as they are.
    Wire& Bytes(const QByteArray& i_bytes);
    Wire& Raw(const QByteArray& i_bytes);
    // A user statistics record: speed, 64-bit count, file count, count.
    Wire& Stats(qint32 i_speed, qint32 i_files);

    const QByteArray& Data() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

    // A server frame: u32 length (code included), u32 code, the fields.
    static QByteArray ServerFrame(quint32 i_code, const QByteArray& i_fields);

private:
    QByteArray m_bytes;
};

// Reads fields back from a recorded body; a field that is not there reads as
// 0 or empty and marks the reader as short.
class WireReader {
public:
    explicit WireReader(const QByteArray& i_bytes) : m_bytes(i_bytes) {}
    quint8 U8();
    quint16 U16();
    quint32 U32();
    qint32 I32() { return qint32(U32()); }
    QString Str();
    QByteArray Bytes();
    bool AtEnd() const { return m_position >= m_bytes.size(); }
    bool Short() const { return m_short; }

private:
    QByteArray Take(int i_count);

    QByteArray m_bytes;
    int m_position = 0;
    bool m_short = false;
};

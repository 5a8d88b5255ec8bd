#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <string>

// Builds peer-protocol bytes by hand, independently of the client's own
// streams, so that tests compare the client against the wire itself.
class PeerWire {
public:
    PeerWire& U8(quint8 i_value)
    {
        m_bytes.append(char(i_value));
        return *this;
    }
    PeerWire& U32(quint32 i_value)
    {
        char bytes[4];
        qToLittleEndian(i_value, bytes);
        m_bytes.append(bytes, 4);
        return *this;
    }
    PeerWire& I32(qint32 i_value) { return U32(quint32(i_value)); }
    PeerWire& I64(qint64 i_value)
    {
        char bytes[8];
        qToLittleEndian(i_value, bytes);
        m_bytes.append(bytes, 8);
        return *this;
    }
    PeerWire& Str(const QString& i_text) { return Bytes(i_text.toUtf8()); }
    PeerWire& Bytes(const QByteArray& i_bytes)
    {
        U32(quint32(i_bytes.size()));
        m_bytes.append(i_bytes);
        return *this;
    }
    PeerWire& Raw(const QByteArray& i_bytes)
    {
        m_bytes.append(i_bytes);
        return *this;
    }
    // The rest of a message as one zlib stream, as compress2 makes it.
    PeerWire& Zlib(const QByteArray& i_content);

    const QByteArray& Data() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

    // A plain frame: u32 body length, then the body.
    static QByteArray Frame(const QByteArray& i_body);
    // A scrambled frame: the key in the clear, then the plain frame XOR-ed
    // with the key rotated left by one bit before every group of four bytes.
    static QByteArray ScrambledFrame(const QByteArray& i_body, quint32 i_key);
    // Undoes the scrambling of i_bytes (no key in front) with key i_key.
    static QByteArray Unscramble(const QByteArray& i_bytes, quint32 i_key);

    static QByteArray Init(const QString& i_user, const QString& i_kind, quint32 i_token = 0)
    {
        return PeerWire().U8(1).Str(i_user).Str(i_kind).U32(i_token);
    }
    static QByteArray Response(quint32 i_token) { return PeerWire().U8(0).U32(i_token); }

private:
    QByteArray m_bytes;
};

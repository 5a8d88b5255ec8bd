/*
 * Compresses message contents and wraps bodies into plain or scrambled frames, with one XOR
 * routine serving both directions.
 */
#include "PeerWire.h"

#include <zlib.h>

PeerWire& PeerWire::Zlib(const QByteArray& i_content)
{
    // compressBound gives the worst case; compress2 then lowers length to the real size, and the
    // resize drops the unused tail.
    uLongf length = compressBound(uLong(i_content.size()));
    QByteArray packed(int(length), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(i_content.constData()),
              uLong(i_content.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(int(length));
    m_bytes.append(packed);
    return *this;
}

QByteArray PeerWire::Frame(const QByteArray& i_body)
{
    return PeerWire().U32(quint32(i_body.size())).Raw(i_body);
}

QByteArray PeerWire::Unscramble(const QByteArray& i_bytes, quint32 i_key)
{
    QByteArray out = i_bytes;
    quint32 key = i_key;
    for (int p = 0; p < out.size(); ++p) {
        // Key 1 becomes 2 before the first byte, so bytes 0 to 3 are XOR-ed with 2, 0, 0, 0 and
        // bytes 4 to 7 with 4, 0, 0, 0.
        if (p % 4 == 0)
            key = (key << 1) | (key >> 31);
        out[p] = char(uchar(out[p]) ^ uchar(key >> (8 * (p % 4))));
    }
    return out;
}

QByteArray PeerWire::ScrambledFrame(const QByteArray& i_body, quint32 i_key)
{
    return PeerWire().U32(i_key).Raw(Unscramble(Frame(i_body), i_key));
}

#include "ShareListReply.h"

#include <QtEndian>
#include <zlib.h>

namespace ShareListReply {

bool Inflate(const QByteArray& i_body, quint32& o_code, QByteArray& o_payload)
{
    if (i_body.size() < 4)
        return false;
    o_code = qFromLittleEndian<quint32>(i_body.constData());
    uLongf length = 64 << 20;
    o_payload.resize(int(length));
    if (uncompress(reinterpret_cast<Bytef*>(o_payload.data()), &length,
                   reinterpret_cast<const Bytef*>(i_body.constData() + 4), uLong(i_body.size() - 4)) != Z_OK)
        return false;
    o_payload.resize(int(length));
    return true;
}

QByteArray Next(FakePeer& io_peer, quint32 i_code)
{
    QByteArray body, payload;
    quint32 code = 0;
    if (!io_peer.WaitForFrame(body) || !Inflate(body, code, payload) || code != i_code)
        return "no reply";
    return payload;
}

QStringList ReadFolders(QDataStream& io_in)
{
    auto u32 = [&] {
        quint32 v = 0;
        io_in >> v;
        return v;
    };
    auto bytes = [&] {
        QByteArray b(int(u32()), '\0');
        io_in.readRawData(b.data(), b.size());
        return b;
    };
    QStringList names;
    for (quint32 folders = u32(), f = 0; f < folders && io_in.status() == QDataStream::Ok; ++f) {
        names << QString::fromUtf8(bytes()).section('\\', -1);
        for (quint32 files = u32(), i = 0; i < files; ++i) {
            quint8 present;
            qint64 size;
            io_in >> present;
            bytes();
            io_in >> size;
            bytes();
            for (quint32 attributes = u32(), a = 0; a < attributes; ++a)
                u32(), u32();
        }
    }
    names.sort();
    return names;
}

bool ReadShareList(const QByteArray& i_payload, QStringList& o_shared, QStringList& o_private)
{
    QDataStream in(i_payload);
    in.setByteOrder(QDataStream::LittleEndian);
    o_shared = ReadFolders(in);
    quint32 table = 1;
    in >> table;
    o_private = ReadFolders(in);
    return table == 0 && in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace ShareListReply

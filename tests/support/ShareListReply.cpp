/*
 * Unpacks a client's reply and walks the folder maps inside it. Inflate splits a frame body into
 * its code and the inflated rest; ReadShareList then reads two folder maps from that rest.
 * ReadFolders and ReadFiles share one walker, WalkFolderMap, and differ in the callbacks they give
 * it. Errors gather in the stream's status, which ends the loops and is checked at the end.
 */
#include "ShareListReply.h"

#include <QtEndian>
#include <zlib.h>

namespace ShareListReply {

bool Inflate(const QByteArray& i_body, quint32& o_code, QByteArray& o_payload)
{
    if (i_body.size() < 4)
        return false;
    o_code = qFromLittleEndian<quint32>(i_body.constData());
    // On the way in this is the room in the buffer, 64 MiB, and on the way out the inflated size.
    // A reply that inflates to more fails.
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
    // A timeout, a body that does not inflate and another code all give the same text, which no
    // real payload is expected to equal.
    if (!io_peer.WaitForFrame(body) || !Inflate(body, code, payload) || code != i_code)
        return "no reply";
    return payload;
}

namespace {

quint32 ReadU32(QDataStream& io_in)
{
    quint32 value = 0;
    io_in >> value;
    return value;
}

// Reads at most what the stream still holds, so a bad length cannot make a
// huge array.
QByteArray ReadBytes(QDataStream& io_in)
{
    const quint32 length = ReadU32(io_in);
    QByteArray bytes(int(qMin<qint64>(length, io_in.device()->bytesAvailable())), '\0');
    io_in.readRawData(bytes.data(), bytes.size());
    return bytes;
}

// Walks one folder map, calling i_folder with each folder's name bytes and
// i_file with each record's name bytes and description.
template <class OnFolder, class OnFile>
void WalkFolderMap(QDataStream& io_in, OnFolder i_folder, OnFile i_file)
{
    // A count larger than the data holds ends the loop at the first failed read, through the
    // stream's status.
    for (quint32 folders = ReadU32(io_in), f = 0; f < folders && io_in.status() == QDataStream::Ok; ++f) {
        const QByteArray folder = ReadBytes(io_in);
        i_folder(folder);
        for (quint32 files = ReadU32(io_in), i = 0; i < files && io_in.status() == QDataStream::Ok; ++i) {
            QByteArray name;
            QString description;
            ReadRecord(io_in, name, description);
            i_file(folder, name, description);
        }
    }
}

} // namespace

bool ReadRecord(QDataStream& io_in, QByteArray& o_name, QString& o_description)
{
    quint8 present = 0;
    qint64 size = 0;
    io_in >> present;
    o_name = ReadBytes(io_in);
    io_in >> size;
    // The byte string between size and attributes is read only to step over it.
    ReadBytes(io_in);
    QStringList attributes;
    for (quint32 count = ReadU32(io_in), a = 0; a < count && io_in.status() == QDataStream::Ok; ++a) {
        const quint32 code = ReadU32(io_in);
        attributes << QString("%1:%2").arg(code).arg(qint32(ReadU32(io_in)));
    }
    // A size of 1000 with attributes 0=320 and 1=180 gives "1000 0:320,1:180"; without attributes
    // it is "1000".
    o_description = QString::number(size) + (attributes.isEmpty() ? QString() : " " + attributes.join(','));
    return present == 1 && io_in.status() == QDataStream::Ok;
}

QStringList ReadFolders(QDataStream& io_in)
{
    QStringList names;
    WalkFolderMap(io_in, [&](const QByteArray& i_folder) { names << QString::fromUtf8(i_folder).section('\\', -1); },
                  [](const QByteArray&, const QByteArray&, const QString&) {});
    names.sort();
    return names;
}

QMap<QByteArray, QString> ReadFiles(QDataStream& io_in)
{
    QMap<QByteArray, QString> files;
    WalkFolderMap(io_in, [](const QByteArray&) {},
                  [&](const QByteArray& i_folder, const QByteArray& i_name, const QString& i_description) {
                      // A folder and name that come twice keep the later record.
                      files.insert(i_folder + "\\" + i_name, i_description);
                  });
    return files;
}

bool ReadShareList(const QByteArray& i_payload, QStringList& o_shared, QStringList& o_private)
{
    QDataStream in(i_payload);
    in.setByteOrder(QDataStream::LittleEndian);
    o_shared = ReadFolders(in);
    quint32 table = 1;
    in >> table;
    o_private = ReadFolders(in);
    // The number between the two maps must be 0, and bytes left after the second map fail the read
    // just as missing ones do.
    return table == 0 && in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace ShareListReply

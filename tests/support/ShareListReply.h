#pragma once

#include "FakePeer.h"

#include <QByteArray>
#include <QDataStream>
#include <QMap>
#include <QStringList>

// Reading the client's packed replies on a fake peer's side: the code of a
// reply and its inflated rest, and the folder maps of a share list.
namespace ShareListReply {

// The reply's code and its rest inflated with zlib directly; false when the
// body is too short or the rest does not inflate.
bool Inflate(const QByteArray& i_body, quint32& o_code, QByteArray& o_payload);

// The next frame's inflated rest when its code is i_code, else "no reply".
QByteArray Next(FakePeer& io_peer, quint32 i_code);

// Reads one file record (little-endian stream): its name bytes, and its size
// followed by " code:value,..." when it carries attributes; false when the
// stream ran short or the record is not marked present.
bool ReadRecord(QDataStream& io_in, QByteArray& o_name, QString& o_description);

// Every file of one folder map as "folder\name" (the bytes sent) with its
// record's description as ReadRecord gives it.
QMap<QByteArray, QString> ReadFiles(QDataStream& io_in);

// Reads one folder map (little-endian stream): the folders' names by their
// last path component, sorted, as the readers of share lists show them.
QStringList ReadFolders(QDataStream& io_in);

// The folder names of a share list's public and private maps; false when
// the payload does not read to its end as a share list.
bool ReadShareList(const QByteArray& i_payload, QStringList& o_shared, QStringList& o_private);

} // namespace ShareListReply

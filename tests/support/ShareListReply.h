#pragma once

#include "FakePeer.h"

#include <QByteArray>
#include <QDataStream>
#include <QStringList>

// Reading the client's packed replies on a fake peer's side: the code of a
// reply and its inflated rest, and the folder maps of a share list.
namespace ShareListReply {

// The reply's code and its rest inflated with zlib directly; false when the
// body is too short or the rest does not inflate.
bool Inflate(const QByteArray& i_body, quint32& o_code, QByteArray& o_payload);

// The next frame's inflated rest when its code is i_code, else "no reply".
QByteArray Next(FakePeer& io_peer, quint32 i_code);

// Reads one folder map (little-endian stream): the folders' names by their
// last path component, sorted, as the readers of share lists show them.
QStringList ReadFolders(QDataStream& io_in);

// The folder names of a share list's public and private maps; false when
// the payload does not read to its end as a share list.
bool ReadShareList(const QByteArray& i_payload, QStringList& o_shared, QStringList& o_private);

} // namespace ShareListReply

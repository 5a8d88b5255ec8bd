/*
 * Serves a peer's delivered bytes straight from the socket's own receive buffer.
 */
#include "PeerByteSource.h"

#include <QTcpSocket>

qint64 SocketByteSource::Available() const
{
    return mp_socket->bytesAvailable();
}

qint64 SocketByteSource::Read(char* op_bytes, qint64 i_max)
{
    return mp_socket->read(op_bytes, i_max);
}

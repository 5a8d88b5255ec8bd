// File connections that the peers open or accept for transfers.
#include "TransferQueueManager.h"

#include <QTcpSocket>

namespace {

// Nothing here owns the socket's transfer, so nothing may keep it open.
void CloseUnmatchedSocket(QTcpSocket* ip_socket)
{
    if (!ip_socket)
        return;
    ip_socket->abort();
    ip_socket->deleteLater();
}

} // namespace

// No download waits for a connection yet: every one offered is closed.
void TransferQueueManager::OnFileConnection(QString, QTcpSocket* ip_socket, uint)
{
    CloseUnmatchedSocket(ip_socket);
}

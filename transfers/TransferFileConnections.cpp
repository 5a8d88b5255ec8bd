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

// No upload asks for a connection yet: every one that comes up is closed.
void TransferQueueManager::OnFileConnectionAccepted(QString, QTcpSocket* ip_socket)
{
    CloseUnmatchedSocket(ip_socket);
}

#include "PeerSocket.h"

#include "PeerMessenger.h"

#include <QThread>

PeerSocket::~PeerSocket()
{
    // A handed-over socket may die on a transfer thread; nothing of it is
    // left in the messenger then, and the store belongs to the GUI thread.
    if (!g_peerMessengerDeleted && peerMessenger && QThread::currentThread() == peerMessenger->thread())
        peerMessenger->ClearSocketData(this);
}

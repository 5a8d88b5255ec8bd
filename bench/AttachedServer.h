#pragma once

// Reaches into the server connection for the benchmarks that feed it through
// a stand-in server on loopback, so that what the stand-in writes takes the
// connection's own path.

#include "server/Server.h"

#include <QHostAddress>

class ServerTestAccess {
public:
    // Connects to the stand-in at the port and counts as logged in.
    static bool Attach(Server& io_server, quint16 i_port)
    {
        io_server.m_socket.connectToHost(QHostAddress::LocalHost, i_port);
        if (!io_server.m_socket.waitForConnected(10000))
            return false;
        io_server.m_state = Server::StateLoggedIn;
        return true;
    }
    // Counts as logged in without a connection.
    static void SetLoggedIn(Server& io_server) { io_server.m_state = Server::StateLoggedIn; }
    // Queues the frames that the bytes complete, as a read of the socket
    // would, and handles none of them.
    static void Queue(Server& io_server, const QByteArray& i_bytes)
    {
        io_server.ProcessReceivedBytes(i_bytes.constData(), i_bytes.size());
    }
    // The memory the waiting frames are charged, the fixed part of each
    // frame's charge, and the bound.
    static qint64 QueuedMemory(const Server& i_server) { return i_server.m_queuedMemory; }
    static qint64 WaitingFrameOverhead() { return Server::kWaitingFrameOverhead; }
    static qint64 MaxQueuedMemory() { return Server::kMaxQueuedMemory; }
};

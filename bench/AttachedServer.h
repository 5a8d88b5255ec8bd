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
};

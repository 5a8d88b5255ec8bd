#pragma once

#include "FakeServer.h"
#include "server/Server.h"

#include <memory>

// A Server talking to a FakeServer on 127.0.0.1, with the store prepared and
// a login stored: the common ground of the server connection's tests.
class ServerHarness {
public:
    ServerHarness();
    ~ServerHarness();
    ServerHarness(const ServerHarness&) = delete;
    ServerHarness& operator=(const ServerHarness&) = delete;

    // Listens, points the server host override at the fake server, stores the
    // login and creates the Server.
    bool Start(const QString& i_user = "alice", const QString& i_password = "secret");
    // Connects and waits until the login was accepted and handled.
    bool LogIn();

    Server& server() { return *mp_server; }

    FakeServer m_fake;
    std::unique_ptr<Server> mp_server;
};

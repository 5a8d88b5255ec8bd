#pragma once

// A peer messenger's link to the server for benchmarks and fuzz targets that
// run without a server: every request goes nowhere.

#include "peers/PeerMessenger.h"

class NoServerLink : public PeerServerLink {
public:
    unsigned int SendIndirectConnectionRequest(const QString&, const QString&) override { return 0; }
    void GetUserAddress(const QString&) override {}
    void SendCantConnectToPeer(unsigned int, const QString&) override {}
    void SetWaitPort(int, int) override {}
    void Attach(PeerMessenger*) override {}
};

#pragma once

#include <QString>

class PeerMessenger;

// What the peer network asks of the server connection.
class PeerServerLink {
public:
    virtual ~PeerServerLink() = default;
    // Asks the server to have the user connect back; returns the request's token.
    virtual unsigned int SendIndirectConnectionRequest(const QString& i_user, const QString& i_type) = 0;
    virtual void GetUserAddress(const QString& i_user) = 0;
    // Tells the server that a connect-back for that token failed.
    virtual void SendCantConnectToPeer(unsigned int i_token, const QString& i_user) = 0;
    virtual void SetWaitPort(int i_port, int i_obfuscatedPort) = 0;
    // Connects the server's signals meant for the peer network to it.
    virtual void Attach(PeerMessenger* ip_messenger) = 0;
};

// The link through the server connection, gp_server; without one every
// request is dropped and tokens are 0.
class ServerPeerLink : public PeerServerLink {
public:
    unsigned int SendIndirectConnectionRequest(const QString& i_user, const QString& i_type) override;
    void GetUserAddress(const QString& i_user) override;
    void SendCantConnectToPeer(unsigned int i_token, const QString& i_user) override;
    void SetWaitPort(int i_port, int i_obfuscatedPort) override;
    void Attach(PeerMessenger* ip_messenger) override;
};

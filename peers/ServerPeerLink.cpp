/*
 * Passes the peer network's requests on to the server connection and hooks that connection's
 * signals up to the messenger. The link keeps no state: gp_server is read on each call, so
 * requests go to whichever server object is set at that moment.
 */
#include "PeerServerLink.h"

#include "PeerMessenger.h"
#include "server/Server.h"

unsigned int ServerPeerLink::SendIndirectConnectionRequest(const QString& i_user, const QString& i_type)
{
    return gp_server ? gp_server->SendIndirectConnectionRequest(i_user, i_type) : 0;
}

void ServerPeerLink::GetUserAddress(const QString& i_user)
{
    if (gp_server)
        gp_server->GetUserAddress(i_user);
}

void ServerPeerLink::SendCantConnectToPeer(unsigned int i_token, const QString& i_user)
{
    if (gp_server)
        gp_server->SendCantConnectToPeer(i_token, i_user);
}

void ServerPeerLink::SetWaitPort(int i_port, int i_obfuscatedPort)
{
    if (gp_server)
        gp_server->SetWaitPort(i_port, i_obfuscatedPort);
}

void ServerPeerLink::Attach(PeerMessenger* ip_messenger)
{
    // Signals are connected only to the server object that exists now. Called before gp_server is
    // set, this connects nothing and has to be called again later.
    if (!gp_server)
        return;
    QObject::connect(gp_server, &Server::Connected, ip_messenger, &PeerMessenger::OnConnectedToServer);
    QObject::connect(gp_server, &Server::IndirectPeerConnectionFailure, ip_messenger,
                     &PeerMessenger::OnIndirectPeerConnectionFailure);
    // Direct: the address must be stored before the server's handler goes on.
    QObject::connect(gp_server, &Server::UserAddressReceived, ip_messenger, &PeerMessenger::OnUserAddressReceived,
                     Qt::DirectConnection);
}

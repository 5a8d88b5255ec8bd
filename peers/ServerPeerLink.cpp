#include "PeerServerLink.h"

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

#pragma once

#include "peers/PeerServerLink.h"

#include <QStringList>

// Records what the peer network asks of the server, one line per request
// ("18 <token> <user> <kind>", "3 <user>", "1001 <token> <user>", "2 <port> <port>"),
// and hands out tokens from 100 upwards.
class RecordingPeerServerLink : public PeerServerLink {
public:
    unsigned int SendIndirectConnectionRequest(const QString& i_user, const QString& i_type) override
    {
        const unsigned int token = m_nextToken++;
        m_lines << QString("18 %1 %2 %3").arg(token).arg(i_user, i_type);
        return token;
    }
    void GetUserAddress(const QString& i_user) override { m_lines << "3 " + i_user; }
    void SendCantConnectToPeer(unsigned int i_token, const QString& i_user) override
    {
        m_lines << QString("1001 %1 %2").arg(i_token).arg(i_user);
    }
    void SetWaitPort(int i_port, int i_obfuscatedPort) override
    {
        m_lines << QString("2 %1 %2").arg(i_port).arg(i_obfuscatedPort);
    }
    void Attach(PeerMessenger*) override {}

    QStringList m_lines;
    unsigned int m_nextToken = 100;
};

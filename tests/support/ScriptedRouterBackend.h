#pragma once

#include "server/RouterBackend.h"

#include <QStringList>

// A router backend that answers from a script and records every call as a
// line ("add 4000 192.168.1.20 LarkspurQT TCP"). Scripted result lists are
// consumed in order; when one runs dry its last fallback answers.
class ScriptedRouterBackend : public RouterBackend {
public:
    QList<RouterDevice> m_devices;
    int m_discoveryError = 0;
    bool m_descriptionFound = true;
    QString m_controlUrl;
    QString m_controlUrlAfterLoad = QStringLiteral("http://192.168.1.1:5000/ctl/IPConn");
    QList<int> m_addResults;
    QList<int> m_deleteResults;
    int m_entryResult = 0;
    QString m_entryClient;
    QList<int> m_natPmpResults;
    QList<QHostAddress> m_localAddresses;

    QStringList m_calls;

    QList<RouterDevice> Discover(int i_timeoutMs, int& o_error) override;
    bool LoadDescription(const QString& i_descriptionUrl) override;
    QString ControlUrl() const override;
    int AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                       const QString& i_protocol) override;
    int DeletePortMapping(int i_port, const QString& i_protocol) override;
    int GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client) override;

    void NatPmpOpen() override;
    void NatPmpRequestMapping(quint16 i_port, quint32 i_lifetime) override;
    int NatPmpReadResponse() override;
    void NatPmpClose() override;

    QList<QHostAddress> LocalAddresses() const override;
};

/*
 * Holds the URLs and parsed description of one gateway between calls. Discover only lists devices
 * and leaves that state alone; LoadDescription replaces it, and the mapping calls depend on it.
 */
#pragma once

#include "server/RouterBackend.h"

#include <miniupnpc/igd_desc_parse.h>
#include <miniupnpc/miniupnpc.h>

// UPnP discovery and port-mapping requests through miniupnpc, with the
// description of the one gateway in use.
class MiniUpnpGateway {
public:
    MiniUpnpGateway();
    ~MiniUpnpGateway();
    // Not copyable, because m_urls owns allocated strings that two copies would both free.
    MiniUpnpGateway(const MiniUpnpGateway&) = delete;
    MiniUpnpGateway& operator=(const MiniUpnpGateway&) = delete;

    QList<RouterDevice> Discover(int i_timeoutMs, int& o_error);
    bool LoadDescription(const QString& i_descriptionUrl);
    QString ControlUrl() const;
    int AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                       const QString& i_protocol);
    int DeletePortMapping(int i_port, const QString& i_protocol);
    int GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client);

private:
    void Forget();

    UPNPUrls m_urls;
    IGDdatas m_data;
};

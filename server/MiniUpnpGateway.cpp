/*
 * Finds UPnP devices, loads the description of one, and sends port-mapping requests to its control
 * URL. LoadDescription fills m_urls and m_data, which the three mapping methods then read, so it
 * has to succeed before they can reach a router. Until then they return UPNPCOMMAND_INVALID_ARGS
 * without a request. The library's C strings are converted to Qt strings before they leave the
 * class.
 */
#include "server/MiniUpnpGateway.h"

#include <miniupnpc/miniwget.h>
#include <miniupnpc/upnpcommands.h>

#include <cstdlib>
#include <cstring>

namespace {

QByteArray PortText(int i_port)
{
    return QByteArray::number(i_port);
}

} // namespace

MiniUpnpGateway::MiniUpnpGateway()
{
    // Zeroed so that Forget finds no stray pointers to free and ControlUrl sees a null URL before
    // the first load.
    std::memset(&m_urls, 0, sizeof(m_urls));
    std::memset(&m_data, 0, sizeof(m_data));
}

MiniUpnpGateway::~MiniUpnpGateway()
{
    Forget();
}

void MiniUpnpGateway::Forget()
{
    // Frees the URL strings the library allocated, then returns to the constructor's state, so a
    // repeated call has nothing left to free.
    FreeUPNPUrls(&m_urls);
    std::memset(&m_urls, 0, sizeof(m_urls));
    std::memset(&m_data, 0, sizeof(m_data));
}

QList<RouterDevice> MiniUpnpGateway::Discover(int i_timeoutMs, int& o_error)
{
    o_error = 0;
    UPNPDev* devices = upnpDiscover(i_timeoutMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &o_error);
    QList<RouterDevice> found;
    for (UPNPDev* device = devices; device; device = device->pNext)
        found.append({QString::fromUtf8(device->descURL), QString::fromUtf8(device->st)});
    // The entries were copied into QStrings above, so the library's list can go.
    freeUPNPDevlist(devices);
    return found;
}

bool MiniUpnpGateway::LoadDescription(const QString& i_descriptionUrl)
{
    // The old gateway is dropped before the fetch, so a failed load leaves none in use; it also
    // frees the old URL strings before GetUPNPUrls overwrites their pointers.
    Forget();
    const QByteArray url = i_descriptionUrl.toUtf8();
    int size = 0;
    int status = 0;
    char* description = static_cast<char*>(miniwget(url.constData(), &size, 0, &status));
    if (!description)
        return false;
    parserootdesc(description, size, &m_data);
    // The buffer from miniwget belongs to the caller; m_data keeps its own copies of the parsed
    // text.
    std::free(description);
    GetUPNPUrls(&m_urls, &m_data, url.constData(), 0);
    return true;
}

QString MiniUpnpGateway::ControlUrl() const
{
    return m_urls.controlURL ? QString::fromUtf8(m_urls.controlURL) : QString();
}

// A gateway that was never found has no control URL; the library is not asked
// then, since it would read the missing URL.
int MiniUpnpGateway::AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                                    const QString& i_protocol)
{
    if (ControlUrl().isEmpty())
        return UPNPCOMMAND_INVALID_ARGS;
    const QByteArray port = PortText(i_port);
    // The port is passed twice, as external and internal port, so 5000 on the router leads to 5000
    // on this machine. The temporary UTF-8 arrays live until the call returns.
    return UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, port.constData(), port.constData(),
                               i_address.toUtf8().constData(), i_description.toUtf8().constData(),
                               i_protocol.toUtf8().constData(), nullptr, nullptr);
}

int MiniUpnpGateway::DeletePortMapping(int i_port, const QString& i_protocol)
{
    if (ControlUrl().isEmpty())
        return UPNPCOMMAND_INVALID_ARGS;
    return UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, PortText(i_port).constData(),
                                  i_protocol.toUtf8().constData(), nullptr);
}

int MiniUpnpGateway::GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client)
{
    // Cleared first, so that a failure never leaves the caller with an earlier client.
    o_client.clear();
    if (ControlUrl().isEmpty())
        return UPNPCOMMAND_INVALID_ARGS;
    // The library fills at most 16, 6, 80, 4 and 16 bytes; the buffers leave room.
    char client[64] = {};
    char internalPort[16] = {};
    char description[128] = {};
    char enabled[16] = {};
    char lease[32] = {};
    const int result = UPNP_GetSpecificPortMappingEntry(m_urls.controlURL, m_data.first.servicetype,
                                                        PortText(i_port).constData(),
                                                        i_protocol.toUtf8().constData(), nullptr, client,
                                                        internalPort, description, enabled, lease);
    // The length is bounded by the buffer, at most 63 characters, and the client is taken only on
    // success.
    if (result == 0)
        o_client = QString::fromLatin1(client, int(strnlen(client, sizeof(client) - 1)));
    return result;
}

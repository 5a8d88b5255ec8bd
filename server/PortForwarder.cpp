/*
 * Passes port-mapping requests from the caller's thread to a ThreadedServices object living on
 * m_thread. Each request becomes a queued call, so router calls that block do not hold up the
 * caller. Report lines return through a queued signal and are logged on this object's thread.
 */
#include "server/PortForwarder.h"

#include "server/SystemRouterBackend.h"
#include "server/ThreadedServices.h"
#include "store/Log.h"

#include <QHostAddress>
#include <QTcpSocket>

PortForwarder* portForwarder = nullptr;

namespace {

// An IPv4 address seen through an IPv6 socket is given in its IPv4 form, which
// is what the router knows this machine by.
QString AddressText(const QHostAddress& i_address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = i_address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : i_address.toString();
}

} // namespace

PortForwarder::PortForwarder()
    : PortForwarder(std::make_unique<SystemRouterBackend>())
{
}

PortForwarder::PortForwarder(std::unique_ptr<RouterBackend> ip_backend)
    : mp_services(new ThreadedServices(std::move(ip_backend)))
{
    // Moved before the thread starts; the worker has no parent, which moveToThread requires, so
    // the destructor deletes it.
    mp_services->moveToThread(&m_thread);
    connect(mp_services, &ThreadedServices::LinesReady, this, &PortForwarder::LogLines, Qt::QueuedConnection);
    portForwarder = this;
    m_thread.start();
}

PortForwarder::~PortForwarder()
{
    m_thread.quit();
    // Waits for a request in progress to return, so that the worker is deleted only after its
    // thread has ended.
    m_thread.wait();
    delete mp_services;
    // A newer instance may have taken over the global pointer, which then stays.
    if (portForwarder == this)
        portForwarder = nullptr;
}

void PortForwarder::InitUPnP()
{
    // The lambda captures the worker pointer, not this, so it touches no member of this object
    // from the other thread.
    ThreadedServices* services = mp_services;
    QMetaObject::invokeMethod(services, [services] { services->Init(); }, Qt::QueuedConnection);
}

void PortForwarder::AddUPnPPortMapping(QTcpSocket* ip_socket, int i_port)
{
    if (!ip_socket)
        return;
    ThreadedServices* services = mp_services;
    // Read here, on the caller's thread; the queued call carries only the text, and the socket may
    // be gone when it runs.
    const QString address = AddressText(ip_socket->localAddress());
    QMetaObject::invokeMethod(
        services, [services, address, i_port] { services->AddUPnPPortMapping(address, i_port); },
        Qt::QueuedConnection);
}

void PortForwarder::AddNatPMPPortMapping(int i_port)
{
    ThreadedServices* services = mp_services;
    QMetaObject::invokeMethod(
        services, [services, i_port] { services->AddNatPMPPortMapping(i_port); }, Qt::QueuedConnection);
}

void PortForwarder::RemoveUPnPPortMapping(int i_port)
{
    ThreadedServices* services = mp_services;
    QMetaObject::invokeMethod(
        services, [services, i_port] { services->RemoveUPnPPortMapping(i_port); }, Qt::QueuedConnection);
}

void PortForwarder::LogLines(QStringList i_lines)
{
    for (const QString& line : i_lines)
        Log("Port Forwarding", 1, line);
}

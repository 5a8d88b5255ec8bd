/*
 * Implements the router backend by forwarding each UPnP call to one gateway object and each
 * NAT-PMP call to one session object, both made in the constructor. Results and error codes pass
 * through unchanged, so retries, conflicts and logging are the caller's business.
 */
#include "server/SystemRouterBackend.h"

#include "server/MiniUpnpGateway.h"
#include "server/NatPmpSession.h"

#include <QNetworkInterface>

SystemRouterBackend::SystemRouterBackend()
    : mp_gateway(std::make_unique<MiniUpnpGateway>())
    , mp_natPmp(std::make_unique<NatPmpSession>())
{
}

// Defined here, where both member classes are complete, as unique_ptr needs that to delete them.
SystemRouterBackend::~SystemRouterBackend() = default;

QList<RouterDevice> SystemRouterBackend::Discover(int i_timeoutMs, int& o_error)
{
    return mp_gateway->Discover(i_timeoutMs, o_error);
}

bool SystemRouterBackend::LoadDescription(const QString& i_descriptionUrl)
{
    return mp_gateway->LoadDescription(i_descriptionUrl);
}

QString SystemRouterBackend::ControlUrl() const
{
    // ThreadedServices takes an empty result to mean that UPnP was not initialized.
    return mp_gateway->ControlUrl();
}

int SystemRouterBackend::AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                                        const QString& i_protocol)
{
    return mp_gateway->AddPortMapping(i_port, i_address, i_description, i_protocol);
}

int SystemRouterBackend::DeletePortMapping(int i_port, const QString& i_protocol)
{
    return mp_gateway->DeletePortMapping(i_port, i_protocol);
}

int SystemRouterBackend::GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client)
{
    return mp_gateway->GetPortMappingClient(i_port, i_protocol, o_client);
}

void SystemRouterBackend::NatPmpOpen()
{
    mp_natPmp->Open();
}

void SystemRouterBackend::NatPmpRequestMapping(quint16 i_port, quint32 i_lifetime)
{
    mp_natPmp->RequestMapping(i_port, i_lifetime);
}

int SystemRouterBackend::NatPmpReadResponse()
{
    // Returns kNatPmpTryAgain while no answer is ready; the caller waits and calls again.
    return mp_natPmp->ReadResponse();
}

void SystemRouterBackend::NatPmpClose()
{
    mp_natPmp->Close();
}

QList<QHostAddress> SystemRouterBackend::LocalAddresses() const
{
    // Unfiltered, so loopback and IPv6 addresses can be among them; the caller picks the suitable
    // one.
    return QNetworkInterface::allAddresses();
}

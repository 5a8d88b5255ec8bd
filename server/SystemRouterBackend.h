/*
 * Declares the backend that ThreadedServices can drive through the RouterBackend interface. It
 * owns one helper for each protocol and keeps their types out of its includers' sight.
 */
#pragma once

#include "server/RouterBackend.h"

#include <memory>

// A declaration is enough for the unique_ptr members as long as the constructor and destructor
// stay in the source file.
class MiniUpnpGateway;
class NatPmpSession;

// The router backend of the running program: UPnP through miniupnpc, NAT-PMP
// through libnatpmp. The chosen gateway's description is kept here once loaded.
class SystemRouterBackend : public RouterBackend {
public:
    SystemRouterBackend();
    ~SystemRouterBackend() override;
    // The backend is neither copied nor moved, so a loaded gateway description and an open session
    // have a single owner.
    SystemRouterBackend(const SystemRouterBackend&) = delete;
    SystemRouterBackend& operator=(const SystemRouterBackend&) = delete;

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

private:
    // Both are set in the constructor and not replaced later, which is why the methods use them
    // without a null check.
    std::unique_ptr<MiniUpnpGateway> mp_gateway;
    std::unique_ptr<NatPmpSession> mp_natPmp;
};

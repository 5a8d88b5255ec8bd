#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// A device that answered router discovery.
struct RouterDevice {
    QString m_descriptionUrl;
    QString m_type;
};

// The calls the port-mapping worker makes into the router libraries and the
// host's network setup. Every call may block; only the worker thread makes them.
// Results are the libraries' own codes: 0 is success.
class RouterBackend {
public:
    // The UPnP error ConflictInMappingEntry and NAT-PMP's "no answer yet, ask again".
    static constexpr int kConflictInMappingEntry = 718;
    static constexpr int kNatPmpTryAgain = -100;

    virtual ~RouterBackend() = default;

    // UPnP discovery. An empty list leaves the library's error code in o_error.
    virtual QList<RouterDevice> Discover(int i_timeoutMs, int& o_error) = 0;
    // Fetches and parses a gateway description; false when it could not be fetched.
    virtual bool LoadDescription(const QString& i_descriptionUrl) = 0;
    // Control URL of the loaded gateway's WAN connection; empty before a description is loaded.
    virtual QString ControlUrl() const = 0;
    virtual int AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                               const QString& i_protocol) = 0;
    virtual int DeletePortMapping(int i_port, const QString& i_protocol) = 0;
    // Reads which internal address an existing mapping of the port points at.
    virtual int GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client) = 0;

    // NAT-PMP: one exchange is Open, RequestMapping, ReadResponse until it stops
    // answering the try-again code, then Close.
    virtual void NatPmpOpen() = 0;
    virtual void NatPmpRequestMapping(quint16 i_port, quint32 i_lifetime) = 0;
    virtual int NatPmpReadResponse() = 0;
    virtual void NatPmpClose() = 0;

    virtual QList<QHostAddress> LocalAddresses() const = 0;
};

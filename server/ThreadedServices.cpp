/*
 * Maps a port on the router through UPnP or NAT-PMP and reports each step as log lines. For UPnP,
 * Init finds a gateway and loads its description into the backend, whose control URL the later
 * calls rely on, so Init has to run before a mapping is added or removed. Helpers append to the
 * caller's list of lines, which the slot emits when it is done. NAT-PMP needs no Init and goes
 * through its own open, request, poll and close sequence.
 */
#include "server/ThreadedServices.h"

#include "server/OwnAddress.h"

#include <QThread>

namespace {

const int kDiscoveryTimeoutMs = 2000;
const int kNatPmpPollMs = 100;
// Close to 32 years, so in practice the mapping is requested without an end.
const quint32 kNatPmpLifetimeSeconds = 999999999;
const char* const kMappingDescription = "LarkspurQT";
// Used for adding, looking up and deleting alike, so that all three address the same mapping.
const char* const kProtocol = "TCP";

// The first Internet gateway in discovery order, else the first device.
const RouterDevice& ChooseGateway(const QList<RouterDevice>& i_devices, QStringList& io_lines)
{
    for (const RouterDevice& device : i_devices) {
        if (device.m_type.contains(QLatin1String("InternetGatewayDevice"))) {
            io_lines << QString("%1, InternetGatewayDevice, found").arg(device.m_descriptionUrl);
            return device;
        }
        io_lines << QString("%1, %2 skipping").arg(device.m_descriptionUrl, device.m_type);
    }
    // Needs a non-empty list; Init calls LoadGateway only when discovery found something.
    io_lines << QString("Defaulting to first device found, %1").arg(i_devices.first().m_type);
    return i_devices.first();
}

bool SameAddress(const QString& i_left, const QString& i_right)
{
    const QHostAddress left(i_left.trimmed());
    return !left.isNull() && left == QHostAddress(i_right);
}

} // namespace

ThreadedServices::ThreadedServices(std::unique_ptr<RouterBackend> ip_backend)
    : mp_backend(std::move(ip_backend))
{
}

ThreadedServices::~ThreadedServices() = default;

void ThreadedServices::Init()
{
    if (m_upnpInitialized)
        return;
    QStringList lines{"Initializing UPnP"};
    int error = 0;
    const QList<RouterDevice> devices = mp_backend->Discover(kDiscoveryTimeoutMs, error);
    if (devices.isEmpty())
        lines << QString("No device list found during discovery. miniupnp error code: %1").arg(error);
    else
        LoadGateway(devices, lines);
    // Set on both paths, so a later call returns at once instead of spending the discovery time
    // again.
    m_upnpInitialized = true;
    emit LinesReady(lines);
}

void ThreadedServices::LoadGateway(const QList<RouterDevice>& i_devices, QStringList& io_lines)
{
    io_lines << "Device list found";
    // The reference points into i_devices, which Init keeps alive throughout this call.
    const RouterDevice& gateway = ChooseGateway(i_devices, io_lines);
    io_lines << (mp_backend->LoadDescription(gateway.m_descriptionUrl) ? "Device XML found." : "Device XML not found.");
}

void ThreadedServices::AddUPnPPortMapping(QString i_address, int i_port)
{
    QStringList lines;
    QString address = i_address;
    // A router cannot forward to loopback, so another address of this machine is looked up, with
    // the gateway's control URL as a guide.
    if (address == QLatin1String("127.0.0.1")) {
        lines << "Own address is reported as 127.0.0.1, checking all addresses.";
        address = OwnAddressForGateway(mp_backend->LocalAddresses(), mp_backend->ControlUrl());
    }
    lines << QString("Found own address to be %1").arg(address);
    const int result = RequestMapping(address, i_port);
    if (result == 0)
        lines << QString("Port %1 successfully mapped.").arg(i_port);
    else if (result == RouterBackend::kConflictInMappingEntry)
        ResolveConflict(address, i_port, lines);
    else
        lines << QString("Port %1 mapping failure, miniupnp error: %2").arg(i_port).arg(result);
    emit LinesReady(lines);
}

int ThreadedServices::RequestMapping(const QString& i_address, int i_port)
{
    return mp_backend->AddPortMapping(i_port, i_address, kMappingDescription, kProtocol);
}

// The port is taken. Only a mapping that already points at this machine is
// removed and replaced; another machine's mapping is left alone.
void ThreadedServices::ResolveConflict(const QString& i_address, int i_port, QStringList& io_lines)
{
    QString owner;
    // Asks who holds the port before anything is deleted; if the read fails the owner is unknown
    // and the mapping stays.
    const int read = mp_backend->GetPortMappingClient(i_port, kProtocol, owner);
    if (read != 0)
        io_lines << QString("Port %1 is already mapped and the existing mapping could not be read, "
                            "miniupnp error: %2. Leaving it in place.")
                        .arg(i_port)
                        .arg(read);
    else if (!SameAddress(owner, i_address))
        io_lines << QString("Port %1 is already mapped to %2, leaving that mapping in place.").arg(i_port).arg(owner);
    else
        RetryAfterRemoval(i_address, i_port, io_lines);
}

void ThreadedServices::RetryAfterRemoval(const QString& i_address, int i_port, QStringList& io_lines)
{
    io_lines << "Port already mapped, attempting to remove existing mapping before retrying.";
    // The outcome is not returned, and the retry below runs either way. This call emits its own
    // lines at once, ahead of the ones collected here.
    RemoveUPnPPortMapping(i_port);
    const int result = RequestMapping(i_address, i_port);
    if (result == 0)
        io_lines << "Second mapping attempt successful.";
    else if (result != RouterBackend::kConflictInMappingEntry)
        io_lines << QString("Second mapping attempt failed, miniupnp error: %1").arg(result);
}

void ThreadedServices::RemoveUPnPPortMapping(int i_port)
{
    QStringList lines{QString("Removing mapping for port %1").arg(i_port)};
    // Without a control URL there is no gateway to ask, so the deletion is skipped and only
    // reported.
    if (mp_backend->ControlUrl().isEmpty()) {
        lines << "UPnP appears to not have been initialized, aborting.";
    } else {
        const int result = mp_backend->DeletePortMapping(i_port, kProtocol);
        lines << (result == 0 ? QString("Port mapping successfully removed.")
                              : QString("Port mapping removal failed, miniupnp error: %1").arg(result));
    }
    emit LinesReady(lines);
}

void ThreadedServices::AddNatPMPPortMapping(int i_port)
{
    const int result = RunNatPmpExchange(i_port);
    if (result == 0)
        emit LinesReady({QString("Successfully added NAT-PMP mapping for port %1").arg(i_port)});
    else
        emit LinesReady(
            {QString("Attempted adding NAT-PMP mapping for port %1, failed with code %2").arg(i_port).arg(result)});
}

// The library answers "try again" until the gateway replies or its own retry
// schedule runs out.
int ThreadedServices::RunNatPmpExchange(int i_port)
{
    mp_backend->NatPmpOpen();
    // The protocol has 16-bit ports, so i_port must lie between 0 and 65535.
    mp_backend->NatPmpRequestMapping(quint16(i_port), kNatPmpLifetimeSeconds);
    // Starting with "try again" makes the loop read at least once.
    int result = RouterBackend::kNatPmpTryAgain;
    while (result == RouterBackend::kNatPmpTryAgain) {
        // Blocks the worker thread, so its other slots wait until the exchange ends.
        QThread::msleep(kNatPmpPollMs);
        result = mp_backend->NatPmpReadResponse();
    }
    // Reached for success and failure alike, so each open is paired with a close.
    mp_backend->NatPmpClose();
    return result;
}

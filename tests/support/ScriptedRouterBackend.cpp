/*
 * Plays a router from values that the test sets beforehand. Each request first appends its line to
 * m_calls, then answers from a plain field or takes the next entry of a result list through Next.
 * ControlUrl and LocalAddresses are const reads and leave no line.
 */
#include "support/ScriptedRouterBackend.h"

namespace {

// Takes results from the front, so the list shrinks: {5, 0} answers 5, then 0, then the fallback
// on every later call.
int Next(QList<int>& io_results, int i_fallback)
{
    return io_results.isEmpty() ? i_fallback : io_results.takeFirst();
}

} // namespace

QList<RouterDevice> ScriptedRouterBackend::Discover(int i_timeoutMs, int& o_error)
{
    m_calls << QString("discover %1").arg(i_timeoutMs);
    // The scripted error counts only while no devices are scripted; with a device in the list the
    // error is 0.
    o_error = m_devices.isEmpty() ? m_discoveryError : 0;
    return m_devices;
}

bool ScriptedRouterBackend::LoadDescription(const QString& i_descriptionUrl)
{
    m_calls << "load " + i_descriptionUrl;
    // A failed load keeps the control URL as it was.
    if (m_descriptionFound)
        m_controlUrl = m_controlUrlAfterLoad;
    return m_descriptionFound;
}

QString ScriptedRouterBackend::ControlUrl() const
{
    return m_controlUrl;
}

int ScriptedRouterBackend::AddPortMapping(int i_port, const QString& i_address, const QString& i_description,
                                          const QString& i_protocol)
{
    // The three strings go in with one arg call, so a "%3" inside the address is not itself
    // replaced.
    m_calls << QString("add %1 %2 %3 %4").arg(i_port).arg(i_address, i_description, i_protocol);
    return Next(m_addResults, 0);
}

int ScriptedRouterBackend::DeletePortMapping(int i_port, const QString& i_protocol)
{
    m_calls << QString("delete %1 %2").arg(i_port).arg(i_protocol);
    return Next(m_deleteResults, 0);
}

int ScriptedRouterBackend::GetPortMappingClient(int i_port, const QString& i_protocol, QString& o_client)
{
    m_calls << QString("entry %1 %2").arg(i_port).arg(i_protocol);
    // The client is cleared on a nonzero result, so the caller's old value does not survive.
    o_client = m_entryResult == 0 ? m_entryClient : QString();
    return m_entryResult;
}

void ScriptedRouterBackend::NatPmpOpen()
{
    m_calls << "natpmp open";
}

void ScriptedRouterBackend::NatPmpRequestMapping(quint16 i_port, quint32 i_lifetime)
{
    m_calls << QString("natpmp request %1 %2").arg(i_port).arg(i_lifetime);
}

// An exhausted script answers "no gateway support" so that a test never spins.
int ScriptedRouterBackend::NatPmpReadResponse()
{
    m_calls << "natpmp read";
    return Next(m_natPmpResults, -7);
}

void ScriptedRouterBackend::NatPmpClose()
{
    m_calls << "natpmp close";
}

QList<QHostAddress> ScriptedRouterBackend::LocalAddresses() const
{
    return m_localAddresses;
}

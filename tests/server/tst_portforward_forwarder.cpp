// The GUI side of port mapping: requests cross to the worker thread without
// waiting, run in the order queued, take the connection's local address, and
// come back as lines of the "Port Forwarding" log area.
#include "server/PortForwarder.h"
#include "store/Data.h"
#include "store/Log.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "support/ScriptedRouterBackend.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

class RecordingSink : public LogSink {
public:
    QStringList m_lines;
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        // Drops the time stamp: "[<date>] <text>".
        m_lines << i_area + "|" + i_line.section("] ", 1);
        return false;
    }
};

// Holds discovery until the test opens the gate, tells when discovery has
// begun, and notes the thread it ran on.
class GatedBackend : public ScriptedRouterBackend {
public:
    QSemaphore m_entered;
    QSemaphore m_gate;
    QThread* mp_discoveryThread = nullptr;

    QList<RouterDevice> Discover(int i_timeoutMs, int& o_error) override
    {
        mp_discoveryThread = QThread::currentThread();
        m_entered.release();
        m_gate.acquire();
        return ScriptedRouterBackend::Discover(i_timeoutMs, o_error);
    }
};

} // namespace

class TestPortForwardForwarder : public QObject {
    Q_OBJECT

    RecordingSink m_sink;

private slots:
    void initTestCase()
    {
        InstallLogSink(&m_sink);
        Settings::DeclareTypes();
        Settings::Set("show_diagnostics", "yes");
    }

    void cleanupTestCase()
    {
        InstallLogSink(nullptr);
        d.Reset();
    }

    void init() { m_sink.m_lines.clear(); }

    void RequestsRunInOrderOnTheWorkerWithoutWaiting();
    void LoopbackConnectionMapsTheAddressOnTheGatewaysNetwork();
    void InstanceIsGlobalWhileItLives();
};

void TestPortForwardForwarder::RequestsRunInOrderOnTheWorkerWithoutWaiting()
{
    auto* backend = new GatedBackend;
    backend->m_devices = {{"http://192.168.1.1:5000/rootDesc.xml", "InternetGatewayDevice"}};
    backend->m_natPmpResults = {0};
    PortForwarder forwarder{std::unique_ptr<RouterBackend>(backend)};

    forwarder.InitUPnP();
    forwarder.AddNatPMPPortMapping(4000);
    forwarder.RemoveUPnPPortMapping(4001);
    // Whatever the worker had sent before it blocked is delivered here.
    QVERIFY(backend->m_entered.tryAcquire(1, 30000));
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_sink.m_lines.isEmpty());
    backend->m_gate.release();

    const QStringList expected{"Port Forwarding|Initializing UPnP",
                               "Port Forwarding|Device list found",
                               "Port Forwarding|http://192.168.1.1:5000/rootDesc.xml, InternetGatewayDevice, found",
                               "Port Forwarding|Device XML found.",
                               "Port Forwarding|Successfully added NAT-PMP mapping for port 4000",
                               "Port Forwarding|Removing mapping for port 4001",
                               "Port Forwarding|Port mapping successfully removed."};
    QTRY_COMPARE(m_sink.m_lines, expected);
    QVERIFY(backend->mp_discoveryThread != QThread::currentThread());
}

// The server connection runs over the loopback interface here, as it does when
// the server is reached through a local tunnel.
void TestPortForwardForwarder::LoopbackConnectionMapsTheAddressOnTheGatewaysNetwork()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(connection.waitForConnected(5000));

    auto* backend = new ScriptedRouterBackend;
    backend->m_controlUrl = "http://192.168.1.1:5000/ctl/IPConn";
    backend->m_localAddresses = {QHostAddress("127.0.0.1"), QHostAddress("192.168.1.20"), QHostAddress("10.0.0.5")};
    PortForwarder forwarder{std::unique_ptr<RouterBackend>(backend)};

    forwarder.AddUPnPPortMapping(&connection, 4000);

    QTRY_COMPARE(m_sink.m_lines.size(), 3);
    QCOMPARE(m_sink.m_lines,
             (QStringList{"Port Forwarding|Own address is reported as 127.0.0.1, checking all addresses.",
                          "Port Forwarding|Found own address to be 192.168.1.20",
                          "Port Forwarding|Port 4000 successfully mapped."}));
    QCOMPARE(backend->m_calls, QStringList{"add 4000 192.168.1.20 LarkspurQT TCP"});
}

void TestPortForwardForwarder::InstanceIsGlobalWhileItLives()
{
    {
        PortForwarder forwarder{std::make_unique<ScriptedRouterBackend>()};
        QCOMPARE(portForwarder, &forwarder);
    }
    QCOMPARE(portForwarder, static_cast<PortForwarder*>(nullptr));
}

QTEST_GUILESS_MAIN(TestPortForwardForwarder)
#include "tst_portforward_forwarder.moc"

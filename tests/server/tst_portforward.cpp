// The port-mapping worker against a scripted router: the log lines and the
// router calls of discovery, UPnP mapping with conflicts, the own-address walk
// and NAT-PMP.
#include "server/ThreadedServices.h"
#include "support/ScriptedRouterBackend.h"

#include <QtTest>

namespace {

// Calls ThreadedServices directly on the test thread and compares two records with the expected
// ones: the log lines it emits and the calls the scripted router backend notes. Each test run
// builds its own Worker, since the discovery state would otherwise carry over, and fills in the
// backend's answers before it calls the service. The data rows hold both the answers and the
// expected records, so a change of wording, of call order or of the number of retries shows up as
// a failed row.
const QString kGatewayUrl = QStringLiteral("http://192.168.1.1:5000/ctl/IPConn");

// The worker with a scripted backend; its lines are collected in emission order.
struct Worker {
    // The unique_ptr handed to m_services takes ownership; this pointer stays behind for scripting
    // the backend and reading its calls. It must be declared before m_services, because members
    // are initialised in declaration order.
    ScriptedRouterBackend* mp_backend = new ScriptedRouterBackend;
    ThreadedServices m_services{std::unique_ptr<RouterBackend>(mp_backend)};
    QStringList m_lines;

    Worker()
    {
        // Without a context object the lambda runs directly in the emitting thread, so the lines
        // are in m_lines when the worker's method returns and no event loop is needed. One signal
        // may carry several lines, which are appended one by one.
        QObject::connect(&m_services, &ThreadedServices::LinesReady,
                         [this](const QStringList& i_lines) { m_lines << i_lines; });
    }
};

QList<RouterDevice> Devices(const QStringList& i_urlAndType)
{
    QList<RouterDevice> devices;
    for (const QString& entry : i_urlAndType)
        devices.append({entry.section('|', 0, 0), entry.section('|', 1)});
    return devices;
}

QList<QHostAddress> Addresses(const QStringList& i_texts)
{
    QList<QHostAddress> addresses;
    for (const QString& text : i_texts)
        addresses.append(QHostAddress(text));
    return addresses;
}

} // namespace

class TestPortForward : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by the suffix _data on its name, so the two slots of a pair
    // have to be renamed together.
    void Discovery_data();
    void Discovery();
    void DiscoveryRunsOncePerRunEvenAfterFailure();
    void Mapping_data();
    void Mapping();
    void OwnAddressWalk_data();
    void OwnAddressWalk();
    void RemovalWithoutGateway();
    void NatPmp_data();
    void NatPmp();
};

void TestPortForward::Discovery_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("descriptionFound");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("calls");

    const QString igdUrl = "http://192.168.1.1:5000/rootDesc.xml";
    const QString igd = igdUrl + "|urn:schemas-upnp-org:device:InternetGatewayDevice:1";
    const QString media = "http://192.168.1.7:8200/desc.xml|urn:schemas-upnp-org:device:MediaServer:1";
    const QString printer = "http://192.168.1.9:80/dev.xml|urn:schemas-upnp-org:device:Printer:1";

    QTest::newRow("no device") << QStringList() << true
                               << QStringList{"Initializing UPnP",
                                              "No device list found during discovery. miniupnp error code: -3"}
                               << QStringList{"discover 2000"};
    // The walk ends at the gateway, so the media server behind it gets no "skipping" line.
    QTest::newRow("gateway first") << QStringList{igd, media} << true
                                   << QStringList{"Initializing UPnP", "Device list found",
                                                  igdUrl + ", InternetGatewayDevice, found", "Device XML found."}
                                   << QStringList{"discover 2000", "load " + igdUrl};
    QTest::newRow("second device is the gateway")
        << QStringList{media, igd} << true
        << QStringList{"Initializing UPnP", "Device list found",
                       "http://192.168.1.7:8200/desc.xml, urn:schemas-upnp-org:device:MediaServer:1 skipping",
                       igdUrl + ", InternetGatewayDevice, found", "Device XML found."}
        << QStringList{"discover 2000", "load " + igdUrl};
    // Both devices are logged as skipped before the fallback takes the first in the list, here the
    // printer, and loads its description.
    QTest::newRow("no gateway among the devices")
        << QStringList{printer, media} << true
        << QStringList{"Initializing UPnP", "Device list found",
                       "http://192.168.1.9:80/dev.xml, urn:schemas-upnp-org:device:Printer:1 skipping",
                       "http://192.168.1.7:8200/desc.xml, urn:schemas-upnp-org:device:MediaServer:1 skipping",
                       "Defaulting to first device found, urn:schemas-upnp-org:device:Printer:1", "Device XML found."}
        << QStringList{"discover 2000", "load http://192.168.1.9:80/dev.xml"};
    QTest::newRow("description not fetched")
        << QStringList{igd} << false
        << QStringList{"Initializing UPnP", "Device list found", igdUrl + ", InternetGatewayDevice, found",
                       "Device XML not found."}
        << QStringList{"discover 2000", "load " + igdUrl};
}

void TestPortForward::Discovery()
{
    QFETCH(QStringList, devices);
    QFETCH(bool, descriptionFound);
    Worker worker;
    worker.mp_backend->m_devices = Devices(devices);
    // Set for every row, but it shows only in the row without devices, where it ends the log line
    // as -3.
    worker.mp_backend->m_discoveryError = -3;
    worker.mp_backend->m_descriptionFound = descriptionFound;

    worker.m_services.Init();

    QFETCH(QStringList, lines);
    QFETCH(QStringList, calls);
    QCOMPARE(worker.m_lines, lines);
    QCOMPARE(worker.mp_backend->m_calls, calls);
}

void TestPortForward::DiscoveryRunsOncePerRunEvenAfterFailure()
{
    Worker worker;
    worker.m_services.Init();
    // A gateway appears only after the first Init() has failed. A second discovery would find it
    // and add lines and calls, so the two lines and the one call below show that none ran.
    worker.mp_backend->m_devices = Devices({"http://192.168.1.1:5000/rootDesc.xml|InternetGatewayDevice"});
    worker.m_services.Init();

    QCOMPARE(worker.m_lines.size(), 2);
    QCOMPARE(worker.m_lines.first(), QString("Initializing UPnP"));
    QCOMPARE(worker.mp_backend->m_calls, QStringList{"discover 2000"});
}

// addResults answers the add calls one after another: 0 is success, 718 starts the conflict path,
// and other codes end the attempt. entryResult and owner answer the look at the existing mapping,
// and deleteResult its removal.
void TestPortForward::Mapping_data()
{
    QTest::addColumn<QList<int>>("addResults");
    QTest::addColumn<int>("entryResult");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("deleteResult");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("calls");

    const QString found = "Found own address to be 192.168.1.20";
    const QString add = "add 4000 192.168.1.20 LarkspurQT TCP";
    const QString conflict = "Port already mapped, attempting to remove existing mapping before retrying.";
    const QString removing = "Removing mapping for port 4000";
    const QString removed = "Port mapping successfully removed.";
    const QStringList removeCalls{add, "entry 4000 TCP", "delete 4000 TCP", add};

    QTest::newRow("mapped at once") << QList<int>{0} << 0 << "" << 0
                                    << QStringList{found, "Port 4000 successfully mapped."} << QStringList{add};
    QTest::newRow("other error") << QList<int>{501} << 0 << "" << 0
                                 << QStringList{found, "Port 4000 mapping failure, miniupnp error: 501"}
                                 << QStringList{add};
    // The owner equals our own address, so the mapping is deleted and added again. The removal's
    // lines are expected first, although the first add came before it: the mapping's own lines
    // reach the log after those of the removal.
    QTest::newRow("own conflict, then mapped")
        << QList<int>{718, 0} << 0 << "192.168.1.20" << 0
        << QStringList{removing, removed, found, conflict, "Second mapping attempt successful."} << removeCalls;
    // A second 718 ends the attempt with no third add and no line about the outcome.
    QTest::newRow("own conflict twice") << QList<int>{718, 718} << 0 << "192.168.1.20" << 0
                                        << QStringList{removing, removed, found, conflict} << removeCalls;
    QTest::newRow("own conflict, then other error")
        << QList<int>{718, 402} << 0 << "192.168.1.20" << 0
        << QStringList{removing, removed, found, conflict, "Second mapping attempt failed, miniupnp error: 402"}
        << removeCalls;
    // A failed removal does not stop the second add, which the script lets succeed.
    QTest::newRow("own conflict, removal fails")
        << QList<int>{718, 0} << 0 << "192.168.1.20" << 714
        << QStringList{removing, "Port mapping removal failed, miniupnp error: 714", found, conflict,
                       "Second mapping attempt successful."}
        << removeCalls;
    QTest::newRow("conflict owned by another machine")
        << QList<int>{718} << 0 << "192.168.1.30" << 0
        << QStringList{found, "Port 4000 is already mapped to 192.168.1.30, leaving that mapping in place."}
        << QStringList{add, "entry 4000 TCP"};
    QTest::newRow("conflict whose entry cannot be read")
        << QList<int>{718} << 714 << "" << 0
        << QStringList{found, "Port 4000 is already mapped and the existing mapping could not be read, "
                              "miniupnp error: 714. Leaving it in place."}
        << QStringList{add, "entry 4000 TCP"};
}

void TestPortForward::Mapping()
{
    QFETCH(QList<int>, addResults);
    QFETCH(int, entryResult);
    QFETCH(QString, owner);
    QFETCH(int, deleteResult);
    Worker worker;
    // Sets the gateway directly, so the mapping is tested without Init() and the expected calls
    // start with the add.
    worker.mp_backend->m_controlUrl = kGatewayUrl;
    worker.mp_backend->m_addResults = addResults;
    worker.mp_backend->m_entryResult = entryResult;
    worker.mp_backend->m_entryClient = owner;
    worker.mp_backend->m_deleteResults = {deleteResult};

    worker.m_services.AddUPnPPortMapping("192.168.1.20", 4000);

    QFETCH(QStringList, lines);
    QFETCH(QStringList, calls);
    QCOMPARE(worker.m_lines, lines);
    QCOMPARE(worker.mp_backend->m_calls, calls);
}

void TestPortForward::OwnAddressWalk_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("controlUrl");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("the address on the gateway's network")
        << QStringList{"127.0.0.1", "192.168.1.20", "10.0.0.5"} << kGatewayUrl << "192.168.1.20";
    QTest::newRow("last of several on the gateway's network")
        << QStringList{"192.168.1.20", "10.0.0.5", "192.168.1.21"} << kGatewayUrl << "192.168.1.21";
    QTest::newRow("none on the gateway's network: first address")
        << QStringList{"127.0.0.1", "10.0.0.5", "172.16.0.2"} << kGatewayUrl << "10.0.0.5";
    QTest::newRow("no gateway known: first address")
        << QStringList{"10.0.0.5", "192.168.1.20"} << QString() << "10.0.0.5";
    // The last address ends in text that looks like one on the gateway's network, but it is IPv6
    // and must not match; fe80::1 must not become the fallback either.
    QTest::newRow("IPv6 addresses are skipped")
        << QStringList{"fe80::1", "10.0.0.5", "::1", "2001:db8::192.168.1.20"} << kGatewayUrl << "10.0.0.5";
    QTest::newRow("loopback only") << QStringList{"127.0.0.1", "::1"} << kGatewayUrl << "127.0.0.1";
}

void TestPortForward::OwnAddressWalk()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, controlUrl);
    QFETCH(QString, chosen);
    Worker worker;
    worker.mp_backend->m_controlUrl = controlUrl;
    worker.mp_backend->m_localAddresses = Addresses(addresses);

    worker.m_services.AddUPnPPortMapping("127.0.0.1", 4001);

    // Only the first two lines are compared, because the result of the mapping itself follows them
    // and is not the subject here.
    QCOMPARE(worker.m_lines.mid(0, 2), (QStringList{"Own address is reported as 127.0.0.1, checking all addresses.",
                                                    "Found own address to be " + chosen}));
    QCOMPARE(worker.mp_backend->m_calls.first(), "add 4001 " + chosen + " LarkspurQT TCP");
}

void TestPortForward::RemovalWithoutGateway()
{
    Worker worker;
    worker.m_services.Init();
    // Drops the lines of the failed discovery, so that just those of the removal are compared.
    worker.m_lines.clear();

    worker.m_services.RemoveUPnPPortMapping(4000);

    QCOMPARE(worker.m_lines, (QStringList{"Removing mapping for port 4000",
                                          "UPnP appears to not have been initialized, aborting."}));
    QVERIFY(!worker.mp_backend->m_calls.join(' ').contains("delete"));
}

// The reads are answered in order: -100 makes the worker read again, and any other value here ends
// the loop. With -100, -7 it reads twice and reports -7, not -100.
void TestPortForward::NatPmp_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<int>>("reads");
    QTest::addColumn<QString>("line");

    QTest::newRow("answered at once") << 4000 << QList<int>{0} << "Successfully added NAT-PMP mapping for port 4000";
    QTest::newRow("answered after retries")
        << 65535 << QList<int>{-100, -100, 0} << "Successfully added NAT-PMP mapping for port 65535";
    QTest::newRow("no gateway support after retries")
        << 4000 << QList<int>{-100, -7} << "Attempted adding NAT-PMP mapping for port 4000, failed with code -7";
    QTest::newRow("refused") << 4000 << QList<int>{-51}
                             << "Attempted adding NAT-PMP mapping for port 4000, failed with code -51";
}

void TestPortForward::NatPmp()
{
    QFETCH(int, port);
    QFETCH(QList<int>, reads);
    Worker worker;
    worker.mp_backend->m_natPmpResults = reads;

    worker.m_services.AddNatPMPPortMapping(port);

    QFETCH(QString, line);
    QCOMPARE(worker.m_lines, QStringList{line});
    QStringList calls{"natpmp open", QString("natpmp request %1 999999999").arg(port)};
    // One read is expected for each scripted answer, so stopping early or reading once more fails
    // the comparison. The request before them is sent once however many retries follow, and the
    // close after them is due on failure too.
    for (int i = 0; i < reads.size(); ++i)
        calls << "natpmp read";
    calls << "natpmp close";
    QCOMPARE(worker.mp_backend->m_calls, calls);
}

// Runs on a QCoreApplication, so no display is needed. The include below brings in the moc output,
// which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestPortForward)
#include "tst_portforward.moc"

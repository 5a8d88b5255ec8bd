// The port-mapping worker with the real UPnP library against a loopback gateway
// stand-in. Discovery is replaced by the stand-in's address; from the
// description fetch on, every request is the library's own.
#include "server/SystemRouterBackend.h"
#include "server/ThreadedServices.h"
#include "support/FakeGateway.h"

#include <QThread>
#include <QtTest>

namespace {

// The address passed as the client of the mapping. The conflict rows compare it with the client
// already holding the port, which decides between replacing that mapping and leaving it.
const QString kOwnAddress = QStringLiteral("192.168.1.20");

// The system backend whose discovery answers with the stand-in alone, so that
// nothing is sent beyond 127.0.0.1.
class LoopbackDiscoveryBackend : public SystemRouterBackend {
public:
    explicit LoopbackDiscoveryBackend(const QString& i_descriptionUrl)
        : m_descriptionUrl(i_descriptionUrl)
    {
    }

    // Ignores the time allowed for the search and reports success with one device, so the
    // description fetch that follows goes straight to the URL given to the constructor.
    QList<RouterDevice> Discover(int, int& o_error) override
    {
        o_error = 0;
        return {{m_descriptionUrl, QStringLiteral("urn:schemas-upnp-org:device:InternetGatewayDevice:1")}};
    }

private:
    QString m_descriptionUrl;
};

// The worker on a thread of its own, as in the program; the stand-in is served
// by the test thread's event loop while the library blocks the worker thread.
struct WorkerThread {
    QThread m_thread;
    ThreadedServices* mp_services;
    QObject m_receiver;
    QStringList m_lines;

    // The services object has no parent, which moveToThread requires. m_receiver stays in the
    // constructing thread, so lines emitted by the worker arrive through that thread's event loop
    // and m_lines needs no lock.
    explicit WorkerThread(std::unique_ptr<RouterBackend> ip_backend)
        : mp_services(new ThreadedServices(std::move(ip_backend)))
    {
        mp_services->moveToThread(&m_thread);
        QObject::connect(mp_services, &ThreadedServices::LinesReady, &m_receiver,
                         [this](const QStringList& i_lines) { m_lines << i_lines; });
        m_thread.start();
    }

    // The thread must have finished before the services are deleted from here, since a slot could
    // otherwise still be running on them. It also has to stop before m_thread itself is destroyed.
    ~WorkerThread()
    {
        m_thread.quit();
        m_thread.wait();
        delete mp_services;
    }

    // Posted rather than called, so that discovery blocks the worker and not the test thread.
    // Calls posted to the same object run in order, so a Map after Init starts once discovery has
    // returned.
    void Init() { QMetaObject::invokeMethod(mp_services, "Init", Qt::QueuedConnection); }

    // The slot is looked up by name and argument types at run time, so a change to its signature
    // shows up here only when the test runs. The arguments are copied into the event.
    void Map(const QString& i_address, int i_port)
    {
        QMetaObject::invokeMethod(mp_services, "AddUPnPPortMapping", Qt::QueuedConnection,
                                  Q_ARG(QString, i_address), Q_ARG(int, i_port));
    }
};

// Reduces requests to comparable names: the action where there is one, otherwise method and path,
// as in "GET /rootDesc.xml" for the description fetch.
QStringList Actions(const QList<FakeGateway::Request>& i_requests)
{
    QStringList actions;
    for (const FakeGateway::Request& request : i_requests)
        actions << (request.m_action.isEmpty() ? request.m_method + " " + request.m_path : request.m_action);
    return actions;
}

} // namespace

class TestPortForwardGateway : public QObject {
    Q_OBJECT

private slots:
    void DiscoveryThenMapping();
    void Conflicts_data();
    void Conflicts();
    void MappingWithoutGatewaySendsNothing();
};

void TestPortForwardGateway::DiscoveryThenMapping()
{
    // Declared before the worker and so destroyed after it: the gateway is still there while the
    // worker thread is being stopped.
    FakeGateway gateway;
    QVERIFY(gateway.Listen());
    WorkerThread worker(std::make_unique<LoopbackDiscoveryBackend>(gateway.DescriptionUrl()));

    worker.Init();
    worker.Map(kOwnAddress, 4000);

    const QStringList expected{"Initializing UPnP",
                               "Device list found",
                               gateway.DescriptionUrl() + ", InternetGatewayDevice, found",
                               "Device XML found.",
                               "Found own address to be " + kOwnAddress,
                               "Port 4000 successfully mapped."};
    // The retrying comparison runs the event loop, which both answers the library's requests and
    // delivers the queued lines. A plain comparison would see an empty list.
    QTRY_COMPARE(worker.m_lines, expected);
    QCOMPARE(Actions(gateway.m_requests), (QStringList{"GET /rootDesc.xml", "AddPortMapping"}));
    const FakeGateway::Request add = gateway.m_requests.last();
    QCOMPARE(add.m_path, gateway.ControlPath());
    QCOMPARE(add.m_serviceType, QString("urn:schemas-upnp-org:service:WANIPConnection:1"));
    // A null string equals an empty one here, so this holds for an empty argument as well as for
    // an absent one.
    QCOMPARE(add.m_arguments.value("NewRemoteHost"), QString());
    QCOMPARE(add.m_arguments.value("NewExternalPort"), QString("4000"));
    QCOMPARE(add.m_arguments.value("NewProtocol"), QString("TCP"));
    QCOMPARE(add.m_arguments.value("NewInternalPort"), QString("4000"));
    QCOMPARE(add.m_arguments.value("NewInternalClient"), kOwnAddress);
    QCOMPARE(add.m_arguments.value("NewPortMappingDescription"), QString("LarkspurQT"));
    QCOMPARE(add.m_arguments.value("NewLeaseDuration"), QString("0"));
    QCOMPARE(gateway.m_mappings.value("4000/TCP").m_client, kOwnAddress);
}

// The lines column leaves out the four lines of discovery and the actions column leaves out the
// description fetch, because Conflicts skips both before comparing.
void TestPortForwardGateway::Conflicts_data()
{
    QTest::addColumn<QString>("existingClient");
    QTest::addColumn<QList<int>>("addErrors");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("finalClient");

    const QString found = "Found own address to be " + kOwnAddress;
    const QString conflict = "Port already mapped, attempting to remove existing mapping before retrying.";
    const QStringList removal{"Removing mapping for port 4000", "Port mapping successfully removed."};
    const QStringList replaced{"AddPortMapping", "GetSpecificPortMappingEntry", "DeletePortMapping",
                               "AddPortMapping"};

    // The removal reports its two lines ahead of the mapping's own lines, so they come first
    // although the first attempt to add was made before the removal.
    QTest::newRow("taken by this machine") << kOwnAddress << QList<int>()
                                           << removal + QStringList{found, conflict, "Second mapping attempt successful."}
                                           << replaced << kOwnAddress;
    QTest::newRow("taken by another machine")
        << "192.168.1.30" << QList<int>()
        << QStringList{found, "Port 4000 is already mapped to 192.168.1.30, leaving that mapping in place."}
        << QStringList{"AddPortMapping", "GetSpecificPortMappingEntry"} << "192.168.1.30";
    // The first add gets no forced error and meets the existing mapping; the second is refused
    // with 606. The old mapping is deleted by then, so the port ends up with no client.
    QTest::newRow("retry refused") << kOwnAddress << QList<int>{0, 606}
                                   << removal + QStringList{found, conflict,
                                                            "Second mapping attempt failed, miniupnp error: 606"}
                                   << replaced << QString();
    // An error other than a conflict ends the attempt at once: one add, with no lookup, removal or
    // retry after it.
    QTest::newRow("router error") << QString() << QList<int>{501}
                                  << QStringList{found, "Port 4000 mapping failure, miniupnp error: 501"}
                                  << QStringList{"AddPortMapping"} << QString();
}

void TestPortForwardGateway::Conflicts()
{
    QFETCH(QString, existingClient);
    QFETCH(QList<int>, addErrors);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, actions);
    QFETCH(QString, finalClient);
    FakeGateway gateway;
    QVERIFY(gateway.Listen());
    // The key joins external port and protocol, the same form in which the final check looks the
    // mapping up.
    if (!existingClient.isEmpty())
        gateway.m_mappings.insert("4000/TCP", {existingClient, "4000", "Other program"});
    gateway.m_addErrors = addErrors;
    WorkerThread worker(std::make_unique<LoopbackDiscoveryBackend>(gateway.DescriptionUrl()));

    worker.Init();
    worker.Map(kOwnAddress, 4000);

    // Skips the initializing, list, device and description lines. While fewer than five have
    // arrived, mid(4) is empty and the comparison goes on waiting.
    QTRY_COMPARE(worker.m_lines.mid(4), lines);
    QCOMPARE(Actions(gateway.m_requests).mid(1), actions);
    for (const FakeGateway::Request& request : gateway.m_requests.mid(1)) {
        QCOMPARE(request.m_arguments.value("NewExternalPort"), QString("4000"));
        QCOMPARE(request.m_arguments.value("NewProtocol"), QString("TCP"));
    }
    // A missing mapping yields a default entry with an empty client, which is what the two rows
    // without a final client expect.
    QCOMPARE(gateway.m_mappings.value("4000/TCP").m_client, finalClient);
}

// Without a gateway description the library is never asked, since it would
// read the missing control URL.
void TestPortForwardGateway::MappingWithoutGatewaySendsNothing()
{
    // The real backend can be used because Init is not posted: no discovery lines are expected,
    // and the worker has no gateway to address when the mapping is asked for.
    WorkerThread worker(std::make_unique<SystemRouterBackend>());

    worker.Map(kOwnAddress, 4000);

    QTRY_COMPARE(worker.m_lines, (QStringList{"Found own address to be " + kOwnAddress,
                                              "Port 4000 mapping failure, miniupnp error: -2"}));
}

QTEST_GUILESS_MAIN(TestPortForwardGateway)
#include "tst_portforward_gateway.moc"

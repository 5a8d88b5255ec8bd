// Two real clients, each a process of its own with its own HOME, reach each
// other through the fake central server: directly, through the connect-back
// when the direct port is dead, and failing once when both ways fail. The
// test executable is also the harness: started with "--peer-harness <port>"
// it runs one client driven over that control port.
#include "tests/support/FakeServer.h"
#include "tests/support/PeerHarness.h"

#include <QCoreApplication>
#include <QtTest>
#include <memory>

namespace {

constexpr quint32 kLoopback = 0x7F000001;

quint16 DeadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestPeerEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void userInfo_data();
    void userInfo();
    void bothWaysFailingFailsOnce();

private:
    bool StartBoth();

    std::unique_ptr<FakeServer> mp_server;
    std::unique_ptr<PeerHarnessProcess> mp_alice;
    std::unique_ptr<PeerHarnessProcess> mp_bob;
};

void TestPeerEndToEnd::init()
{
    mp_server = std::make_unique<FakeServer>();
    QVERIFY(mp_server->Listen());
    const QString program = QCoreApplication::applicationFilePath();
    mp_alice = std::make_unique<PeerHarnessProcess>(program, mp_server->HostAndPort());
    mp_bob = std::make_unique<PeerHarnessProcess>(program, mp_server->HostAndPort());
}

void TestPeerEndToEnd::cleanup()
{
    mp_alice.reset();
    mp_bob.reset();
    mp_server.reset();
}

bool TestPeerEndToEnd::StartBoth()
{
    if (!mp_alice->Start() || !mp_bob->Start())
        return false;
    mp_alice->Send("login alice");
    mp_bob->Send("login bob");
    return !mp_alice->WaitFor("loggedin").isEmpty() && !mp_bob->WaitFor("loggedin").isEmpty() &&
           mp_server->WaitForFrames(2, 2);
}

void TestPeerEndToEnd::userInfo_data()
{
    QTest::addColumn<bool>("directPortDead");
    QTest::newRow("direct") << false;
    QTest::newRow("connect-back") << true;
}

void TestPeerEndToEnd::userInfo()
{
    QFETCH(bool, directPortDead);
    if (directPortDead)
        mp_server->SetAddress("bob", {kLoopback, DeadPort(), 0});
    QVERIFY(StartBoth());
    mp_alice->Send("userinfo bob");
    QCOMPARE(mp_alice->WaitFor("info"), QString("info bob info of bob"));
    QCOMPARE(mp_bob->WaitFor("requested"), QString("requested alice"));
    QVERIFY(mp_alice->WaitFor("failed", 200).isEmpty());
    QCOMPARE(mp_server->FramesWithCode(1001).size(), 0);
}

void TestPeerEndToEnd::bothWaysFailingFailsOnce()
{
    mp_server->SetAddress("bob", {kLoopback, DeadPort(), 0});
    mp_server->SetAddress("alice", {kLoopback, DeadPort(), 0});
    QVERIFY(StartBoth());
    mp_alice->Send("userinfo bob");
    QCOMPARE(mp_alice->WaitFor("failed"), QString("failed bob P"));
    // The peer's failure to connect back reached the server.
    QVERIFY(mp_server->WaitForFrames(1001, 1));
    QTest::qWait(500);
    QCOMPARE(mp_alice->Events().filter("failed").size(), 1);
    QVERIFY(mp_alice->Events().filter("info").isEmpty());
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--peer-harness")
        return PeerHarnessClient::Run(quint16(QByteArray(argv[2]).toUInt()));
    TestPeerEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peer_endtoend.moc"

// The listening ports while the process runs out of descriptors: a flood of
// connections costs connections, and both ports go on answering fresh peers.
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"
#include "tests/support/TimerTicks.h"

#include <QDir>
#include <QtTest>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// One past the highest descriptor open now: the limit counts descriptor numbers.
int DescriptorsInUse()
{
    int highest = 0;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        highest = std::max(highest, name.toInt());
    return highest + 1;
}

// Leaves the process room for exactly i_room more descriptors for its
// lifetime: the soft limit is lowered and every gap below it filled.
class DescriptorShortage {
public:
    explicit DescriptorShortage(int i_room)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(DescriptorsInUse() + i_room);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int filler; (filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_fillers.push_back(filler);
        for (int freed = 0; freed < i_room && !m_fillers.empty(); ++freed) {
            ::close(m_fillers.back());
            m_fillers.pop_back();
        }
    }
    ~DescriptorShortage()
    {
        for (int filler : m_fillers)
            ::close(filler);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

bool ConnectTo(int i_socket, quint16 i_port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(i_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(i_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool WaitFor(const std::function<bool()>& i_done, int i_timeoutMs = 5000)
{
    for (int waited = 0; waited < i_timeoutMs && !i_done(); waited += 10)
        PeerTestBed::Pump(10);
    return i_done();
}

bool HasMessageConnection(const QString& i_user)
{
    return d.GetType("user")->HasItem(Value(i_user))["peer_socket"].IsNotNull();
}

QByteArray HandshakeFrame(const QString& i_user, bool i_obfuscated)
{
    const QByteArray init = PeerWire::Init(i_user, "P");
    return i_obfuscated ? PeerWire::ScrambledFrame(init, 0x2468ace1) : PeerWire::Frame(init);
}

} // namespace

class TestPeerListener : public QObject {
    Q_OBJECT

private slots:
    void aFloodThatExhaustsDescriptorsLeavesThePortAnswering_data();
    void aFloodThatExhaustsDescriptorsLeavesThePortAnswering();
};

void TestPeerListener::aFloodThatExhaustsDescriptorsLeavesThePortAnswering_data()
{
    QTest::addColumn<bool>("obfuscated");
    QTest::newRow("plain") << false;
    QTest::newRow("scrambled") << true;
}

// Forty connections wait on the port when the process has room for eight
// more descriptors. The failed accept is logged, the flood pays for it with
// every one of its connections, and once the back-off has passed a fresh
// peer is heard.
void TestPeerListener::aFloodThatExhaustsDescriptorsLeavesThePortAnswering()
{
    QFETCH(bool, obfuscated);
    PeerTestBed bed;
    bed.Listen();
    PeerListener& listener = bed.Messenger().Listener(obfuscated);
    const quint16 port = listener.Port();
    // The sanitizers check each type once, with a pipe of their own: a peer
    // that comes and goes first spares them those checks while no
    // descriptor is free.
    {
        QTcpSocket early;
        early.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(early.waitForConnected(5000));
        early.write(HandshakeFrame("early", obfuscated));
        QVERIFY(WaitFor([] { return HasMessageConnection("early"); }));
        early.close();
        QVERIFY(WaitFor([] { return !HasMessageConnection("early"); }));
    }
    std::vector<int> flood;
    for (int count = 0; count < 40; ++count) {
        flood.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        QVERIFY(ConnectTo(flood.back(), port));
    }
    const int fresh = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const QString failed =
        QString("Accepting on the %1 listening port failed: ").arg(obfuscated ? "obfuscated" : "plain");
    {
        DescriptorShortage shortage(8);
        QVERIFY(WaitFor([&bed, &failed] {
            for (const QString& text : bed.m_log.m_texts) {
                if (text.startsWith(failed))
                    return true;
            }
            return false;
        }));
        QVERIFY(ConnectTo(fresh, port));
        const QByteArray frame = HandshakeFrame("fresh", obfuscated);
        QCOMPARE(::send(fresh, frame.constData(), size_t(frame.size()), 0), ssize_t(frame.size()));
        FireTimer(&listener.ResumeTimer());
        QVERIFY(WaitFor([] { return HasMessageConnection("fresh"); }));
    }
    int closedByTheClient = 0;
    for (int socket : flood) {
        char byte = 0;
        if (::recv(socket, &byte, 1, MSG_DONTWAIT) == 0)
            ++closedByTheClient;
        ::close(socket);
    }
    ::close(fresh);
    QCOMPARE(closedByTheClient, int(flood.size()));
}

QTEST_GUILESS_MAIN(TestPeerListener)
#include "tst_peerlistener.moc"

// Peer connection benchmark: 1 GiB sent as 1 MiB peer messages over loopback,
// plain and scrambled, framed by the sender's messenger code and cut out and
// dispatched by the receiving messenger, against a raw socket copy of the
// same bytes in the same run; and the half-minute sweep over 2 000 open
// connections, 500 pending attempts and 10 000 queued messages.
// LK_BENCH_QUICK=1 shrinks the transfer to 16 MiB.

#include "QuickRun.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMessageBytes = qint64(1) << 20;
// The sender keeps at most this much unsent, as a real sender would.
constexpr qint64 kBacklog = qint64(8) << 20;

qint64 TotalBytes()
{
    return bench::QuickRun() ? qint64(16) << 20 : qint64(1) << 30;
}

class NoServer : public PeerServerLink {
public:
    unsigned int SendIndirectConnectionRequest(const QString&, const QString&) override { return ++m_token; }
    void GetUserAddress(const QString&) override {}
    void SendCantConnectToPeer(unsigned int, const QString&) override {}
    void SetWaitPort(int, int) override {}
    void Attach(PeerMessenger*) override {}
    unsigned int m_token = 0;
};

std::unique_ptr<PeerMessenger> FreshMessenger()
{
    d.Reset();
    Settings::DeclareTypes();
    d.NewType("user", Primary, false, true);
    Settings::Set("username", "receiver");
    return std::make_unique<PeerMessenger>(std::make_unique<NoServer>());
}

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Writes while the backlog allows and pumps until done() holds.
template <class Write, class Done>
void Drive(QTcpSocket& io_sender, qint64 i_messages, Write i_write, Done i_done)
{
    qint64 sent = 0;
    while (!i_done()) {
        while (sent < i_messages && io_sender.bytesToWrite() < kBacklog) {
            i_write();
            ++sent;
        }
        Pump();
    }
}

double g_rawSeconds = 0;

void RawSocketCopy(benchmark::State& io_state)
{
    const qint64 total = TotalBytes();
    const QByteArray chunk(int(kMessageBytes), 'x');
    for (auto _ : io_state) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
        while (!server.hasPendingConnections())
            Pump();
        QTcpSocket* receiver = server.nextPendingConnection();
        qint64 received = 0;
        // Reads as large as the messages, as the frame reader does.
        std::vector<char> buffer(static_cast<size_t>(kMessageBytes));
        QObject::connect(receiver, &QTcpSocket::readyRead, [&] {
            qint64 count;
            while ((count = receiver->read(buffer.data(), qint64(buffer.size()))) > 0)
                received += count;
        });
        const auto start = std::chrono::steady_clock::now();
        Drive(sender, total / kMessageBytes, [&] { sender.write(chunk); }, [&] { return received >= total; });
        g_rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        io_state.SetIterationTime(g_rawSeconds);
    }
    io_state.SetBytesProcessed(io_state.iterations() * total);
}

void PeerMessages(benchmark::State& io_state, bool i_scrambled)
{
    const qint64 total = TotalBytes();
    MemStream body;
    body.Write(quint32(4000)); // a code that is read and ignored
    const QByteArray filler(int(kMessageBytes - 4), 'x');
    body.WriteBuffer(filler.constData(), quint64(filler.size()));
    MemStream last;
    last.Write(quint32(PM_USER_INFO_REQUEST));
    double seconds = 0;
    for (auto _ : io_state) {
        auto messenger = FreshMessenger();
        Settings::Set("listening_port", "0");
        messenger->DataLoaded();
        bool done = false;
        QObject::connect(messenger.get(), &PeerMessenger::UserInfoRequested, [&] { done = true; });
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, i_scrambled ? messenger->ObfuscatedListeningPort()
                                                                  : messenger->ListeningPort());
        while (sender.state() != QAbstractSocket::ConnectedState)
            Pump();
        MemStream init;
        init.Write(quint8(PM_CONNECTION_INIT));
        init.Write(QString("sender"));
        init.Write(QString("P"));
        init.Write(quint32(0));
        messenger->SendMessage(&sender, init, i_scrambled);
        const auto start = std::chrono::steady_clock::now();
        qint64 messages = total / kMessageBytes;
        Drive(sender, messages + 1,
              [&] {
                  MemStream& next = --messages >= 0 ? body : last;
                  messenger->SendMessage(&sender, next, i_scrambled);
              },
              [&] { return done; });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        io_state.SetIterationTime(seconds);
        sender.disconnectFromHost();
        messenger.reset();
    }
    io_state.SetBytesProcessed(io_state.iterations() * total);
    if (g_rawSeconds > 0)
        io_state.counters["throughput_vs_raw"] = g_rawSeconds / seconds;
}

void PlainPeerMessages(benchmark::State& io_state)
{
    PeerMessages(io_state, false);
}

void ScrambledPeerMessages(benchmark::State& io_state)
{
    PeerMessages(io_state, true);
}

// Nothing has expired: the sweep only looks at every item.
void HalfMinuteSweep(benchmark::State& io_state)
{
    auto messenger = FreshMessenger();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int n = 0; n < 2000; ++n) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        const Item connection = d.GetType("peer_socket")->NewItem(Value(sockets.back().get()));
        connection.Connect(d.GetType("user")->GetItem(Value(QString("open%1").arg(n))));
    }
    // 500 users with an address: each attempt has both ways; the sockets are
    // never dialled because no event loop runs here.
    for (int n = 0; n < 500; ++n) {
        const QString user = QString("pending%1").arg(n);
        messenger->SetUserAddress(user, 0x7F000001, 2000, 0);
        for (int m = 0; m < 20; ++m) {
            MemStream message;
            message.Write(quint32(PM_USER_INFO_REQUEST));
            messenger->SendMessage(user, message);
        }
    }
    for (auto _ : io_state)
        messenger->EveryHalfMinute();
    io_state.counters["attempts"] = double(d.GetType("connect_to_peer_request")->ItemCount());
    io_state.counters["queued"] = double(d.GetType("unsent_message")->ItemCount());
    io_state.counters["open"] = double(d.GetType("peer_socket")->ItemCount());
    for (const Item& message : d.GetType("unsent_message")->GetItems())
        delete message.AsPtr<MemStream>();
    messenger.reset();
    for (const auto& socket : sockets)
        d.GetType("peer_socket")->HasItem(Value(socket.get())).Remove();
}

} // namespace

BENCHMARK(RawSocketCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainPeerMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScrambledPeerMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HalfMinuteSweep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Peer connection benchmark between two processes on loopback: a child
// process sends 1 GiB as 1 MiB peer messages, framed by the messenger code,
// plain and scrambled, and this process's messenger cuts them out and
// dispatches them; each repetition first copies the same bytes through a
// raw socket between the same two processes, so every ratio compares runs
// made side by side, after a raw copy that only warms up. Reported: min,
// median and max over the repetitions of the raw copy's time over the
// framed copy's (1.0: as fast as a raw copy). Also the half-minute sweep
// over 2 000 open connections, 500 pending attempts and 10 000 queued
// messages. LK_BENCH_QUICK=1 shrinks the transfer to 16 MiB.

#include "QuickRun.h"
#include "Spread.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMessageBytes = qint64(1) << 20;
// The sender keeps at most this much unsent, as a real sender would.
constexpr qint64 kBacklog = qint64(8) << 20;
const char* const kSendFlag = "--send";

qint64 TotalBytes()
{
    return bench::QuickRun() ? qint64(16) << 20 : qint64(1) << 30;
}

int Repetitions()
{
    return bench::QuickRun() ? 3 : 7;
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

// The sending process: "raw" writes plain chunks, "plain" and "scrambled"
// a handshake, the messages and a last short one that tells the receiver
// the end has come.
int RunSender(const QString& i_mode, quint16 i_port, qint64 i_total)
{
    auto messenger = FreshMessenger();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, i_port);
    if (!socket.waitForConnected(10000))
        return 1;
    const bool raw = i_mode == "raw";
    const bool scrambled = i_mode == "scrambled";
    const QByteArray chunk(int(kMessageBytes), 'x');
    MemStream body;
    body.Write(quint32(4000)); // a code that is read and ignored
    body.WriteBuffer(chunk.constData(), quint64(kMessageBytes - 4));
    MemStream last;
    last.Write(quint32(PM_USER_INFO_REQUEST));
    if (!raw) {
        MemStream init;
        init.Write(quint8(PM_CONNECTION_INIT));
        init.Write(QString("sender"));
        init.Write(QString("P"));
        init.Write(quint32(0));
        messenger->SendMessage(&socket, init, scrambled);
    }
    const qint64 messages = i_total / kMessageBytes + (raw ? 0 : 1);
    for (qint64 sent = 0; sent < messages || socket.bytesToWrite() > 0;) {
        for (; sent < messages && socket.bytesToWrite() < kBacklog; ++sent) {
            if (raw)
                socket.write(chunk);
            else
                messenger->SendMessage(&socket, sent + 1 < messages ? body : last, scrambled);
        }
        socket.waitForBytesWritten(1000);
        if (socket.state() != QAbstractSocket::ConnectedState)
            return 1;
    }
    // The kernel still delivers what it holds after the process has gone.
    return 0;
}

// Starts the sending process and pumps until done() holds; the time runs
// from the moment started() first holds, so that neither the start of the
// process nor the connection counts.
double Copy(const QString& i_mode, quint16 i_port, const std::function<bool()>& i_started,
            const std::function<bool()>& i_done)
{
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(QCoreApplication::applicationFilePath(),
                 {kSendFlag, i_mode, QString::number(i_port), QString::number(TotalBytes())});
    while (!i_started())
        Pump();
    const auto start = std::chrono::steady_clock::now();
    while (!i_done())
        Pump();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.waitForFinished(30000);
    return seconds;
}

double RawCopy()
{
    const qint64 total = TotalBytes();
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* receiver = nullptr;
    qint64 received = 0;
    // Reads as large as the messages, as the frame reader does.
    std::vector<char> buffer(static_cast<size_t>(kMessageBytes));
    const auto read = [&] {
        if (!receiver && server.hasPendingConnections())
            receiver = server.nextPendingConnection();
        qint64 count;
        while (receiver && (count = receiver->read(buffer.data(), qint64(buffer.size()))) > 0)
            received += count;
        return received;
    };
    const double seconds = Copy("raw", server.serverPort(), [&] { return read() > 0; }, [&] { return read() >= total; });
    if (receiver)
        receiver->close();
    return seconds;
}

double PeerCopy(bool i_scrambled)
{
    auto messenger = FreshMessenger();
    Settings::Set("listening_port", "0");
    messenger->DataLoaded();
    bool done = false;
    QObject::connect(messenger.get(), &PeerMessenger::UserInfoRequested, [&] { done = true; });
    const quint16 port = i_scrambled ? messenger->ObfuscatedListeningPort() : messenger->ListeningPort();
    const double seconds = Copy(
        i_scrambled ? "scrambled" : "plain", port, [] { return d.GetType("peer_socket")->ItemCount() > 0; },
        [&] { return done; });
    return seconds;
}

void FramedVsRaw(benchmark::State& io_state, bool i_scrambled)
{
    static const bool warmed = (RawCopy(), true);
    (void)warmed;
    double ratio = 0;
    for (auto _ : io_state) {
        const double raw = RawCopy();
        const double framed = PeerCopy(i_scrambled);
        io_state.SetIterationTime(framed);
        ratio = raw / framed;
    }
    io_state.SetBytesProcessed(io_state.iterations() * TotalBytes());
    io_state.counters["vs_raw"] = ratio;
}

void PlainVsRaw(benchmark::State& io_state)
{
    FramedVsRaw(io_state, false);
}

void ScrambledVsRaw(benchmark::State& io_state)
{
    FramedVsRaw(io_state, true);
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
    // The messenger frees the messages still queued when it goes.
    messenger.reset();
    for (const auto& socket : sockets)
        d.GetType("peer_socket")->HasItem(Value(socket.get())).Remove();
}

} // namespace

void RegisterCopies()
{
    for (auto* benchmark : {benchmark::RegisterBenchmark("PlainVsRaw", PlainVsRaw),
                            benchmark::RegisterBenchmark("ScrambledVsRaw", ScrambledVsRaw)})
        bench::RepeatedRuns(benchmark, Repetitions());
}

BENCHMARK(HalfMinuteSweep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], kSendFlag) == 0)
        return RunSender(QString(argv[2]), quint16(std::atoi(argv[3])), std::atoll(argv[4]));
    RegisterCopies();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

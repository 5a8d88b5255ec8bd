// Memory that a burst from the central server takes while its frames wait
// for their turn, for the smallest frames (12 bytes) and for 20 KB frames:
// - the heap that one waiting frame really holds, queued and not yet
//   handled, against what the connection charges it (its bytes and the
//   fixed overhead per frame);
// - 12 MiB of such frames written by a stand-in server on loopback, which
//   then closes, read by the connection's own socket while a receiver takes
//   the time of a slow window over each frame (10 MB/s, slower than the
//   socket brings them, so that the waiting frames reach the bound): the
//   growth of the resident size at its highest while the burst is handled
//   and after it (as the allocator keeps it, and once it gives back what is
//   free), the longest event-loop turn, the total time against reading the
//   same bytes with a plain socket, and whether every frame was handled, in
//   order, before the loss.
// LK_BENCH_QUICK=1 sends 2 MiB instead, so that CI runs it briefly.

#include "AttachedServer.h"
#include "HeapCounter.h"
#include "QuickRun.h"
#include "Resident.h"
#include "TurnProbe.h"
#include "server/Server.h"
#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

const qint64 kBurstBytes = (bench::QuickRun() ? 2 : 12) * 1024 * 1024;
// Frames queued at once to measure what one of them holds.
constexpr int kMeasuredFrames = 2000;
// What the stand-in hands its socket at a time, once the last piece is sent.
constexpr qint64 kWriteAhead = 1024 * 1024;
// glibc's header in front of every block, which usable sizes leave out.
constexpr long long kBlockHeader = 8;
// How fast the receiver of the burst takes the frames' bytes.
constexpr double kHandledBytesPerSecond = 10e6;

double Mb(long long i_bytes)
{
    return double(i_bytes) / (1024.0 * 1024.0);
}

// A wish-list wait (104) carrying the frame's number, padded to the size:
// 12 bytes is the smallest frame that carries a number.
QByteArray NumberedFrame(quint32 i_number, int i_size)
{
    QByteArray frame(i_size, 'p');
    qToLittleEndian(quint32(i_size - 4), frame.data());
    qToLittleEndian(quint32(104), frame.data() + 4);
    qToLittleEndian(i_number, frame.data() + 8);
    return frame;
}

QByteArray Burst(int i_frameSize, int i_frames)
{
    QByteArray bytes;
    bytes.reserve(i_frameSize * i_frames);
    for (int n = 0; n < i_frames; ++n)
        bytes += NumberedFrame(quint32(n), i_frameSize);
    return bytes;
}

int FramesInBurst(int i_frameSize)
{
    return int(kBurstBytes / i_frameSize);
}

std::unique_ptr<Server> FreshServer()
{
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    auto server = std::make_unique<Server>();
    ServerTestAccess::SetLoggedIn(*server);
    return server;
}

struct HeapFigures {
    double m_heldPerFrame = 0, m_chargedPerFrame = 0;
};
std::map<int, HeapFigures> heapFigures;

// The heap the waiting frames hold, headers included, per frame.
void BM_WaitingFrameHeap(benchmark::State& io_state)
{
    const int size = int(io_state.range(0));
    const QByteArray bytes = Burst(size, kMeasuredFrames);
    for (auto _ : io_state) {
        auto server = FreshServer();
        bench::HeapCount held;
        {
            const bench::HeapWindow window;
            ServerTestAccess::Queue(*server, bytes);
            held = window.Delta();
        }
        heapFigures[size].m_heldPerFrame =
            double(held.m_bytes + kBlockHeader * held.m_blocks) / kMeasuredFrames;
        heapFigures[size].m_chargedPerFrame = double(ServerTestAccess::QueuedMemory(*server)) / kMeasuredFrames;
    }
}

// A stand-in server that writes the bytes as its socket drains, then closes.
class StandIn {
public:
    explicit StandIn(QByteArray i_bytes) : m_bytes(std::move(i_bytes)) { m_listener.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return m_listener.serverPort(); }
    bool Accept()
    {
        if (!m_listener.waitForNewConnection(10000))
            return false;
        mp_socket.reset(m_listener.nextPendingConnection());
        QObject::connect(mp_socket.get(), &QTcpSocket::bytesWritten, [this] { WriteMore(); });
        return true;
    }
    void Start() { WriteMore(); }

private:
    void WriteMore()
    {
        // One write of the whole piece: the socket hands the system one
        // written piece per event-loop turn.
        if (m_sent < m_bytes.size() && mp_socket->bytesToWrite() == 0) {
            const int count = int(std::min<qint64>(kWriteAhead, m_bytes.size() - m_sent));
            mp_socket->write(m_bytes.constData() + m_sent, count);
            m_sent += count;
        }
        if (m_sent == m_bytes.size() && !m_closing) {
            m_closing = true;
            mp_socket->disconnectFromHost();
        }
    }

    QTcpServer m_listener;
    std::unique_ptr<QTcpSocket> mp_socket;
    QByteArray m_bytes;
    qint64 m_sent = 0;
    bool m_closing = false;
};

// Keeps the thread busy for as long as a slow window would take over a frame.
void SpendOnFrame(int i_size)
{
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(double(i_size) / kHandledBytesPerSecond);
    while (std::chrono::steady_clock::now() < until) {
    }
}

struct BurstFigures {
    double m_peakMb = 0, m_afterMb = 0, m_trimmedMb = 0, m_totalMs = 0, m_longestTurnMs = 0, m_plainMs = 0, m_mostChargedMb = 0;
    bool m_allInOrderBeforeLoss = false;
};
std::map<int, BurstFigures> burstFigures;

// The highest resident size while the event loop turns, from a start where
// the allocator has given back what earlier work freed.
class ResidentPeak {
public:
    ResidentPeak() : m_start((malloc_trim(0), bench::ResidentBytes())), m_peak(m_start)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_peak = std::max(m_peak, bench::ResidentBytes()); });
        m_timer.start();
    }
    long long Start() const { return m_start; }
    long long Peak() const { return std::max(m_peak, bench::ResidentBytes()); }

private:
    QTimer m_timer;
    long long m_start;
    long long m_peak;
};

// The same bytes read by a plain socket until the stand-in closes it.
double PlainReadMs(const QByteArray& i_bytes)
{
    StandIn standIn(i_bytes);
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, standIn.Port());
    if (!reader.waitForConnected(10000) || !standIn.Accept())
        return 0;
    QEventLoop loop;
    QObject::connect(&reader, &QTcpSocket::readyRead, [&] { reader.readAll(); });
    QObject::connect(&reader, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    const bench::TurnProbe clock;
    standIn.Start();
    loop.exec();
    return clock.ElapsedMs();
}

void BM_BurstThenClose(benchmark::State& io_state)
{
    const int size = int(io_state.range(0));
    const int frames = FramesInBurst(size);
    const QByteArray bytes = Burst(size, frames);
    for (auto _ : io_state) {
        BurstFigures& figures = burstFigures[size];
        figures.m_plainMs = PlainReadMs(bytes);
        auto server = FreshServer();
        StandIn standIn(bytes);
        if (!ServerTestAccess::Attach(*server, standIn.Port()) || !standIn.Accept()) {
            io_state.SkipWithError("the stand-in server was not reached");
            return;
        }
        QEventLoop loop;
        quint32 next = 0;
        bool inOrder = true;
        qint64 mostCharged = 0;
        QObject::connect(server.get(), &Server::WishListWait, [&](uint i_number) {
            inOrder = inOrder && i_number == next;
            ++next;
            mostCharged = std::max(mostCharged, ServerTestAccess::QueuedMemory(*server));
            SpendOnFrame(size);
        });
        QObject::connect(server.get(), &Server::Disconnected, &loop, [&] {
            figures.m_allInOrderBeforeLoss = inOrder && next == quint32(frames);
            loop.quit();
        });
        const ResidentPeak resident;
        bench::TurnProbe probe;
        standIn.Start();
        loop.exec();
        figures.m_totalMs = probe.ElapsedMs();
        probe.Settle(200);
        figures.m_longestTurnMs = probe.LongestMs();
        figures.m_peakMb = Mb(resident.Peak() - resident.Start());
        figures.m_afterMb = Mb(bench::ResidentBytes() - resident.Start());
        malloc_trim(0);
        figures.m_trimmedMb = Mb(bench::ResidentBytes() - resident.Start());
        figures.m_mostChargedMb = Mb(mostCharged);
        io_state.SetIterationTime(figures.m_totalMs / 1e3);
        if (!figures.m_allInOrderBeforeLoss)
            io_state.SkipWithError("a frame was lost, out of order, or handled after the loss");
    }
    io_state.SetItemsProcessed(io_state.iterations() * frames);
}

BENCHMARK(BM_WaitingFrameHeap)->Arg(12)->Arg(20000)->Iterations(1);
BENCHMARK(BM_BurstThenClose)->Arg(12)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Report()
{
    std::printf("\nWaiting frames (bound %.1f MiB, charged %lld bytes per frame beside its own):\n",
                Mb(ServerTestAccess::MaxQueuedMemory()), static_cast<long long>(ServerTestAccess::WaitingFrameOverhead()));
    for (const auto& [size, heap] : heapFigures) {
        std::printf("  %5d-byte frames: %.0f bytes of heap held per waiting frame, %.0f charged "
                    "(held beside its %d bytes of body: %.0f)\n",
                    size, heap.m_heldPerFrame, heap.m_chargedPerFrame, size - 4, heap.m_heldPerFrame - (size - 4));
    }
    std::printf("Bursts of %.0f MiB, then the close:\n", Mb(kBurstBytes));
    for (const auto& [size, burst] : burstFigures) {
        std::printf("  %5d-byte frames: at most %.1f MiB charged to waiting frames; "
                    "resident growth %.1f MiB at the peak (goal <= 32 MB), %.1f MiB after (%.1f MiB once the "
                    "allocator gives back what is free); "
                    "total %.0f ms, %.1f x a plain socket reading the bytes; longest event-loop turn %.1f ms "
                    "(goal <= 50); every frame handled in order before the loss: %s\n",
                    size, burst.m_mostChargedMb, burst.m_peakMb, burst.m_afterMb, burst.m_trimmedMb, burst.m_totalMs,
                    burst.m_plainMs > 0 ? burst.m_totalMs / burst.m_plainMs : 0.0, burst.m_longestTurnMs,
                    burst.m_allInOrderBeforeLoss ? "yes" : "NO");
    }
}

} // namespace

int main(int i_argc, char** i_argv)
{
    QCoreApplication application(i_argc, i_argv);
    // No message goes to the stand-in: the frames of the burst ask for no answer.
    g_showIsOver = true;
    benchmark::Initialize(&i_argc, i_argv);
    benchmark::RunSpecifiedBenchmarks();
    Report();
    return 0;
}

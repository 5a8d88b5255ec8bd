// Transfer worker benchmark, over loopback and from sparse files:
// - one unthrottled upload worker feeding one download worker, against a
//   plain blocking socket copy with the same 8192-byte buffer, alternating in
//   the same run (counter "ratio", the workers' speed over the plain copy's);
// - a total upload limit held by one transfer and shared by 20, the rate
//   measured by the receivers (counter "held", measured over the limit);
// - 50 transfers (50 uploads feeding 50 downloads), unthrottled and under a
//   total limit of 50 MiB/s, running while the GUI thread's 10 ms timer
//   measures its worst lateness (counter "worst_ms"), and the longest single
//   stop of a running worker ("stop_ms"); the same timer with no transfer
//   is the baseline, the lateness that the machine's own load causes.
// LK_BENCH_QUICK=1 shrinks the file, the measuring windows and the run.

#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Settings.h"
#include "transfers/DownloadThread.h"
#include "transfers/SpeedLimit.h"
#include "transfers/TransferQueueManager.h"
#include "transfers/UploadThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChunk = 8192;

double Seconds(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - i_start).count();
}

qint64 FileBytes()
{
    return bench::QuickRun() ? qint64(32) << 20 : qint64(1) << 30;
}

// One sparse file for every run: it reads as zeros from the page cache.
const QString& SourceFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/source.bin";
    static const bool made = [] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30);
    }();
    Q_UNUSED(made);
    return path;
}

// Two connected loopback sockets, without parents.
bool ConnectPair(QTcpSocket*& o_sender, QTcpSocket*& o_receiver)
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost))
        return false;
    o_sender = new QTcpSocket;
    o_sender->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!listener.waitForNewConnection(5000) || !o_sender->waitForConnected(5000))
        return false;
    o_receiver = listener.nextPendingConnection();
    o_receiver->setParent(nullptr);
    return true;
}

void MakeBlocking(int i_descriptor)
{
    fcntl(i_descriptor, F_SETFL, fcntl(i_descriptor, F_GETFL) & ~O_NONBLOCK);
}

bool ReadAll(int i_descriptor, char* op_bytes, int i_count)
{
    for (int got = 0; got < i_count;) {
        const ssize_t read = ::recv(i_descriptor, op_bytes + got, size_t(i_count - got), 0);
        if (read <= 0)
            return false;
        got += int(read);
    }
    return true;
}

// The downloader's side of the start, on a raw socket: the request number
// in, the offset 0 out.
bool AnswerWithOffsetZero(int i_descriptor)
{
    char request[4];
    char offset[8] = {};
    return ReadAll(i_descriptor, request, 4) && ::send(i_descriptor, offset, 8, MSG_NOSIGNAL) == 8;
}

// Receives until the connection closes, counting the bytes.
void Drain(int i_descriptor, std::atomic<qint64>& io_count)
{
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t read = ::recv(i_descriptor, buffer.data(), buffer.size(), 0);
        if (read <= 0)
            return;
        io_count += read;
    }
}

UploadThread* StartUpload(QTcpSocket* ip_socket, SpeedLimit* ip_limit)
{
    auto* file = new QFile(SourceFile());
    file->open(QIODevice::ReadOnly);
    auto* thread = new UploadThread(ip_socket, file, 1);
    thread->SetSpeedLimit(ip_limit);
    ip_socket->moveToThread(thread);
    thread->start();
    return thread;
}

void EndUpload(UploadThread* ip_thread)
{
    ip_thread->SignalExit();
    ip_thread->wait();
    delete ip_thread->Socket();
    delete ip_thread->File();
    delete ip_thread;
}

// The plain copy: a file read in 8192-byte blocks and sent on a blocking
// socket, received in 8192-byte blocks and written to /dev/null. Returns the
// seconds it took, or a negative number without a connection.
double PlainSocketCopy(qint64 i_total)
{
    QTcpSocket* sender = nullptr;
    QTcpSocket* receiver = nullptr;
    if (!ConnectPair(sender, receiver))
        return -1;
    const int out = int(sender->socketDescriptor());
    const int in = int(receiver->socketDescriptor());
    MakeBlocking(out);
    MakeBlocking(in);
    const auto start = std::chrono::steady_clock::now();
    std::thread sending([&] {
        const int source = ::open(SourceFile().toLocal8Bit().constData(), O_RDONLY);
        std::vector<char> buffer(kChunk);
        for (qint64 sent = 0; sent < i_total; sent += kChunk) {
            if (::read(source, buffer.data(), kChunk) != kChunk)
                break;
            for (int handed = 0; handed < kChunk;)
                handed += int(::send(out, buffer.data() + handed, size_t(kChunk - handed), MSG_NOSIGNAL));
        }
        ::close(source);
    });
    const int sink = ::open("/dev/null", O_WRONLY);
    std::vector<char> buffer(kChunk);
    for (qint64 got = 0; got < i_total;) {
        const ssize_t read = ::recv(in, buffer.data(), kChunk, 0);
        if (read <= 0 || ::write(sink, buffer.data(), size_t(read)) != read)
            break;
        got += read;
    }
    sending.join();
    ::close(sink);
    const double seconds = Seconds(start);
    delete sender;
    delete receiver;
    return seconds;
}

// One upload worker feeds one download worker, as between two clients.
double WorkerCopy(qint64 i_total)
{
    QTcpSocket* sender = nullptr;
    QTcpSocket* receiver = nullptr;
    if (!ConnectPair(sender, receiver))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    UploadThread* upload = StartUpload(sender, nullptr);
    while (receiver->bytesAvailable() < 4)
        receiver->waitForReadyRead(1000);
    receiver->read(4);
    char offset[8] = {};
    receiver->write(offset, 8);
    receiver->flush();
    auto* sink = new QFile("/dev/null");
    sink->open(QIODevice::WriteOnly);
    auto* download = new DownloadThread(receiver, sink, i_total, 0);
    receiver->moveToThread(download);
    download->start();
    download->wait();
    const double seconds = Seconds(start);
    EndUpload(upload);
    delete receiver;
    delete sink;
    delete download;
    return seconds;
}

// Each iteration runs the plain copy and then the workers' copy of the same
// bytes, so that both see the same load; "ratio" is the workers' speed over
// the plain copy's, summed over the iterations.
void WorkersAgainstPlainCopy(benchmark::State& io_state)
{
    const qint64 total = FileBytes();
    double plain = 0;
    double workers = 0;
    for (auto _ : io_state) {
        const double plainSeconds = PlainSocketCopy(total);
        const double workerSeconds = WorkerCopy(total);
        if (plainSeconds < 0 || workerSeconds < 0) {
            io_state.SkipWithError("no loopback connection");
            return;
        }
        plain += plainSeconds;
        workers += workerSeconds;
        io_state.SetIterationTime(workerSeconds);
    }
    io_state.SetBytesProcessed(io_state.iterations() * total);
    io_state.counters["plain_MiBps"] = double(total) * io_state.iterations() / plain / (1 << 20);
    io_state.counters["ratio"] = plain / workers;
}

// A total limit of 2000 KiB/s over N uploads, each with its share; raw
// receivers count what arrives after a second of warming up. "held" is the
// total rate over the limit, "spread" the gap between the fastest and the
// slowest transfer over their mean.
void LimitHeld(benchmark::State& io_state)
{
    const int transfers = int(io_state.range(0));
    const int limitKiB = 2000;
    const auto window = std::chrono::seconds(bench::QuickRun() ? 2 : 20);
    SpeedLimit limit;
    limit.Apply(limitKiB, limitKiB / transfers);
    for (auto _ : io_state) {
        std::vector<UploadThread*> uploads;
        std::vector<QTcpSocket*> receivers;
        std::vector<std::thread> drains;
        std::vector<std::atomic<qint64>> received(static_cast<size_t>(transfers));
        for (int n = 0; n < transfers; ++n) {
            QTcpSocket* sender = nullptr;
            QTcpSocket* receiver = nullptr;
            if (!ConnectPair(sender, receiver)) {
                io_state.SkipWithError("no loopback connection");
                return;
            }
            receivers.push_back(receiver);
            uploads.push_back(StartUpload(sender, &limit));
            const int descriptor = int(receiver->socketDescriptor());
            MakeBlocking(descriptor);
            std::atomic<qint64>& count = received[size_t(n)];
            drains.emplace_back([descriptor, &count] {
                if (AnswerWithOffsetZero(descriptor))
                    Drain(descriptor, count);
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<qint64> before;
        for (const std::atomic<qint64>& count : received)
            before.push_back(count.load());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        qint64 total = 0;
        qint64 fastest = 0;
        qint64 slowest = std::numeric_limits<qint64>::max();
        for (size_t n = 0; n < received.size(); ++n) {
            const qint64 moved = received[n].load() - before[n];
            total += moved;
            fastest = std::max(fastest, moved);
            slowest = std::min(slowest, moved);
        }
        const double seconds = Seconds(start);
        io_state.SetIterationTime(seconds);
        io_state.counters["held"] = double(total) / seconds / (limitKiB * 1024.0);
        io_state.counters["spread"] = double(fastest - slowest) * transfers / double(std::max<qint64>(total, 1));
        for (QTcpSocket* receiver : receivers)
            ::shutdown(int(receiver->socketDescriptor()), SHUT_RDWR);
        for (std::thread& drain : drains)
            drain.join();
        for (UploadThread* upload : uploads)
            EndUpload(upload);
        for (QTcpSocket* receiver : receivers)
            delete receiver;
    }
}

// The store as the main window has it when the transfer manager is made.
std::unique_ptr<TransferQueueManager> FreshManager()
{
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    SharesSchema::Declare();
    return std::make_unique<TransferQueueManager>();
}

// N uploads feed N downloads through the manager's hand-over; their
// progress reports reach its slots while a 10 ms timer measures lateness.
// The arguments are N and the total upload limit in KiB/s (0: none),
// divided among the N running uploads.
void GuiLatenessUnderFiftyTransfers(benchmark::State& io_state)
{
    const int transfers = int(io_state.range(0));
    const int runMs = bench::QuickRun() ? 1000 : 10000;
    auto manager = FreshManager();
    const Item uploading = d.GetType("upload_entry_status")->GetItem(Value("uploading"));
    const Item downloading = d.GetType("download_entry_status")->GetItem(Value("downloading"));
    for (auto _ : io_state) {
        std::vector<Item> uploads;
        std::vector<Item> downloads;
        for (int n = 0; n < transfers; ++n) {
            QTcpSocket* sender = nullptr;
            QTcpSocket* receiver = nullptr;
            if (!ConnectPair(sender, receiver)) {
                io_state.SkipWithError("no loopback connection");
                return;
            }
            auto* file = new QFile(SourceFile());
            file->open(QIODevice::ReadOnly);
            uploads.push_back(d.GetType("upload_entry")->NewItem());
            uploads.back() += uploading;
            manager->StartWorker(TransferDirection::Upload, uploads.back(), new UploadThread(sender, file, n), 0);
            while (receiver->bytesAvailable() < 4)
                receiver->waitForReadyRead(1000);
            receiver->read(4);
            char offset[8] = {};
            receiver->write(offset, 8);
            receiver->flush();
            auto* sink = new QFile("/dev/null");
            sink->open(QIODevice::WriteOnly);
            downloads.push_back(d.GetType("download_entry")->NewItem());
            downloads.back() += downloading;
            manager->StartWorker(TransferDirection::Download, downloads.back(),
                                 new DownloadThread(receiver, sink, qint64(4) << 30, 0), 0);
        }
        manager->SetUploadSpeedLimit(int(io_state.range(1)));
        manager->EnableUploadSpeedLimit(io_state.range(1) > 0);
        qint64 worstMs = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worstMs = std::max(worstMs, now - last - 10);
            last = now;
        });
        tick.start(10);
        QEventLoop loop;
        QTimer::singleShot(runMs, &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        io_state.SetIterationTime(double(clock.elapsed()) / 1000);
        io_state.counters["worst_ms"] = double(worstMs);
        qint64 stopMs = 0;
        for (std::vector<Item>* entries : {&downloads, &uploads}) {
            const TransferDirection direction =
                entries == &uploads ? TransferDirection::Upload : TransferDirection::Download;
            for (const Item& entry : *entries) {
                QElapsedTimer stop;
                stop.start();
                manager->ReleaseWorker(direction, entry);
                stopMs = std::max(stopMs, stop.elapsed());
                entry.Remove();
            }
        }
        io_state.counters["stop_ms"] = double(stopMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    manager.reset();
    d.Reset();
}

} // namespace

BENCHMARK(WorkersAgainstPlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LimitHeld)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GuiLatenessUnderFiftyTransfers)
    ->Args({0, 0})
    ->Args({50, 0})
    ->Args({50, 51200})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

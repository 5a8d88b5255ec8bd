// End-to-end download between two client processes on loopback: the real
// program, in a process of its own with its own home folder, shares one file
// of 1 GiB, and the main window of this process, logged in beside it to the
// fake central server, downloads it, from the queued download to the file
// in the complete folder. Each repetition also copies the same file through
// a plain socket between two processes (a child of this one reads it from
// disk and writes it to the socket; this one reads and writes it to disk),
// so every ratio compares runs made side by side. The two copies take turns
// going first, and before each one the disk is synced and the earlier
// copy's target dropped, so that the writeback of one does not land in the
// time of the next. Reported: min, median and max over the repetitions of
// the plain copy's time over the download's (1.0: as fast as the plain
// copy); the goal is 0.8 or more. LK_BENCH_QUICK=1 shrinks the file to
// 16 MiB.

#include "QuickRun.h"
#include "Spread.h"

#include "store/Settings.h"
#include "support/DownloaderSteps.h"
#include "support/EndToEnd.h"
#include "transfers/TransferQueueManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kChunk = qint64(1) << 20;
const char kSendFlag[] = "--send-file";
const char kFileName[] = "big.bin";
// Nothing here may take longer than this, whatever the machine.
constexpr int kTimeoutMs = 600000;

qint64 TotalBytes()
{
    return bench::QuickRun() ? qint64(16) << 20 : qint64(1) << 30;
}

int Repetitions()
{
    return bench::QuickRun() ? 2 : 7;
}

// Before a timed copy: what earlier copies left dirty goes to the disk now,
// and the file they wrote leaves the disk and the page cache.
void SettleDisk(const QString& i_written)
{
    ::sync();
    if (i_written.isEmpty())
        return;
    const int descriptor = ::open(QFile::encodeName(i_written).constData(), O_RDONLY);
    if (descriptor >= 0) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
    }
    QFile::remove(i_written);
    ::sync();
}

double Seconds(Clock::time_point i_start)
{
    return std::chrono::duration<double>(Clock::now() - i_start).count();
}

// Pseudo-random bytes, written a chunk at a time.
bool MakeBigFile(const QString& i_path, qint64 i_size)
{
    QFile file(i_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> chunk(static_cast<size_t>(kChunk / 4));
    QRandomGenerator random(7);
    for (qint64 written = 0; written < i_size; written += kChunk) {
        random.fillRange(chunk.data(), qsizetype(chunk.size()));
        const qint64 size = std::min(kChunk, i_size - written);
        if (file.write(reinterpret_cast<const char*>(chunk.data()), size) != size)
            return false;
    }
    return true;
}

// The plain copy's sending side: the file, read a chunk at a time, written
// to a blocking socket.
int RunFileSender(const char* ip_path, quint16 i_port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(i_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 1;
    QFile file(QString::fromLocal8Bit(ip_path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    std::vector<char> chunk(static_cast<size_t>(kChunk));
    for (qint64 count; (count = file.read(chunk.data(), kChunk)) > 0;) {
        for (qint64 sent = 0; sent < count;) {
            const ssize_t written = ::write(socket, chunk.data() + sent, size_t(count - sent));
            if (written <= 0)
                return 1;
            sent += written;
        }
    }
    ::close(socket);
    return 0;
}

// The plain copy's receiving side, timed from the first byte to the last
// written to disk; the child's start and connection do not count.
double PlainCopy(const QString& i_source, const QString& i_target)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(QCoreApplication::applicationFilePath(),
                 {kSendFlag, i_source, QString::number(ntohs(address.sin_port))});
    const int socket = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    QFile file(i_target);
    file.open(QIODevice::WriteOnly);
    std::vector<char> chunk(static_cast<size_t>(kChunk));
    Clock::time_point start;
    qint64 received = 0;
    for (ssize_t count; (count = ::read(socket, chunk.data(), chunk.size())) > 0;) {
        if (received == 0)
            start = Clock::now();
        received += count;
        file.write(chunk.data(), count);
    }
    file.close();
    const double seconds = Seconds(start);
    ::close(socket);
    sender.waitForFinished(kTimeoutMs);
    return received == TotalBytes() ? seconds : 0;
}

// Both clients and the file, made once for every repetition.
struct Network {
    Network()
    {
        m_ready = m_clients.StartBob();
        if (!m_ready)
            return;
        Settings::Set("download_folder", m_downloads.path());
        m_ready = MakeBigFile(Source(), TotalBytes()) && m_clients.StartAlice();
    }

    ~Network() { m_clients.Stop(); }

    QString Source() { return m_clients.Alice().ShareFolder() + "/" + kFileName; }

    // From the queued download to the file in the complete folder; the
    // entry goes afterwards, and the file is left at i_written for the
    // next settling of the disk.
    double Download(QString& o_written)
    {
        const std::string folder = QString(m_clients.Alice().ShareFolder()).replace('/', '\\').toStdString();
        const Clock::time_point start = Clock::now();
        const Item entry =
            transferQueueManager->AddDownload("alice", kFileName, folder, TotalBytes(), true, 0, std::string());
        const bool complete = DownloaderSteps::WaitForStatus(entry, "complete", kTimeoutMs);
        const double seconds = Seconds(start);
        o_written = DownloaderSteps::CompletePath(entry);
        const bool whole = QFileInfo(o_written).size() == TotalBytes();
        transferQueueManager->RemoveDownload(entry);
        return complete && whole ? seconds : 0;
    }

    QTemporaryDir m_downloads;
    EndToEndClients m_clients;
    bool m_ready = false;
};

Network* g_network = nullptr;

void DownloadVsPlainCopy(benchmark::State& io_state)
{
    if (!g_network->m_ready) {
        io_state.SkipWithError("the two clients did not start");
        return;
    }
    const QString source = g_network->Source();
    const QString target = g_network->m_downloads.path() + "/plain.bin";
    static int repetition = 0;
    const bool plainFirst = repetition++ % 2 == 0;
    double ratio = 0;
    for (auto _ : io_state) {
        QString downloaded;
        double plain = 0;
        double download = 0;
        for (const bool plainTurn : {plainFirst, !plainFirst}) {
            SettleDisk(downloaded);
            SettleDisk(target);
            if (plainTurn)
                plain = PlainCopy(source, target);
            else
                download = g_network->Download(downloaded);
        }
        SettleDisk(downloaded);
        SettleDisk(target);
        if (plain <= 0 || download <= 0) {
            io_state.SkipWithError("a copy did not arrive whole");
            return;
        }
        io_state.SetIterationTime(download);
        io_state.counters["plain_s"] = plain;
        ratio = plain / download;
    }
    io_state.SetBytesProcessed(io_state.iterations() * TotalBytes());
    io_state.counters["vs_plain"] = ratio;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kSendFlag) == 0)
        return RunFileSender(argv[2], quint16(std::atoi(argv[3])));
    // The main window runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (IsProfileWriterRun(argc, argv))
        return RunProfileWriter(argc, argv);
    Network network;
    g_network = &network;
    bench::RepeatedRuns(benchmark::RegisterBenchmark("DownloadVsPlainCopy", DownloadVsPlainCopy), Repetitions());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_network = nullptr;
    return 0;
}

// A share-list flood: a peer asks for the share list 100 times in a row over
// one connection while the client shares 100 000 files (LK_BENCH_QUICK=1:
// 5 000), and a second peer asks for the user information meanwhile. The
// peers run in a child process on loopback and read everything they get.
// Reported: how long the second peer waited (target: within 1 s), how many
// of the 100 replies came and how long they took, the longest event-loop
// turn of the client (the longest gap between two ticks of a 5 ms probe
// timer, and the most processor time the GUI thread spent between two
// ticks, which a busy machine does not inflate), and its resident memory: at the start, at its peak, and 10 s
// after the last reply (targets: peak <= start + 100 MB, back within 20 MB
// of the start). Not a Google Benchmark loop: the flood runs once.

#include "support/NoServerLink.h"
#include "QuickRun.h"
#include "Resident.h"
#include "ThreadCpu.h"
#include "ShareMerge.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const char* const kPeersFlag = "--peers";
constexpr int kRequests = 100;
constexpr qint64 kSettleMs = 10000;

double Mb(long long i_bytes)
{
    return double(i_bytes) / (1024.0 * 1024.0);
}

// --- The peers' side (child process) ---

QByteArray Frame(const QByteArray& i_body)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(i_body.size()), frame.data());
    return frame + i_body;
}

QByteArray U32(quint32 i_value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(i_value, bytes.data());
    return bytes;
}

QByteArray Str(const QByteArray& i_text)
{
    return U32(quint32(i_text.size())) + i_text;
}

QByteArray Init(const QByteArray& i_user)
{
    return Frame(QByteArray(1, char(PM_CONNECTION_INIT)) + Str(i_user) + Str("P") + U32(0));
}

// Cuts the complete frames out of what a peer has read; returns their codes.
std::vector<quint32> TakeFrames(QByteArray& io_buffer)
{
    std::vector<quint32> codes;
    int at = 0;
    while (io_buffer.size() - at >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(io_buffer.constData() + at);
        if (io_buffer.size() - at - 4 < qint64(length))
            break;
        codes.push_back(qFromLittleEndian<quint32>(io_buffer.constData() + at + 4));
        at += 4 + int(length);
    }
    io_buffer.remove(0, at);
    return codes;
}

bool Connect(QTcpSocket& io_socket, quint16 i_port)
{
    io_socket.connectToHost(QHostAddress::LocalHost, i_port);
    return io_socket.waitForConnected(10000);
}

int RunPeers(quint16 i_port)
{
    QTcpSocket flooder, asker;
    if (!Connect(flooder, i_port) || !Connect(asker, i_port))
        return 1;
    QByteArray requests = Init("flooder");
    for (int i = 0; i < kRequests; ++i)
        requests += Frame(U32(PM_GET_SHARED_FILE_LIST));
    QElapsedTimer clock;
    clock.start();
    flooder.write(requests);
    QByteArray fromFlooder, fromAsker;
    int replies = 0;
    double askedAt = -1, answeredAt = -1, lastReplyAt = -1;
    while (clock.elapsed() < 300000 && (replies < kRequests || answeredAt < 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (flooder.state() != QAbstractSocket::ConnectedState && replies < kRequests)
            break;
        fromFlooder += flooder.readAll();
        for (const quint32 code : TakeFrames(fromFlooder))
            if (code == PM_SHARED_FILE_LIST) {
                ++replies;
                lastReplyAt = clock.nsecsElapsed() / 1e6;
            }
        // The second peer asks once the flood is under way.
        if (askedAt < 0 && clock.elapsed() >= 200) {
            asker.write(Init("asker") + Frame(U32(PM_USER_INFO_REQUEST)));
            askedAt = clock.nsecsElapsed() / 1e6;
        }
        fromAsker += asker.readAll();
        for (const quint32 code : TakeFrames(fromAsker))
            if (code == PM_USER_INFO_REPLY && answeredAt < 0)
                answeredAt = clock.nsecsElapsed() / 1e6;
    }
    std::printf("%d %.1f %.1f\n", replies, answeredAt < 0 ? -1.0 : answeredAt - askedAt, lastReplyAt);
    std::fflush(stdout);
    return 0;
}

// --- The client's side ---

// Answers a user-information request as the user list does.
void AnswerUserInfo(PeerMessenger& io_messenger, const QString& i_user)
{
    MemStream reply;
    reply.Write(quint32(PM_USER_INFO_REPLY));
    reply.Write(QString("A benchmark"));
    reply.Write(quint8(0));
    reply.Write(quint32(2));
    reply.Write(quint32(0));
    reply.Write(quint8(1));
    io_messenger.SendMessage(i_user, reply);
}

// The longest gap between two ticks of a fast timer (with the processor
// time the thread spent in it: on a busy machine a gap may be mostly time
// spent waiting for a processor), the gaps past 50 ms, and the peak
// resident memory seen at the ticks.
class Probe {
public:
    Probe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_lastCpuMs = bench::ThreadCpuMs();
        m_timer.start();
    }
    void Tick()
    {
        m_peak = std::max(m_peak, bench::ResidentBytes());
        if (m_stopped)
            return;
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double cpu = bench::ThreadCpuMs();
        if (now - m_lastMs > 50)
            ++m_longGaps;
        if (cpu - m_lastCpuMs > m_busiestCpuMs) {
            m_busiestCpuMs = cpu - m_lastCpuMs;
            m_busiestAtMs = m_lastMs;
        }
        if (now - m_lastMs > m_longestMs) {
            m_longestMs = now - m_lastMs;
            m_longestCpuMs = cpu - m_lastCpuMs;
            m_longestAtMs = m_lastMs;
        }
        m_lastMs = now;
        m_lastCpuMs = cpu;
    }
    void Report() const
    {
        std::printf("  longest event-loop turn: %.1f ms (%.1f ms of it on the processor), %.0f ms into the flood; "
                    "%d turns over 50 ms (target: none)\n",
                    m_longestMs, m_longestCpuMs, m_longestAtMs, m_longGaps);
        std::printf("  most processor time within one turn: %.1f ms, %.0f ms into the flood (what the turn costs on an "
                    "idle machine)\n",
                    m_busiestCpuMs, m_busiestAtMs);
    }
    long long Peak() const { return m_peak; }
    // Gaps count until here; the peak goes on being sampled.
    void Stop() { m_stopped = true; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_lastMs = 0;
    double m_lastCpuMs = 0;
    double m_longestMs = 0;
    double m_longestCpuMs = 0;
    double m_longestAtMs = 0;
    double m_busiestCpuMs = 0;
    double m_busiestAtMs = 0;
    int m_longGaps = 0;
    long long m_peak = 0;
    bool m_stopped = false;
};

void RunUntil(const std::function<bool()>& i_done)
{
    while (!i_done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

int RunClient()
{
    Settings::DeclareTypes();
    Server::CreateData();
    Settings::Set("username", "me");
    Settings::Set("listening_port", "0");
    auto* messenger = new PeerMessenger(std::make_unique<NoServerLink>());
    auto* manager = new SharedFoldersManager(nullptr);
    messenger->SetSharedFilesSource(manager);
    QObject::connect(messenger, &PeerMessenger::UserInfoRequested,
                     [messenger](const QString& i_user) { AnswerUserInfo(*messenger, i_user); });
    messenger->DataLoaded();
    const int files = bench::QuickRun() ? 5000 : 100000;
    bench::MergePublicShare(*manager, "/srv/list", files);
    // The merge's freed pages go back first, as the program leaves them.
    QMetaObject::invokeMethod(&manager->Scanner(), &FileScanner::ReleaseFreedMemory, Qt::BlockingQueuedConnection);
    const long long start = bench::ResidentBytes();

    QProcess peers;
    peers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peers.start(QCoreApplication::applicationFilePath(), {kPeersFlag, QString::number(messenger->ListeningPort())});
    Probe probe;
    RunUntil([&] { return peers.state() == QProcess::NotRunning; });
    probe.Stop();
    QElapsedTimer settle;
    settle.start();
    RunUntil([&] { return settle.elapsed() >= kSettleMs; });
    const long long after = bench::ResidentBytes();

    int replies = 0;
    double infoMs = -1, lastReplyMs = -1;
    if (std::sscanf(peers.readAllStandardOutput().constData(), "%d %lf %lf", &replies, &infoMs, &lastReplyMs) != 3)
        std::printf("the peers' process reported nothing\n");
    std::printf("%d share-list requests over one connection at %d shared files:\n", kRequests, files);
    std::printf("  the other peer's user information came after %.1f ms (target: within 1000 ms)\n", infoMs);
    std::printf("  %d of %d replies came, the last %.0f ms after the requests\n", replies, kRequests, lastReplyMs);
    probe.Report();
    std::printf("  resident: %.1f MB at the start, peak %.1f MB (+%.1f, target <= +100), %.1f MB %lld s after the "
                "last reply (%+.1f, target within 20)\n",
                Mb(start), Mb(probe.Peak()), Mb(probe.Peak() - start), Mb(after), kSettleMs / 1000,
                Mb(after - start));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kPeersFlag) == 0)
        return RunPeers(quint16(QByteArray(argv[2]).toUInt()));
    return RunClient();
}

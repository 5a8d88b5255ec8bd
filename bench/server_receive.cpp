// Receive path of the server connection: bytes cut into frames and dispatched
// into the item graph. A room join (14) of 20 000 users, a room list (64) of
// 10 000 rooms and 100 000 small frames, each against a baseline measured in
// the same run: the join and the list against reading the same fields into
// plain containers, the small frames against copying their bytes. Prints the
// ratios and the cost per user, room and frame at the end.
// LK_BENCH_QUICK=1 takes a tenth of every size so that CI runs it briefly.

#include "QuickRun.h"
#include "server/Server.h"
#include "store/MemStream.h"
#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QCoreApplication>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// The benchmark feeds received bytes straight to the server, as its socket would.
class ServerTestAccess {
public:
    static void SetState(Server& io_server, int i_state) { io_server.m_state = i_state; }
    static void Receive(Server& io_server, const QByteArray& i_bytes)
    {
        // In pieces of the size the socket slot reads.
        constexpr int kPiece = 64 * 1024;
        for (int at = 0; at < i_bytes.size(); at += kPiece) {
            const int count = std::min(kPiece, i_bytes.size() - at);
            io_server.ProcessReceivedBytes(i_bytes.constData() + at, count);
        }
        // The frames wait for their turns; all of them are handled now.
        while (!io_server.m_frames.IsIdle())
            QCoreApplication::sendPostedEvents(&io_server.m_frames, QEvent::MetaCall);
    }
};

namespace {

bool Quick()
{
    return bench::QuickRun();
}

int Scaled(int i_size)
{
    return Quick() ? i_size / 10 : i_size;
}

const int kJoinUsers = Scaled(20000);
const int kListRooms = Scaled(10000);
const int kSmallFrames = Scaled(100000);

QByteArray Frame(quint32 i_code, const MemStream& i_fields)
{
    QByteArray frame(8, Qt::Uninitialized);
    qToLittleEndian(quint32(4 + i_fields.GetWriteIndex()), frame.data());
    qToLittleEndian(i_code, frame.data() + 4);
    frame.append(i_fields.GetBuffer(), i_fields.GetWriteIndex());
    return frame;
}

QString Name(const char* ip_prefix, int i_index)
{
    return QString("%1%2").arg(ip_prefix).arg(i_index, 6, 10, QChar('0'));
}

QByteArray JoinFrame()
{
    MemStream fields;
    fields.Write(QString("lobby"));
    fields.Write(quint32(kJoinUsers));
    for (int n = 0; n < kJoinUsers; ++n)
        fields.Write(Name("user", n));
    fields.Write(quint32(kJoinUsers));
    for (int n = 0; n < kJoinUsers; ++n)
        fields.Write(qint32(n % 3));
    fields.Write(quint32(kJoinUsers));
    for (int n = 0; n < kJoinUsers; ++n) {
        UserStats stats;
        stats.m_averageSpeed = 1000 + n % 5000;
        stats.m_sharedFileCount = n % 700;
        stats.Write(fields);
    }
    fields.Write(quint32(kJoinUsers));
    for (int n = 0; n < kJoinUsers; ++n)
        fields.Write(qint32(0));
    fields.Write(quint32(kJoinUsers));
    for (int n = 0; n < kJoinUsers; ++n)
        fields.Write(QString(n % 2 ? "NZ" : "FR"));
    return Frame(14, fields);
}

QByteArray RoomListFrame()
{
    MemStream fields;
    fields.Write(quint32(kListRooms));
    for (int n = 0; n < kListRooms; ++n)
        fields.Write(Name("room", n));
    fields.Write(quint32(kListRooms));
    for (int n = 0; n < kListRooms; ++n)
        fields.Write(qint32(n % 300));
    for (int list = 0; list < 4; ++list)
        fields.Write(quint32(0));
    return Frame(64, fields);
}

QByteArray SmallFrames()
{
    MemStream fields;
    fields.Write(quint32(600));
    const QByteArray one = Frame(104, fields);
    QByteArray all;
    all.reserve(one.size() * kSmallFrames);
    for (int n = 0; n < kSmallFrames; ++n)
        all.append(one);
    return all;
}

// A store as the main window prepares it, and a logged-in server with no socket.
std::unique_ptr<Server> FreshServer()
{
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    auto server = std::make_unique<Server>();
    ServerTestAccess::SetState(*server, Server::StateLoggedIn);
    return server;
}

// The fields of a join read into plain containers: what any reader must do.
void ReadJoinIntoContainers(const QByteArray& i_frame)
{
    MemStream stream;
    stream.WriteBuffer(i_frame.constData() + 8, static_cast<unsigned long>(i_frame.size() - 8));
    QString room;
    std::vector<QString> users;
    std::vector<qint32> unused;
    std::vector<UserStats> stats;
    std::vector<QString> countries;
    stream.Read(room);
    stream.Read(users);
    stream.Read(unused);
    stream.Read(stats);
    stream.Read(unused);
    stream.Read(countries);
    std::set<QString> present(users.begin(), users.end());
    benchmark::DoNotOptimize(present);
}

void ReadRoomListIntoContainers(const QByteArray& i_frame)
{
    MemStream stream;
    stream.WriteBuffer(i_frame.constData() + 8, static_cast<unsigned long>(i_frame.size() - 8));
    std::vector<QString> rooms;
    std::vector<qint32> counts;
    stream.Read(rooms);
    stream.Read(counts);
    std::set<QString> known(rooms.begin(), rooms.end());
    benchmark::DoNotOptimize(known);
}

struct Figures {
    double m_join = 0, m_joinBase = 0, m_list = 0, m_listBase = 0, m_frames = 0, m_framesBase = 0;
};
Figures figures;

template <class F>
double Seconds(F&& i_work)
{
    const auto start = std::chrono::steady_clock::now();
    i_work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RoomJoin(benchmark::State& io_state)
{
    const QByteArray frame = JoinFrame();
    for (auto _ : io_state) {
        auto server = FreshServer();
        figures.m_joinBase = Seconds([&] { ReadJoinIntoContainers(frame); });
        figures.m_join = Seconds([&] { ServerTestAccess::Receive(*server, frame); });
        io_state.SetIterationTime(figures.m_join);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kJoinUsers);
}

void BM_RoomList(benchmark::State& io_state)
{
    const QByteArray frame = RoomListFrame();
    for (auto _ : io_state) {
        auto server = FreshServer();
        Settings::Set("accept_room_list", "yes");
        figures.m_listBase = Seconds([&] { ReadRoomListIntoContainers(frame); });
        figures.m_list = Seconds([&] { ServerTestAccess::Receive(*server, frame); });
        io_state.SetIterationTime(figures.m_list);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kListRooms);
}

void BM_SmallFrames(benchmark::State& io_state)
{
    const QByteArray frames = SmallFrames();
    auto server = FreshServer();
    QByteArray copy(frames.size(), Qt::Uninitialized);
    for (auto _ : io_state) {
        figures.m_framesBase = Seconds([&] {
            for (int at = 0; at < frames.size(); at += 12)
                std::memcpy(copy.data() + at, frames.constData() + at, 12);
            benchmark::DoNotOptimize(copy.data());
        });
        figures.m_frames = Seconds([&] { ServerTestAccess::Receive(*server, frames); });
        io_state.SetIterationTime(figures.m_frames);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kSmallFrames);
}

BENCHMARK(BM_RoomJoin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Quick() ? 1 : 5);
BENCHMARK(BM_RoomList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Quick() ? 1 : 5);
BENCHMARK(BM_SmallFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Quick() ? 1 : 5);

void PrintFigures()
{
    std::printf("\nLast iteration of each benchmark:\n");
    std::printf("  room join: %.0f ns per user; %.1f x reading the fields into plain containers\n",
                figures.m_join * 1e9 / kJoinUsers, figures.m_join / figures.m_joinBase);
    std::printf("  room list: %.0f ns per room; %.1f x reading the fields into plain containers\n",
                figures.m_list * 1e9 / kListRooms, figures.m_list / figures.m_listBase);
    std::printf("  small frames: %.0f ns per frame; %.1f x copying their bytes frame by frame\n",
                figures.m_frames * 1e9 / kSmallFrames, figures.m_frames / figures.m_framesBase);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The server has no socket here: nothing may be written.
    g_showIsOver = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintFigures();
    return 0;
}

// The rooms views under load, each against a baseline of the same run:
// - 10 000 room lines of 200 characters into one shown room window, which
//   reaches its size cap early and is cut again and again, the event loop
//   turning after each line as it does between lines from the socket: mean,
//   99th percentile and worst time per line, the cuts' time, and the heap
//   held over the last 5 000 lines; baseline: the same lines appended to a
//   bare text view without a cap.
// - 10 000 lines appended to a room's chat log, each opening and closing the
//   file: lines per second; baseline: the same bytes written to a file kept
//   open.
// - a room list (64) of 10 000 rooms, some with roles, listed in the Rooms
//   tab including its sort; baseline: the same frame read by the server
//   connection with no view following the store.
// - the join answer of a room of 5 000 and of 20 000 users, each listed in a
//   new room window: the time of each and their ratio.
// - a ticker list (113) of 500 tickers for a room whose wall is open: the
//   time until the wall shows them; baseline: the same frame read with no
//   wall open.
// LK_BENCH_QUICK=1 takes a tenth of every size, and 300 lines, so that CI
// runs it briefly.

#include "ChatViewLines.h"
#include "QuickRun.h"
#include "RoomsStore.h"
#include "ServerFrames.h"
#include "WidgetMain.h"
#include "server/Server.h"
#include "store/MemStream.h"
#include "store/Settings.h"
#include "views/rooms/ChatLine.h"
#include "views/rooms/ChatLog.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomWallForm.h"
#include "views/rooms/RoomsForm.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

// Feeds received bytes straight to the server, as its socket would.
class ServerTestAccess {
public:
    static void SetState(Server& io_server, int i_state) { io_server.m_state = i_state; }
    static void Receive(Server& io_server, const QByteArray& i_bytes)
    {
        io_server.ProcessReceivedBytes(i_bytes.constData(), i_bytes.size());
        // The frames wait for their turns; all of them are handled now.
        while (!io_server.m_frames.IsIdle())
            QCoreApplication::sendPostedEvents(&io_server.m_frames, QEvent::MetaCall);
    }
};

namespace {

int Scaled(int i_size)
{
    return bench::QuickRun() ? i_size / 10 : i_size;
}

const int kLines = bench::QuickRun() ? bench::kQuickChatLines : 10000;
const int kRooms = Scaled(10000);

const int kTickers = Scaled(500);

using bench::SecondsSince;
using bench::WordLine;

// A store as the main window prepares it for the rooms views, a logged-in
// server with no socket, and the Rooms tab initialised.
struct RoomsGround {
    RoomsGround()
    {
        bench::PrepareRoomsStore();
        mp_server = std::make_unique<Server>();
        ServerTestAccess::SetState(*mp_server, Server::StateLoggedIn);
        bench::SetChatSettings();
        mp_rooms = std::make_unique<RoomsForm>();
        mp_rooms->Init();
    }
    ~RoomsGround()
    {
        mp_rooms.reset();
        mp_server.reset();
    }
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<RoomsForm> mp_rooms;
};

struct Figures {
    bench::LineFigures m_lines;
    double m_plainMean = 0;
    double m_logRate = 0, m_openFileRate = 0;
    double m_list = 0, m_listBase = 0;
    bench::Timed m_roleSort, m_wall;
    double m_wallBase = 0;
};
Figures figures;

void BM_RoomLinesAtTheCap(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        RoomsGround ground;
        Settings::Set("log_room_chat", "no");
        RoomForm window("lobby", nullptr);
        window.resize(800, 600);
        window.show();
        figures.m_lines = bench::RunLines(window.findChild<QTextBrowser*>("chatView"), kLines, [](int n) {
            emit gp_server->RoomChat("lobby", n % 7 == 0 ? "me" : "someone", WordLine(n));
        });
        io_state.SetIterationTime(figures.m_lines.m_total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kLines);
}

void BM_PlainAppendBaseline(benchmark::State& io_state)
{
    bench::BareViewBenchmark(io_state, kLines, figures.m_plainMean);
}

void BM_ChatLogLines(benchmark::State& io_state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QString entry = ChatLine::ChatLogEntry(QDateTime::currentDateTime(), "someone", WordLine(0));
    for (auto _ : io_state) {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < kLines; ++n)
            ChatLog::Append(ChatLog::Kind::Room, "lobby/busy", entry);
        const double total = SecondsSince(start);
        figures.m_logRate = kLines / total;
        io_state.SetIterationTime(total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kLines);
}

void BM_OpenFileBaseline(benchmark::State& io_state)
{
    QTemporaryDir folder;
    const QByteArray bytes =
        ChatLine::ChatLogEntry(QDateTime::currentDateTime(), "someone", WordLine(0)).toUtf8() + '\n';
    for (auto _ : io_state) {
        QFile file(folder.filePath("open.log"));
        const auto start = std::chrono::steady_clock::now();
        file.open(QIODevice::WriteOnly | QIODevice::Append);
        for (int n = 0; n < kLines; ++n) {
            file.write(bytes);
            file.flush();
        }
        file.close();
        const double total = SecondsSince(start);
        figures.m_openFileRate = kLines / total;
        io_state.SetIterationTime(total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kLines);
}

void WriteRooms(MemStream& io_fields, const std::vector<QString>& i_names)
{
    io_fields.Write(quint32(i_names.size()));
    for (const QString& name : i_names)
        io_fields.Write(name);
    io_fields.Write(quint32(i_names.size()));
    for (size_t n = 0; n < i_names.size(); ++n)
        io_fields.Write(qint32(n % 50));
}

// Public rooms, then 1 in 200 owned and 1 in 100 member rooms, a third of
// those operated.
QByteArray RoomListFrame()
{
    std::vector<QString> publicRooms, owned, member, operated;
    for (int n = 0; n < kRooms; ++n) {
        const QString name = QString("Room %1 %2").arg(QChar('a' + n % 26)).arg(n);
        if (n % 200 == 0)
            owned.push_back(name);
        else if (n % 100 == 0)
            member.push_back(name);
        else
            publicRooms.push_back(name);
        if (n % 300 == 0)
            operated.push_back(name);
    }
    MemStream fields;
    fields.Write(quint32(64));
    WriteRooms(fields, publicRooms);
    WriteRooms(fields, owned);
    WriteRooms(fields, member);
    fields.Write(quint32(operated.size()));
    for (const QString& name : operated)
        fields.Write(name);
    return bench::Framed(fields);
}

void BM_RoomList(benchmark::State& io_state)
{
    const QByteArray frame = RoomListFrame();
    for (auto _ : io_state) {
        {
            d.Reset();
            Settings::DeclareTypes();
            Server::CreateData();
            Server bare;
            ServerTestAccess::SetState(bare, Server::StateLoggedIn);
            Settings::Set("accept_room_list", "yes");
            const auto start = std::chrono::steady_clock::now();
            ServerTestAccess::Receive(bare, frame);
            figures.m_listBase = SecondsSince(start);
        }
        RoomsGround ground;
        ground.mp_rooms->resize(800, 600);
        ground.mp_rooms->show();
        Settings::Set("accept_room_list", "yes");
        const auto start = std::chrono::steady_clock::now();
        ServerTestAccess::Receive(*ground.mp_server, frame);
        QCoreApplication::processEvents();
        figures.m_list = SecondsSince(start);
        if (ground.mp_rooms->findChild<QTreeWidget*>("roomList")->topLevelItemCount() != kRooms)
            io_state.SkipWithError("not every room is listed");
        // Operator rights granted (145) for one room: its font changes and
        // the list is sorted again.
        MemStream granted;
        granted.Write(quint32(145));
        granted.Write(QString("Room b 1"));
        const QByteArray grantFrame = bench::Framed(granted);
        const bench::Stopwatch roleWatch;
        ServerTestAccess::Receive(*ground.mp_server, grantFrame);
        QCoreApplication::processEvents();
        figures.m_roleSort = bench::Elapsed(roleWatch);
        io_state.SetIterationTime(figures.m_list);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kRooms);
}

std::map<int, double> joinSeconds;

// A shown Rooms tab receives the join answer of a large room: the room's
// window opens and lists every user (rows sorted by name as they come).
void BM_RoomJoin(benchmark::State& io_state)
{
    const int users = Scaled(int(io_state.range(0)));
    const QByteArray frame = bench::JoinFrame("big room", users);
    for (auto _ : io_state) {
        RoomsGround ground;
        ground.mp_rooms->resize(800, 600);
        ground.mp_rooms->show();
        const auto start = std::chrono::steady_clock::now();
        ServerTestAccess::Receive(*ground.mp_server, frame);
        QCoreApplication::processEvents();
        joinSeconds[users] = SecondsSince(start);
        RoomForm* window = ground.mp_rooms->findChild<RoomForm*>();
        if (!window || window->findChild<QTreeWidget*>("userList")->topLevelItemCount() != users)
            io_state.SkipWithError("not every user is listed");
        io_state.SetIterationTime(joinSeconds[users]);
    }
    io_state.SetItemsProcessed(io_state.iterations() * users);
}

// A ticker list (113) of i_tickers tickers of 100 characters by as many users.
QByteArray TickersFrame(int i_tickers)
{
    MemStream fields;
    fields.Write(quint32(113));
    fields.Write(QString("lobby"));
    fields.Write(quint32(i_tickers));
    for (int n = 0; n < i_tickers; ++n) {
        fields.Write(QString("poster %1").arg(n));
        fields.Write(WordLine(n).left(100));
    }
    return bench::Framed(fields);
}

// The room's wall is open when its ticker list comes; the list is read and
// the wall drawn. The baseline reads the same list with no wall open.
void BM_WallTickers(benchmark::State& io_state)
{
    const QByteArray frame = TickersFrame(kTickers);
    for (auto _ : io_state) {
        {
            RoomsGround bare;
            const auto start = std::chrono::steady_clock::now();
            ServerTestAccess::Receive(*bare.mp_server, frame);
            QCoreApplication::processEvents();
            figures.m_wallBase = SecondsSince(start);
        }
        RoomsGround ground;
        RoomWallForm wall("lobby", nullptr);
        wall.resize(511, 331);
        wall.show();
        QCoreApplication::processEvents();
        const bench::Stopwatch watch;
        ServerTestAccess::Receive(*ground.mp_server, frame);
        QCoreApplication::processEvents();
        figures.m_wall = bench::Elapsed(watch);
        // One table row per ticker, each a block of its own.
        if (wall.findChild<QTextBrowser*>("textBrowser")->document()->blockCount() < kTickers)
            io_state.SkipWithError("not every ticker is shown");
        io_state.SetIterationTime(figures.m_wall.m_wall);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kTickers);
}

BENCHMARK(BM_RoomJoin)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainAppendBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoomLinesAtTheCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFileBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChatLogLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoomList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WallTickers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {
        std::printf("\n");
        bench::PrintLineFigures("room lines", kLines, figures.m_lines, figures.m_plainMean);
        std::printf("chat log: %.0f lines/s (goal: >= 5000); one open file: %.0f lines/s, ratio %.2f\n",
                    figures.m_logRate, figures.m_openFileRate,
                    figures.m_openFileRate > 0 ? figures.m_logRate / figures.m_openFileRate : 0.0);
        std::printf("room list of %d rooms: %.0f ms listed (goal: < 1000); store only %.0f ms, ratio %.1f\n", kRooms,
                    figures.m_list * 1e3, figures.m_listBase * 1e3,
                    figures.m_listBase > 0 ? figures.m_list / figures.m_listBase : 0.0);
        std::printf("role change in that list, re-sorted: %.0f ms, CPU %.0f ms (goal: < 200)\n",
                    figures.m_roleSort.m_wall * 1e3, figures.m_roleSort.m_cpu * 1e3);
        std::printf("ticker list of %d on an open wall: %.0f ms shown, CPU %.0f ms (goal: < 1000); no wall %.0f ms, "
                    "ratio %.1f\n",
                    kTickers, figures.m_wall.m_wall * 1e3, figures.m_wall.m_cpu * 1e3, figures.m_wallBase * 1e3,
                    figures.m_wallBase > 0 ? figures.m_wall.m_wall / figures.m_wallBase : 0.0);
        if (joinSeconds.size() == 2) {
            const double small = joinSeconds.begin()->second, large = joinSeconds.rbegin()->second;
            std::printf("room join: %d users %.0f ms, %d users %.0f ms, ratio %.1f (goal: <= 5)\n",
                        joinSeconds.begin()->first, small * 1e3, joinSeconds.rbegin()->first, large * 1e3,
                        small > 0 ? large / small : 0.0);
        }
    });
}

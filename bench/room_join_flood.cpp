// Joining a large room while a stand-in server, on loopback, sends the join
// answer (14) with every user's statistics and country in one write,
// followed by a user leaving (17) and a room line (13):
// - rooms of 5 000 and 20 000 users, each into a shown Rooms tab whose room
//   window opens on the answer;
// - the longest event-loop turn until the room line is shown and 200 ms
//   beyond (the longest gap between two runs of a zero-interval timer, which
//   stands for the user's input), the total time until the line shows, with
//   the GUI thread's processor time, and whether the window lists every user
//   but the one who left.
// LK_BENCH_QUICK=1 takes a tenth of each size, so that CI runs it briefly.

#include "AttachedServer.h"
#include "QuickRun.h"
#include "RoomsStore.h"
#include "StandInServer.h"
#include "TurnProbe.h"
#include "WidgetMain.h"
#include "server/Server.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>


namespace {

const char* const kRoom = "big room";

QByteArray LeftFrame(const QString& i_user)
{
    MemStream fields;
    fields.Write(quint32(17));
    fields.Write(QString(kRoom));
    fields.Write(i_user);
    return bench::Framed(fields);
}

QByteArray LineFrame(const QString& i_user, const QString& i_text)
{
    MemStream fields;
    fields.Write(quint32(13));
    fields.Write(QString(kRoom));
    fields.Write(i_user);
    fields.Write(i_text);
    return bench::Framed(fields);
}

struct Figures {
    double m_totalMs = 0, m_cpuMs = 0, m_longestMs = 0, m_longestCpuMs = 0;
    int m_turns = 0;
    bool m_complete = false;
};
std::map<int, Figures> figures;

// A store as the main window prepares it for the rooms views, a server
// connection to be attached, and the Rooms tab shown.
struct RoomsGround {
    RoomsGround()
    {
        qputenv("HOME", m_home.path().toUtf8());
        bench::PrepareRoomsStore();
        mp_server = std::make_unique<Server>();
        bench::SetChatSettings();
        Settings::Set("log_room_chat", "no");
        mp_rooms = std::make_unique<RoomsForm>();
        mp_rooms->Init();
        mp_rooms->resize(900, 600);
        mp_rooms->show();
    }
    ~RoomsGround()
    {
        mp_rooms.reset();
        mp_server.reset();
    }
    QTemporaryDir m_home;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<RoomsForm> mp_rooms;
};

void BM_JoinLargeRoom(benchmark::State& io_state)
{
    const int users = bench::QuickRun() ? int(io_state.range(0)) / 10 : int(io_state.range(0));
    const QByteArray frames = bench::JoinFrame(kRoom, users) + LeftFrame(bench::JoinerName(0)) +
                              LineFrame(bench::JoinerName(1), "after the join");
    for (auto _ : io_state) {
        RoomsGround ground;
        bench::StandInServer standIn;
        if (!ServerTestAccess::Attach(*ground.mp_server, standIn.Port()) || !standIn.Accept()) {
            io_state.SkipWithError("the stand-in server was not reached");
            return;
        }
        QCoreApplication::processEvents();
        QEventLoop loop;
        QObject::connect(gp_server, &Server::RoomChat, &loop,
                         [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        bench::TurnProbe probe;
        standIn.Write(frames);
        loop.exec();
        QCoreApplication::processEvents();
        Figures& figure = figures[users];
        figure.m_totalMs = probe.ElapsedMs();
        figure.m_cpuMs = probe.CpuMs();
        probe.Settle(200);
        probe.Stop();
        figure.m_longestMs = probe.LongestMs();
        figure.m_longestCpuMs = probe.LongestCpuMs();
        figure.m_turns = probe.Turns();
        RoomForm* window = ground.mp_rooms->findChild<RoomForm*>();
        QTreeWidget* list = window ? window->findChild<QTreeWidget*>("userList") : nullptr;
        figure.m_complete = list && list->topLevelItemCount() == users - 1 &&
                            list->findItems(bench::JoinerName(0), Qt::MatchExactly, 2).isEmpty() &&
                            window->findChild<QTextBrowser*>("chatView")->toPlainText().contains("after the join");
        if (!figure.m_complete)
            io_state.SkipWithError("the room window does not show the join, the leave and the line");
        io_state.SetIterationTime(figure.m_totalMs / 1e3);
    }
    io_state.SetItemsProcessed(io_state.iterations() * users);
}

BENCHMARK(BM_JoinLargeRoom)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Report()
{
    for (const auto& [users, figure] : figures)
        std::printf("join of a room of %d users, then a leave and a line: total %.0f ms until the line shows "
                    "(%.0f ms on the processor), longest event-loop turn %.1f ms (%.1f ms on the processor; "
                    "goal <= 100) over %d turns; every user listed, the leave and the line applied after them: %s\n",
                    users, figure.m_totalMs, figure.m_cpuMs, figure.m_longestMs, figure.m_longestCpuMs, figure.m_turns,
                    figure.m_complete ? "yes" : "NO");
}

} // namespace

int main(int i_argc, char** i_argv)
{
    return bench::RunWidgetBenchmarks(i_argc, i_argv, Report);
}

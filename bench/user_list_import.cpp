// Importing the older client's user list into a shown Users tab while a
// stand-in server, on loopback, answers the add-user request (5) and the
// statistics request (36) that the client sends for each new user:
// - 5 000 users in the file; half of them online;
// - the longest event-loop turn from the start until every answer is shown
//   and 200 ms beyond (the longest gap between two runs of a zero-interval
//   timer, which stands for the user's input), and the total time until
//   every answer is shown, with the GUI thread's processor time;
// - baseline: reading the same file alone.
// LK_BENCH_QUICK=1 imports 500 users, so that CI runs it briefly.

#include "AttachedServer.h"
#include "QuickRun.h"
#include "StandInServer.h"
#include "Stopwatch.h"
#include "TurnProbe.h"
#include "WidgetMain.h"
#include "app/UserListImport.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/QFileStreamer.h"
#include "store/Settings.h"
#include "views/users/UserListForm.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <set>
#include <string>


namespace {

const int kUsers = bench::QuickRun() ? 500 : 5000;

QString Name(int i_n)
{
    return QString(i_n % 2 ? "User%1" : "user%1").arg(i_n * 7919 % 100003);
}

QByteArray Int32(qint32 i_value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(i_value, bytes.data());
    return bytes;
}

QByteArray UserListFile()
{
    QByteArray file = Int32(kUsers);
    for (int n = 0; n < kUsers; ++n) {
        const QByteArray name = Name(n).toUtf8();
        file += Int32(name.size()) + name;
    }
    return file;
}

void WriteStats(MemStream& io_fields, int i_seed)
{
    io_fields.Write(qint32(1024 * (i_seed % 300 + 1)));
    io_fields.Write(qint64(0));
    io_fields.Write(qint32(i_seed % 20000 + 1));
    io_fields.Write(qint32(0));
}

// Every user exists; those with an even hash are online.
QByteArray Answer(quint32 i_code, MemStream& io_fields)
{
    QString name;
    if ((i_code != 5 && i_code != 36) || !io_fields.Read(name))
        return QByteArray();
    const int seed = int(qHash(name) % 100000);
    MemStream answer;
    answer.Write(i_code);
    answer.Write(name);
    if (i_code == 5) {
        answer.Write(true);
        answer.Write(qint32(seed % 2 ? 0 : 2));
        WriteStats(answer, seed);
        if (seed % 2 == 0)
            answer.Write(QString("US"));
    } else {
        WriteStats(answer, seed);
    }
    return bench::Framed(answer);
}

struct Figures {
    double m_totalMs = 0, m_cpuMs = 0, m_longestMs = 0, m_longestCpuMs = 0, m_readMs = 0;
    int m_turns = 0, m_rows = 0, m_stats = 0;
    bool m_allAnswered = false;
};
Figures figures;

// A store as the main window prepares it for the Users tab, a server
// connection attached to the stand-in, and the tab shown.
struct UsersGround {
    UsersGround()
    {
        qputenv("HOME", m_home.path().toUtf8());
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        d.NewType("user_note", Secondary, false, true)->RelateToType(d.GetType("user"), Many, One, false);
        mp_server = std::make_unique<Server>();
        mp_form = std::make_unique<UserListForm>();
        mp_form->Init();
        mp_form->DataLoaded();
        mp_form->resize(900, 600);
        mp_form->show();
    }
    ~UsersGround()
    {
        mp_form.reset();
        mp_server.reset();
    }
    QTemporaryDir m_home;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<UserListForm> mp_form;
};

// The import as the window's button runs it; i_done once it has ended.
void Import(UserListImport& io_import, const QString& i_path, const std::function<void(bool)>& i_done)
{
    QObject::connect(&io_import, &UserListImport::Finished, i_done);
    io_import.Start(i_path);
}

void BM_ImportWithAnswers(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        UsersGround ground;
        const QString path = ground.m_home.filePath("kinroll.cfg");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(UserListFile());
        out.close();
        bench::StandInServer standIn;
        if (!ServerTestAccess::Attach(*ground.mp_server, standIn.Port()) || !standIn.Accept()) {
            io_state.SkipWithError("the stand-in server was not reached");
            return;
        }
        standIn.SetAnswer(Answer);
        QCoreApplication::processEvents();

        int stats = 0;
        bool imported = false, ended = false;
        QObject::connect(gp_server, &Server::ReceivedUserStats, [&] { ++stats; });
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ended && stats == kUsers && !gp_server->IsHandlingFrames())
                loop.quit();
        });
        bench::TurnProbe probe;
        watch.start();
        UserListImport import;
        QTimer::singleShot(0, [&] {
            Import(import, path, [&](bool i_imported) {
                imported = i_imported;
                ended = true;
            });
        });
        loop.exec();
        QCoreApplication::processEvents();
        figures.m_totalMs = probe.ElapsedMs();
        figures.m_cpuMs = probe.CpuMs();
        probe.Settle(200);
        probe.Stop();
        figures.m_longestMs = probe.LongestMs();
        figures.m_longestCpuMs = probe.LongestCpuMs();
        figures.m_turns = probe.Turns();
        figures.m_stats = stats;
        figures.m_rows = ground.mp_form->findChild<QTreeWidget*>("userList")->topLevelItemCount();
        figures.m_allAnswered = imported && figures.m_rows == kUsers && standIn.FramesRead() == 2 * kUsers;
        if (!figures.m_allAnswered)
            io_state.SkipWithError("a user was not imported or not answered");
        io_state.SetIterationTime(figures.m_totalMs / 1e3);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kUsers);
}

// The baseline: the same file read into a set of names.
void BM_ReadFileAlone(benchmark::State& io_state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("kinroll.cfg");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(UserListFile());
    out.close();
    for (auto _ : io_state) {
        const bench::Stopwatch watch;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QFileStreamer stream(&file);
        std::set<std::string> names;
        stream.Read(names);
        figures.m_readMs = watch.WallSeconds() * 1e3;
        io_state.SetIterationTime(watch.WallSeconds());
    }
}

BENCHMARK(BM_ImportWithAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadFileAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Report()
{
    std::printf("import of %d users, each answered by the server: total %.0f ms until every answer is shown "
                "(%.0f ms on the processor), longest event-loop turn %.1f ms (%.1f ms on the processor; "
                "goal <= 100) over %d turns; %d rows, %d statistics answers%s; the file read alone %.1f ms\n",
                kUsers, figures.m_totalMs, figures.m_cpuMs, figures.m_longestMs, figures.m_longestCpuMs, figures.m_turns,
                figures.m_rows, figures.m_stats, figures.m_allAnswered ? "" : " (INCOMPLETE)", figures.m_readMs);
}

} // namespace

int main(int i_argc, char** i_argv)
{
    return bench::RunWidgetBenchmarks(i_argc, i_argv, Report);
}

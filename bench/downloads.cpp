// The download queue at size: 10 000 downloads from 1 000 users, ten each,
// added one call at a time (half of the users online, so half the calls
// compose and keep a queue request), then the half-minute duty with every
// user online and due (all 10 000 queue requests again), and the tick after
// it (the place-in-line requests). The duty goes on over later turns of the
// event loop; each turn (the tick's own call, then every slice) is timed.
// Reports the worst single call or turn of each in milliseconds of GUI-thread
// time, as wall time and as the thread's CPU time (the wall time includes
// waiting for a core on a busy machine), and the 99th percentile of the wall
// times; the target is 50 ms. Baseline:
// inserting the same 10 000 keys into a std::map. LK_BENCH_QUICK=1 uses
// 1 000 downloads.

#include "support/NoServerLink.h"
#include "QuickRun.h"
#include "ThreadCpu.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Clock.h"
#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

using bench::QuickRun;

// Time moves only when the benchmark moves it.
class StepClock : public Clock {
public:
    QDateTime CurrentDateTime() const override { return m_now; }
    qint64 CurrentMSecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
    QDateTime m_now = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
};

constexpr int kUsers = 1000;

// The worst wall and CPU time of the timed pieces, in milliseconds.
class TurnTimer {
public:
    template <class Work>
    void Time(Work i_work)
    {
        QElapsedTimer wall;
        const double cpu = bench::ThreadCpuMs();
        wall.start();
        i_work();
        m_worstWall = std::max(m_worstWall, wall.nsecsElapsed() / 1e6);
        m_worstCpu = std::max(m_worstCpu, bench::ThreadCpuMs() - cpu);
        m_totalWall += wall.nsecsElapsed() / 1e6;
        m_walls.push_back(wall.nsecsElapsed() / 1e6);
        ++m_turns;
    }
    double m_worstWall = 0;
    double m_worstCpu = 0;
    double m_totalWall = 0;
    int m_turns = 0;
    std::vector<double> m_walls;

    // The wall time that this share of the pieces stays within.
    double Quantile(double i_share) const
    {
        std::vector<double> walls = m_walls;
        if (walls.empty())
            return 0;
        const size_t at = std::min(walls.size() - 1, size_t(i_share * double(walls.size())));
        std::nth_element(walls.begin(), walls.begin() + long(at), walls.end());
        return walls[at];
    }

private:
};

int DownloadCount()
{
    return QuickRun() ? 1000 : 10000;
}

struct Queue {
    QTemporaryDir m_folder;
    StepClock m_clock;
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<PeerMessenger> mp_messenger;
    std::unique_ptr<TransferQueueManager> mp_manager;

    Queue()
    {
        Clock::Install(&m_clock);
        d.Reset();
        mp_saver = std::make_unique<DataSaver>();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        mp_messenger = std::make_unique<PeerMessenger>(std::make_unique<NoServerLink>());
        mp_manager = std::make_unique<TransferQueueManager>();
        mp_manager->DataLoaded();
        Settings::Set("download_folder", m_folder.path());
    }
    ~Queue()
    {
        mp_manager.reset();
        mp_messenger.reset();
        mp_saver.reset();
        d.Reset();
        Clock::Install(nullptr);
    }

    static QString User(int i_download) { return QString("user%1").arg(i_download % kUsers); }

    void SetOnline(int i_users)
    {
        const Item online = d.GetType("is_online")->GetGlobalNullItem();
        for (int user = 0; user < i_users; ++user)
            d.GetType("user")->GetItem(Value(User(user))) += online;
    }

    void AddAll(TurnTimer& io_timer)
    {
        for (int download = 0; download < DownloadCount(); ++download) {
            const std::string name = "track " + std::to_string(download) + ".mp3";
            const std::string folder = "Music\\Artist " + std::to_string(download % 97) + "\\Album";
            io_timer.Time([&] { mp_manager->AddDownload(User(download), name, folder, 5000000, false, 0, {}); });
        }
    }

    // The tick's own call, then each later turn of the event loop until the
    // duties are done.
    void Tick(TurnTimer& io_timer)
    {
        io_timer.Time([&] { mp_manager->EveryHalfMinute(); });
        while (mp_manager->IsRunningHalfMinuteDuties())
            io_timer.Time([] { QCoreApplication::sendPostedEvents(); });
    }
};

void Report(benchmark::State& io_state, const char* i_name, const TurnTimer& i_timer)
{
    io_state.counters[std::string(i_name) + "_worst_ms"] = i_timer.m_worstWall;
    io_state.counters[std::string(i_name) + "_worst_cpu_ms"] = i_timer.m_worstCpu;
    io_state.counters[std::string(i_name) + "_p99_ms"] = i_timer.Quantile(0.99);
    io_state.counters[std::string(i_name) + "_turns"] = double(i_timer.m_turns) / double(io_state.iterations());
}

void AddDownloads(benchmark::State& io_state)
{
    TurnTimer calls;
    for (auto _ : io_state) {
        Queue queue;
        queue.SetOnline(kUsers / 2);
        const double before = calls.m_totalWall;
        queue.AddAll(calls);
        io_state.SetIterationTime((calls.m_totalWall - before) / 1e3);
    }
    Report(io_state, "add", calls);
    io_state.counters["downloads"] = DownloadCount();
}

// The first tick asks every user again; the next one asks for places.
void HalfMinuteDuty(benchmark::State& io_state)
{
    TurnTimer requeue;
    TurnTimer places;
    for (auto _ : io_state) {
        Queue queue;
        TurnTimer unused;
        queue.AddAll(unused);
        queue.SetOnline(kUsers);
        const double before = requeue.m_totalWall + places.m_totalWall;
        queue.m_clock.m_now = queue.m_clock.m_now.addSecs(601);
        queue.Tick(requeue);
        queue.m_clock.m_now = queue.m_clock.m_now.addSecs(31);
        queue.Tick(places);
        io_state.SetIterationTime((requeue.m_totalWall + places.m_totalWall - before) / 1e3);
    }
    Report(io_state, "requeue_tick", requeue);
    Report(io_state, "place_tick", places);
}

void MapBaseline(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        std::map<std::string, int> keys;
        for (int download = 0; download < DownloadCount(); ++download)
            keys.emplace("user" + std::to_string(download % kUsers) + "|track " + std::to_string(download), download);
        benchmark::DoNotOptimize(keys);
    }
}

} // namespace

BENCHMARK(MapBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(AddDownloads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HalfMinuteDuty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

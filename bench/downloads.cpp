// The download queue at size: 10 000 downloads from 1 000 users, ten each,
// added one call at a time (half of the users online, so half the calls
// compose and keep a queue request), then the half-minute duty with every
// user online and due (all 10 000 queue requests again), and the ticks after
// it (the place-in-line requests). Reports the worst single call of each in
// milliseconds of GUI-thread time; the target is 50 ms. Baseline: inserting
// the same 10 000 keys into a std::map. LK_BENCH_QUICK=1 uses 1 000 downloads.

#include "QuickRun.h"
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
#include <map>
#include <memory>

namespace {

using bench::QuickRun;

class NoServer : public PeerServerLink {
public:
    unsigned int SendIndirectConnectionRequest(const QString&, const QString&) override { return 0; }
    void GetUserAddress(const QString&) override {}
    void SendCantConnectToPeer(unsigned int, const QString&) override {}
    void SetWaitPort(int, int) override {}
    void Attach(PeerMessenger*) override {}
};

// Time moves only when the benchmark moves it.
class StepClock : public Clock {
public:
    QDateTime CurrentDateTime() const override { return m_now; }
    qint64 CurrentMSecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
    QDateTime m_now = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
};

constexpr int kUsers = 1000;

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
        mp_messenger = std::make_unique<PeerMessenger>(std::make_unique<NoServer>());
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

    // Returns the worst call in milliseconds.
    double AddAll()
    {
        double worst = 0;
        for (int download = 0; download < DownloadCount(); ++download) {
            const std::string name = "track " + std::to_string(download) + ".mp3";
            const std::string folder = "Music\\Artist " + std::to_string(download % 97) + "\\Album";
            QElapsedTimer timer;
            timer.start();
            mp_manager->AddDownload(User(download), name, folder, 5000000, false, 0, std::string());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
        return worst;
    }

    double Tick()
    {
        QElapsedTimer timer;
        timer.start();
        mp_manager->EveryHalfMinute();
        return timer.nsecsElapsed() / 1e6;
    }
};

void AddDownloads(benchmark::State& io_state)
{
    double worst = 0;
    for (auto _ : io_state) {
        Queue queue;
        queue.SetOnline(kUsers / 2);
        QElapsedTimer total;
        total.start();
        worst = std::max(worst, queue.AddAll());
        io_state.SetIterationTime(total.nsecsElapsed() / 1e9);
    }
    io_state.counters["worst_call_ms"] = worst;
    io_state.counters["downloads"] = DownloadCount();
}

// The first tick asks every user again; the next ones ask for places.
void HalfMinuteDuty(benchmark::State& io_state)
{
    double worstRequeue = 0;
    double worstPlaces = 0;
    for (auto _ : io_state) {
        Queue queue;
        queue.AddAll();
        queue.SetOnline(kUsers);
        queue.m_clock.m_now = queue.m_clock.m_now.addSecs(601);
        const double requeue = queue.Tick();
        queue.m_clock.m_now = queue.m_clock.m_now.addSecs(31);
        const double places = queue.Tick();
        worstRequeue = std::max(worstRequeue, requeue);
        worstPlaces = std::max(worstPlaces, places);
        io_state.SetIterationTime((requeue + places) / 1e3);
    }
    io_state.counters["worst_requeue_tick_ms"] = worstRequeue;
    io_state.counters["worst_place_tick_ms"] = worstPlaces;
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

// Upload admission under a burst: one privileged user queues N files while
// N other users each wait with one queued upload behind a busy slot. Each
// admission of the privileged user ranks ahead of the whole waiting queue.
// Reports the total time of the N admissions, the worst single call and the
// one deferred renumbering that a reader of the order pays afterwards, for
// N = 1000 and N = 10000, and the ratio of the totals (the target is at most
// 15 for ten times the admissions). LK_BENCH_QUICK=1 takes 200 and 2000.

#include "QuickRun.h"

#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double m_totalMs = 0;
    double m_worstMs = 0;
    double m_settleMs = 0;
};

std::map<int, Figures> g_figures;

double Ms(Clock::duration i_span)
{
    return std::chrono::duration<double, std::milli>(i_span).count();
}

// A shared folder of n public files, made as the scan makes their records.
void ShareFiles(int i_count)
{
    const Item folder = d.GetType("shared_folder")->GetItem(Value("/srv/share"));
    folder += d.GetType("shared_public")->GetGlobalNullItem();
    const Item fileFolder = d.GetType("shared_file_folder")->GetItem(Value("/srv/share"));
    fileFolder += folder;
    for (int index = 0; index < i_count; ++index) {
        const Item file = d.GetType("shared_file")->NewItem();
        file += d.GetType("shared_file_name")->GetItem(Value(QString("f%1.bin").arg(index)));
        file += fileFolder;
        file += d.GetType("shared_file_size")->GetItem(Value(1000 + index));
    }
}

QString Name(int i_index)
{
    return QString("\\srv\\share\\f%1.bin").arg(i_index);
}

Figures Burst(int i_count)
{
    d.Reset();
    auto saver = std::make_unique<DataSaver>();
    Settings::DeclareTypes();
    Server::CreateData();
    auto shares = std::make_unique<SharedFoldersManager>(nullptr);
    auto manager = std::make_unique<TransferQueueManager>();
    ShareFiles(i_count);
    // Requests as if read from a connection already gone: no answer is sent.
    const PeerRoute asking = PeerRoute::ReplyOn(nullptr);
    // The first waiting user's upload holds the one slot, so the others wait.
    manager->OnQueueUploadRequested("waiting0", Name(0), asking);
    manager->SetUploadEntryStatus(d.GetType("user")->GetItem(Value("waiting0")).GetItems("upload_entry"), "requesting");
    for (int index = 1; index < i_count; ++index)
        manager->OnQueueUploadRequested(QString("waiting%1").arg(index), Name(index), asking);
    d.GetType("user")->GetItem(Value("vip")) += d.GetType("is_privileged")->GetGlobalNullItem();

    Figures figures;
    for (int index = 0; index < i_count; ++index) {
        const Clock::time_point start = Clock::now();
        manager->OnQueueUploadRequested("vip", Name(index), asking);
        const double ms = Ms(Clock::now() - start);
        figures.m_totalMs += ms;
        figures.m_worstMs = std::max(figures.m_worstMs, ms);
    }
    const Clock::time_point start = Clock::now();
    manager->SettleUploadOrder();
    figures.m_settleMs = Ms(Clock::now() - start);
    manager.reset();
    shares.reset();
    saver.reset();
    d.Reset();
    return figures;
}

void BM_PrivilegedBurst(benchmark::State& io_state)
{
    const int count = int(io_state.range(0));
    for (auto _ : io_state) {
        const Figures figures = Burst(count);
        io_state.SetIterationTime(figures.m_totalMs / 1000.0);
        io_state.counters["worst_call_ms"] = figures.m_worstMs;
        io_state.counters["settle_ms"] = figures.m_settleMs;
        g_figures[count] = figures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int small = bench::QuickRun() ? 200 : 1000;
    benchmark::RegisterBenchmark("PrivilegedBurst", BM_PrivilegedBurst)
        ->Arg(small)
        ->Arg(small * 10)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [count, figures] : g_figures)
        std::printf("%d admissions behind %d waiting: total %.1f ms, worst call %.3f ms, deferred renumbering %.1f ms\n",
                    count, count, figures.m_totalMs, figures.m_worstMs, figures.m_settleMs);
    if (g_figures.size() == 2) {
        const double ratio = (g_figures.rbegin()->second.m_totalMs + g_figures.rbegin()->second.m_settleMs) /
                             (g_figures.begin()->second.m_totalMs + g_figures.begin()->second.m_settleMs);
        std::printf("ten times the admissions: %.1f times the time, renumbering included (target at most 15)\n",
                    ratio);
    }
    return 0;
}

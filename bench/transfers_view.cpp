// Transfers tab benchmark, on the view with the real transfer queues and no
// window around it:
// - the restored downloads of one user listed when the queues announce them
//   (10 000 in one folder, in 100 folders, and 20 000 in one folder);
// - one progress report of one of 5 running downloads among 10 000 in 100
//   folders, the user row expanded over all of them (counters "median_ms",
//   "worst_ms");
// - a colour change over 10 000 download and 1 000 upload rows.
// LK_BENCH_QUICK=1 shrinks the lists tenfold.

#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/ItemSet.h"
#include "store/Settings.h"
#include "transfers/TransferHeapValues.h"
#include "transfers/TransferQueueManager.h"
#include "views/transfers/TransfersForm.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 100 : i_count;
}

double Milliseconds(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - i_start).count();
}

struct View {
    std::unique_ptr<TransferQueueManager> mp_manager;
    std::unique_ptr<TransfersForm> mp_form;

    View()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        d.NewType("color_setting", Primary, false, true)
            ->RelateToType(d.NewType("color_setting_value", Tertiary, false, true), Many, One, false);
        mp_manager = std::make_unique<TransferQueueManager>();
        mp_form = std::make_unique<TransfersForm>();
        mp_form->Init();
    }

    ~View()
    {
        mp_form.reset();
        for (const Item& entry : d.GetType("download_entry")->GetItems())
            ProgressValues::Detach(TransferDirection::Download, entry);
        mp_manager.reset();
    }
};

// Downloads of one user spread over the folders, as the queues make them.
std::vector<Item> AddDownloads(int i_count, int i_folders)
{
    std::vector<Item> entries;
    const Item queued = d.GetType("download_entry_status")->GetItem(Value("queued"));
    for (int n = 0; n < i_count; ++n) {
        const Item entry = d.GetType("download_entry")->NewItem();
        entry += Item("user", "bob");
        entry += Item("file_name", Value(QString("file %1.mp3").arg(n)));
        entry += Item("remote_folder", Value(QString("Music\\Folder %1").arg(n % i_folders)));
        entry += Item("file_size", Value(qint64(1) << 20));
        entry += Item("download_order", Value(i_count - n));
        entry += queued;
        entries.push_back(entry);
    }
    return entries;
}

void ListRestoredDownloads(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        View view;
        AddDownloads(Scaled(int(io_state.range(0))), int(io_state.range(1)));
        const auto start = std::chrono::steady_clock::now();
        emit view.mp_manager->TransfersLoaded();
        io_state.SetIterationTime(Milliseconds(start) / 1000);
    }
}

void ProgressReport(benchmark::State& io_state)
{
    View view;
    emit view.mp_manager->TransfersLoaded();
    std::vector<Item> entries = AddDownloads(Scaled(10000), 100);
    const Item downloading = d.GetType("download_entry_status")->GetItem(Value("downloading"));
    entries.resize(5);
    for (const Item& entry : entries) {
        entry += downloading;
        ProgressValues::Attach(TransferDirection::Download, entry, 0);
    }
    std::vector<double> times;
    qint64 position = 0;
    for (auto _ : io_state) {
        const Item& entry = entries[times.size() % entries.size()];
        *entry["write_position"].AsPtr<qint64>() = position += 8192;
        *entry["bytes_per_second"].AsPtr<qint32>() = 100000;
        const auto start = std::chrono::steady_clock::now();
        emit view.mp_manager->DownloadProgressed(entry);
        times.push_back(Milliseconds(start));
        io_state.SetIterationTime(times.back() / 1000);
    }
    std::sort(times.begin(), times.end());
    io_state.counters["median_ms"] = times[times.size() / 2];
    io_state.counters["worst_ms"] = times.back();
}

void ColourChange(benchmark::State& io_state)
{
    View view;
    emit view.mp_manager->TransfersLoaded();
    AddDownloads(Scaled(10000), 100);
    const Item queued = d.GetType("upload_entry_status")->GetItem(Value("queued"));
    for (int n = 0; n < Scaled(1000); ++n) {
        const Item file = d.GetType("shared_file")->NewItem();
        file += Item("shared_file_name", Value(QString("Shared\\file %1.mp3").arg(n)));
        file += Item("shared_file_size", Value(1000));
        file += Item("shared_file_folder", Value(QString("Shared")));
        const Item entry = d.GetType("upload_entry")->NewItem();
        entry += Item("user", Value(QString("user %1").arg(n % 10)));
        entry += file;
        entry += queued;
    }
    const Item setting("color_setting", "transfer_queued");
    bool flip = false;
    for (auto _ : io_state) {
        setting += Item("color_setting_value", (flip = !flip) ? "#123456" : "#3366ff");
        const auto start = std::chrono::steady_clock::now();
        view.mp_form->RecolorEntries();
        io_state.SetIterationTime(Milliseconds(start) / 1000);
    }
}

} // namespace

BENCHMARK(ListRestoredDownloads)
    ->Args({10000, 1})
    ->Args({10000, 100})
    ->Args({20000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ProgressReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ColourChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

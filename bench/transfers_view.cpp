// Transfers tab benchmark, on the view with the real transfer queues and no
// window around it:
// - the restored downloads of one user listed when the queues announce them
//   (10 000 in one folder, in 100 folders, and 20 000 in one folder);
// - one progress report of one of 5 running downloads among 10 000 in 100
//   folders, the user row expanded over all of them (counters "median_ms",
//   "worst_ms");
// - a colour change over 10 000 download and 1 000 upload rows.
// LK_BENCH_QUICK=1 shrinks the lists tenfold.

#include "TransfersViewBench.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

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

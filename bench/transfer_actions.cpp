// Transfers tab commands benchmark, on the view with the real transfer
// queues and no window around it:
// - "Clear Complete" over 10 000 and over 20 000 complete downloads of one
//   user in 100 folders, both in one run (counters "ms_10000", "ms_20000" and
//   their "ratio"; bounds 2 s and 2.5);
// - 1 000 of one user's 10 000 downloads completing in a burst, the other
//   9 000 complete already, with a folder alert and a user alert pending
//   that fire within the burst: the status changes and the queued
//   completions handled, all on the GUI thread (bound 2 s).
// LK_BENCH_QUICK=1 shrinks the lists a hundredfold.

#include "TransfersViewBench.h"
#include "WidgetMain.h"

namespace {

// Everything that the changes queued for the GUI thread handled.
void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

double ClearCompleteMs(int i_count)
{
    View view;
    emit view.mp_manager->TransfersLoaded();
    AddDownloads(i_count, 100, "complete");
    Settle();
    const auto start = std::chrono::steady_clock::now();
    view.mp_form->OnActionBarTriggered(nullptr, "clear_complete_downloads");
    Settle();
    const double ms = Milliseconds(start);
    if (d.GetType("download_entry")->ItemCount() != 0)
        qFatal("downloads left after clearing");
    return ms;
}

void ClearComplete(benchmark::State& io_state)
{
    double small = 0;
    double large = 0;
    for (auto _ : io_state) {
        small = ClearCompleteMs(Scaled(10000));
        large = ClearCompleteMs(Scaled(20000));
        io_state.SetIterationTime((small + large) / 1000);
    }
    io_state.counters["ms_10000"] = small;
    io_state.counters["ms_20000"] = large;
    io_state.counters["ratio"] = large / small;
}

void CompletionBurst(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        View view;
        emit view.mp_manager->TransfersLoaded();
        const std::vector<Item> entries = AddDownloads(Scaled(10000), 100);
        std::vector<Item> burst;
        for (size_t n = 0; n < entries.size(); ++n) {
            if (n % 10 == 0)
                burst.push_back(entries[n]);
            else
                view.mp_manager->SetDownloadEntryStatus(entries[n], "complete");
        }
        const Item user("user", "bob");
        const Item folderAlert = d.GetType("complete_download_alert")->NewItem();
        folderAlert += user;
        folderAlert += entries.front()["remote_folder"];
        user += d.GetType("complete_download_alert")->NewItem();
        Settle();
        const auto start = std::chrono::steady_clock::now();
        for (const Item& entry : burst)
            view.mp_manager->SetDownloadEntryStatus(entry, "complete");
        Settle();
        io_state.SetIterationTime(Milliseconds(start) / 1000);
        if (d.GetType("complete_download_alert")->ItemCount() != 0)
            qFatal("alerts left after the burst");
    }
}

} // namespace

BENCHMARK(ClearComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CompletionBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {});
}

// Upload view benchmark, on the real Browse tab without a main window:
// - opening the upload view for one user over 200 000 own shared files
//   (the share data built from the own shares and the tree shown), bound:
//   2 s;
// - closing it again in a store of at least 1 000 000 items (its share
//   data removed and the store's clean-up of unconnected items run), bound:
//   1 s.
// Counters: "open_ms", "close_ms" (wall time, medians of the runs),
// "store_items" (items in the store when the view is closed) and
// "left_items" (items the close left behind beyond the store's size before
// the view was opened: 0 when it cleans up after itself).
// LK_BENCH_QUICK=1 shrinks the share and the store tenfold.

#include "QuickRun.h"
#include "ShareMerge.h"
#include "Spread.h"
#include "Stopwatch.h"
#include "WidgetMain.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "views/browse/SharesForm.h"
#include "views/browse/UploadForm.h"

#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOwnFiles = 200000;
constexpr size_t kStoreItems = 1000000;
// Records per owner in the filler that brings the store to its size.
constexpr int kRecordsPerOwner = 9;

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 10 : i_count;
}

size_t StoreItems()
{
    Data::TypeMap types;
    d.GetTypes(types);
    size_t items = 0;
    for (const auto& entry : types)
        items += entry.second->ItemCount();
    return items;
}

// The own shares: one folder shared with everyone, merged from a walk
// result as a rescan would merge it.
void ShareOwnFiles(SharedFoldersManager& io_manager, int i_files)
{
    bench::MergePublicShare(io_manager, "/srv/offers", i_files);
}

// Other reachable data (owners with records, as users with their entries)
// until the store holds the given number of items.
void FillStore(size_t i_items)
{
    Type* owners = d.HasType("bench_owner");
    if (!owners) {
        owners = d.NewType("bench_owner", Primary, false, false);
        owners->RelateToType(d.NewType("bench_record", Secondary, false, false), One, Many, true);
    }
    for (size_t items = StoreItems(); items < i_items; items += 1 + kRecordsPerOwner) {
        const Item owner = owners->NewItem(Value(static_cast<long long>(items)));
        for (int record = 0; record < kRecordsPerOwner; ++record)
            owner.NewItem("bench_record");
    }
}

// Milliseconds of each run, wall time and the GUI thread's processor time.
struct Figures {
    std::vector<double> m_open;
    std::vector<double> m_close;
    std::vector<double> m_openCpu;
    std::vector<double> m_closeCpu;
    size_t m_storeItems = 0;
    long long m_leftItems = 0;
};

Figures& Results()
{
    static Figures figures;
    return figures;
}

SharesForm& Browse()
{
    static SharesForm* form = [] {
        Settings::DeclareTypes();
        Server::CreateData();
        auto* manager = new SharedFoldersManager(nullptr);
        Settings::Set("username", "me");
        Settings::Set("expand_new_shares", "yes");
        ShareOwnFiles(*manager, Scaled(kOwnFiles));
        auto* browse = new SharesForm();
        browse->Init();
        browse->resize(800, 600);
        browse->show();
        QCoreApplication::processEvents();
        return browse;
    }();
    return *form;
}

void OpenAndClose(benchmark::State& io_state)
{
    SharesForm& browse = Browse();
    auto* tabs = browse.findChild<QTabWidget*>("tabControl");
    Figures& figures = Results();
    for (auto _ : io_state) {
        const size_t before = StoreItems();
        const bench::Stopwatch opening;
        browse.OpenUploadBrowse("ann");
        QCoreApplication::processEvents();
        const double open = opening.WallSeconds() * 1000;
        figures.m_openCpu.push_back(opening.CpuSeconds() * 1000);
        const size_t opened = StoreItems();
        FillStore(Scaled(int(kStoreItems)));
        figures.m_storeItems = StoreItems();
        const size_t filler = figures.m_storeItems - opened;
        const bench::Stopwatch closing;
        browse.OnTabCloseRequested(tabs->count() - 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double close = closing.WallSeconds() * 1000;
        figures.m_closeCpu.push_back(closing.CpuSeconds() * 1000);
        figures.m_open.push_back(open);
        figures.m_close.push_back(close);
        // The filler stays; what the view made must be gone.
        figures.m_leftItems = static_cast<long long>(StoreItems() - filler) - static_cast<long long>(before);
        io_state.SetIterationTime((open + close) / 1000);
    }
    io_state.counters["open_ms"] = bench::Max(figures.m_open);
    io_state.counters["close_ms"] = bench::Max(figures.m_close);
    io_state.counters["open_cpu_ms"] = bench::Max(figures.m_openCpu);
    io_state.counters["close_cpu_ms"] = bench::Max(figures.m_closeCpu);
    io_state.counters["store_items"] = double(figures.m_storeItems);
    io_state.counters["left_items"] = double(figures.m_leftItems);
}

BENCHMARK(OpenAndClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {
        const Figures& figures = Results();
        const double open = bench::Max(figures.m_open);
        const double close = bench::Max(figures.m_close);
        std::printf("upload view over %d own files, slowest of %zu runs: open %.0f ms wall, %.0f ms cpu (bound 2000); "
                    "close in a store of %zu items %.0f ms wall, %.0f ms cpu (bound 1000); %lld items left behind\n",
                    Scaled(kOwnFiles), figures.m_open.size(), open, bench::Max(figures.m_openCpu),
                    figures.m_storeItems, close, bench::Max(figures.m_closeCpu), figures.m_leftItems);
        std::printf("%s\n", open <= 2000 && close <= 1000 ? "within bounds" : "OUT OF BOUNDS");
    });
}

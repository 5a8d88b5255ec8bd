// Browse tab benchmark, on the real views without a main window around them:
// - a share list of 200 000 files in 20 000 folders turned into items and a
//   shown, expanded tree (counters "heap_MB" held after showing it and
//   "returned_pct", the part of that heap given back once the tab is closed);
//   (counters "items_cpu_ms" and "tree_cpu_ms": processor time of the two steps);
// - making a folder of 100 files current, in a share of 20 000 files and in
//   one of 200 000 (counters "small_ms", "large_ms", "ratio": medians);
// - one filter keystroke over the large share that matches nothing, and
//   "mfif:3" (counters "no_match_ms", "mfif_ms": medians);
// - a chain of 4 000 nested folders shown, filtered, exported and closed.
// The medians are processor time of the GUI thread, the repaint that follows
// included, so that a busy machine does not inflate them; the reported time
// of each benchmark is wall time.
// LK_BENCH_QUICK=1 shrinks the shares tenfold.

#include "BrowsedShares.h"
#include "HeapCounter.h"
#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Settings.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kFilesPerFolder = 10;
constexpr int kBigFolderFiles = 100;
constexpr int kFoldersPerArtist = 100;

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 10 : i_count;
}

double Milliseconds(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - i_start).count();
}

// Time this thread spent on the processor: the machine's other load left out.
double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> i_times)
{
    std::sort(i_times.begin(), i_times.end());
    return i_times.empty() ? 0 : i_times[i_times.size() / 2];
}

// Artist folders with album folders below them, ten files in each, and one
// folder of a hundred files ("Share\Big").
FileInfoMap Share(int i_files)
{
    FileInfoMap share;
    const int folders = (i_files - kBigFolderFiles) / kFilesPerFolder;
    for (int n = 0; n < folders; ++n) {
        const std::string artist = "Share\\Artist " + std::to_string(n / kFoldersPerArtist);
        const std::string path = n % kFoldersPerArtist == 0 ? artist : artist + "\\Album " + std::to_string(n);
        share[path] = bench::BrowsedFiles(kFilesPerFolder, n);
    }
    share["Share\\Big"] = bench::BrowsedFiles(kBigFolderFiles, -1);
    return share;
}

// The view builds and shows a share over several event-loop turns.
void WaitShown(const ShareForm* ip_view)
{
    while (ip_view->FolderTree()->isHidden())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The store's schema and one Browse tab, shown.
struct Browse {
    std::unique_ptr<SharesForm> mp_form;

    Browse()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        Settings::Set("expand_new_shares", "yes");
        mp_form = std::make_unique<SharesForm>();
        mp_form->Init();
        mp_form->resize(800, 600);
        mp_form->show();
    }

    ShareForm* Show(FileInfoMap& io_share)
    {
        ShareForm* view = mp_form->OpenShareBrowse("bob");
        FileInfoMap hidden;
        AttributeTranslationTable table;
        mp_form->OnUserShare("bob", io_share, hidden, table);
        WaitShown(view);
        QCoreApplication::processEvents();
        return view;
    }
};

QTreeWidgetItem* FindRow(QTreeWidget* ip_tree, const QString& i_text)
{
    const QList<QTreeWidgetItem*> rows = ip_tree->findItems(i_text, Qt::MatchExactly | Qt::MatchRecursive);
    return rows.isEmpty() ? nullptr : rows.first();
}

void ShowShare(benchmark::State& io_state)
{
    FileInfoMap share = Share(Scaled(200000));
    double held = 0;
    double returned = 0;
    double itemsCpu = 0;
    double treeCpu = 0;
    for (auto _ : io_state) {
        Browse browse;
        bench::HeapWindow heap;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMilliseconds();
        ShareForm* view = browse.mp_form->OpenShareBrowse("bob");
        const Item data = d.GetType("user_share")->NewItem();
        SharesForm::CreateUserShareData(data, false, share, AttributeTranslationTable());
        data += d.GetType("user")->GetItem(Value("bob"));
        const double cpuItems = CpuMilliseconds();
        view->SetShare(data);
        WaitShown(view);
        QCoreApplication::processEvents();
        io_state.SetIterationTime(Milliseconds(start) / 1000);
        itemsCpu = cpuItems - cpuStart;
        treeCpu = CpuMilliseconds() - cpuItems;
        held = double(heap.Delta().m_bytes);
        browse.mp_form->OnTabCloseRequested(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        returned = (held - double(heap.Delta().m_bytes)) / held * 100;
    }
    io_state.counters["items_cpu_ms"] = itemsCpu;
    io_state.counters["tree_cpu_ms"] = treeCpu;
    io_state.counters["heap_MB"] = held / 1e6;
    io_state.counters["returned_pct"] = returned;
}

// The medians of making the big folder current, another folder current in between.
double CurrentFolderMedian(int i_files, int i_runs)
{
    Browse browse;
    FileInfoMap share = Share(i_files);
    QTreeWidget* tree = browse.Show(share)->FolderTree();
    QTreeWidgetItem* big = FindRow(tree, "Big");
    QTreeWidgetItem* other = FindRow(tree, "Artist 0");
    std::vector<double> times;
    for (int run = 0; run < i_runs; ++run) {
        tree->setCurrentItem(other);
        QCoreApplication::processEvents();
        const double start = CpuMilliseconds();
        tree->setCurrentItem(big);
        QCoreApplication::processEvents();
        times.push_back(CpuMilliseconds() - start);
    }
    return Median(times);
}

void CurrentFolder(benchmark::State& io_state)
{
    double small = 0;
    double large = 0;
    for (auto _ : io_state) {
        small = CurrentFolderMedian(Scaled(20000), 50);
        large = CurrentFolderMedian(Scaled(200000), 50);
        io_state.SetIterationTime((small + large) / 1000);
    }
    io_state.counters["small_ms"] = small;
    io_state.counters["large_ms"] = large;
    io_state.counters["ratio"] = small > 0 ? large / small : 0;
}

double KeystrokeMedian(QLineEdit* ip_edit, const QString& i_text, int i_runs)
{
    std::vector<double> times;
    for (int run = 0; run < i_runs; ++run) {
        ip_edit->setText(i_text.left(i_text.size() - 1));
        QCoreApplication::processEvents();
        const double start = CpuMilliseconds();
        ip_edit->setText(i_text);
        QCoreApplication::processEvents();
        times.push_back(CpuMilliseconds() - start);
        ip_edit->clear();
        QCoreApplication::processEvents();
    }
    return Median(times);
}

void FilterKeystroke(benchmark::State& io_state)
{
    Browse browse;
    FileInfoMap share = Share(Scaled(200000));
    ShareForm* view = browse.Show(share);
    view->FolderTree()->setCurrentItem(FindRow(view->FolderTree(), "Big"));
    double noMatch = 0;
    double minFiles = 0;
    for (auto _ : io_state) {
        noMatch = KeystrokeMedian(view->FilterEdit(), "zqxj", 5);
        minFiles = KeystrokeMedian(view->FilterEdit(), "mfif:3", 5);
        io_state.SetIterationTime((noMatch + minFiles) / 1000);
    }
    io_state.counters["no_match_ms"] = noMatch;
    io_state.counters["mfif_ms"] = minFiles;
}

// Shown, filtered, exported and closed: no step walks the chain by recursion
// of its own (counters "show_cpu_ms", "filter_cpu_ms", "export_cpu_ms").
void DeepChain(benchmark::State& io_state)
{
    FileInfoMap share = bench::DeepShare(Scaled(int(io_state.range(0))));
    QTemporaryDir folder;
    double show = 0;
    double filter = 0;
    double exported = 0;
    for (auto _ : io_state) {
        Browse browse;
        const auto start = std::chrono::steady_clock::now();
        double cpu = CpuMilliseconds();
        ShareForm* view = browse.Show(share);
        show = CpuMilliseconds() - cpu;
        cpu = CpuMilliseconds();
        view->FilterEdit()->setText("track");
        QCoreApplication::processEvents();
        filter = CpuMilliseconds() - cpu;
        cpu = CpuMilliseconds();
        if (!view->ExportToFile(folder.filePath("deep.xml")))
            io_state.SkipWithError("export failed");
        exported = CpuMilliseconds() - cpu;
        browse.mp_form->OnTabCloseRequested(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        io_state.SetIterationTime(Milliseconds(start) / 1000);
    }
    io_state.counters["show_cpu_ms"] = show;
    io_state.counters["filter_cpu_ms"] = filter;
    io_state.counters["export_cpu_ms"] = exported;
}

} // namespace

BENCHMARK(DeepChain)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ShowShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CurrentFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

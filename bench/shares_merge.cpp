// The start-up merge of a share of 1 000 000 files (LK_BENCH_QUICK=1:
// 50 000), fed with a walk result of realistic names made on the worker
// thread: the resident memory the process keeps per file beyond the
// file-name bytes once the merge is over and the worker has handed the freed
// pages back (as the program leaves it), and the longest time
// the main thread spends in one step of the merge (one slice, or the final
// step). Not a Google Benchmark loop: the merge runs once.

#include "HeapCounter.h"
#include "QuickRun.h"
#include "Resident.h"
#include "ThreadCpu.h"
#include "ShareTree.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/BlockPool.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The main thread's own processor time: a step's cost without the time the
// machine gave to other work meanwhile.
// The main thread's page faults and kernel time so far: first touches of new
// heap pages are paid for here, not in the merge's own code.
struct ThreadKernel {
    long m_faults = 0;
    double m_systemMs = 0;
};

ThreadKernel ThreadKernelNow()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_minflt + usage.ru_majflt, double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3};
}

// The walk's result for the tree, as the worker would leave it.
long long FillWalkResult(ScannedShares& o_shares, const QString& i_root, int i_files)
{
    long long nameBytes = 0;
    std::vector<bench::TreeFolder> tree = bench::MakeTree(i_files);
    ScannedFolderMap& folders = o_shares[i_root];
    for (bench::TreeFolder& folder : tree) {
        ScannedFileList& files = folders[i_root + "/" + folder.m_path];
        for (int file = 0; file < folder.m_files.size(); ++file) {
            nameBytes += folder.m_files[file].toUtf8().size();
            files.push_back({folder.m_files[file], folder.m_sizes[size_t(file)]});
        }
        std::sort(files.begin(), files.end(), [](const ScannedFile& a, const ScannedFile& b) { return a.m_name < b.m_name; });
    }
    return nameBytes;
}

// Every survey asked so far has been tried once this round trip returns.
void DrainWorker(SharedFoldersManager& io_manager)
{
    bool back = false;
    QMetaObject::invokeMethod(
        &io_manager.Scanner(),
        [&] { QMetaObject::invokeMethod(&io_manager, [&] { back = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    while (!back)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int fileCount = bench::QuickRun() ? 5000 : 1000000;
    Settings::DeclareTypes();
    Server::CreateData();
    auto* manager = new SharedFoldersManager(nullptr);
    const QString root = "/srv/share";
    d.GetType("shared_folder")->GetItem(Value(root));
    // The names' vocabulary is the benchmark's, not the program's: made before
    // the memory is measured.
    bench::ZipfWords::Shared();

    malloc_trim(0);
    const long long residentBefore = bench::ResidentBytes();
    const BlockPool::Usage poolBefore = BlockPool::CurrentUsage();
    bench::HeapWindow heap;
    // The walk's result is made on the worker thread, as the real walk makes
    // it: its blocks then lie in the worker's heap arena.
    long long nameBytes = 0;
    QMetaObject::invokeMethod(
        &manager->Scanner(), [&] { nameBytes = FillWalkResult(manager->Scanner().ScannedFolders(), root, fileCount); },
        Qt::BlockingQueuedConnection);

    QElapsedTimer total;
    total.start();
    std::vector<std::pair<double, int>> stepMs;
    std::vector<double> stepCpuMs;
    std::vector<ThreadKernel> stepKernel;
    double worstCpuMs = 0;
    QMetaObject::invokeMethod(manager, &SharedFoldersManager::OnFoldersRescanned, Qt::QueuedConnection);
    while (!manager->Scanner().ScannedFolders().empty()) {
        QElapsedTimer step;
        step.start();
        const double cpuBefore = bench::ThreadCpuMs();
        const ThreadKernel kernelBefore = ThreadKernelNow();
        QCoreApplication::processEvents();
        stepCpuMs.push_back(bench::ThreadCpuMs() - cpuBefore);
        const ThreadKernel kernelAfter = ThreadKernelNow();
        stepKernel.push_back({kernelAfter.m_faults - kernelBefore.m_faults, kernelAfter.m_systemMs - kernelBefore.m_systemMs});
        worstCpuMs = std::max(worstCpuMs, stepCpuMs.back());
        stepMs.emplace_back(step.nsecsElapsed() / 1e6, int(stepMs.size()));
    }
    const int steps = int(stepMs.size());
    std::sort(stepMs.rbegin(), stepMs.rend());
    const double worstMs = stepMs.empty() ? 0 : stepMs.front().first;
    const double totalMs = total.nsecsElapsed() / 1e6;
    DrainWorker(*manager);
    const long long files = (long long)d.GetType("shared_file")->ItemCount();
    const long long resident = bench::ResidentBytes() - residentBefore;
    const bench::HeapCount held = heap.Delta();
    const BlockPool::Usage poolAfter = BlockPool::CurrentUsage();

    std::printf("merged %lld files in %d event-loop steps, %.0f ms in all\n", files, steps, totalMs);
    std::printf("worst main-thread stall: %.1f ms (target < 100); the longest steps:", worstMs);
    for (size_t at = 0; at < std::min<size_t>(5, stepMs.size()); ++at) {
        const size_t step = size_t(stepMs[at].second);
        std::printf("\n  #%d %.1f ms (%.1f ms processor, of which %.1f ms in the kernel, %ld page faults)", int(step),
                    stepMs[at].first, stepCpuMs[step], stepKernel[step].m_systemMs, stepKernel[step].m_faults);
    }
    std::printf("\n");
    const auto worstCpu = std::max_element(stepCpuMs.begin(), stepCpuMs.end());
    std::printf("worst step in main-thread processor time: %.1f ms (#%d)\n", worstCpuMs,
                worstCpu == stepCpuMs.end() ? -1 : int(worstCpu - stepCpuMs.begin()));
    std::printf("resident: %.0f bytes per file, %.0f beyond the %.1f name bytes per file (target <= 400)\n",
                double(resident) / files, double(resident - nameBytes) / files, double(nameBytes) / files);
    std::printf("heap held: %.0f bytes per file, of which the store's block pool took %.0f in pages and holds %.0f "
                "in blocks\n",
                double(held.m_bytes) / files, double(poolAfter.m_pageBytes - poolBefore.m_pageBytes) / files,
                double(poolAfter.m_blockBytes - poolBefore.m_blockBytes) / files);
    std::printf("items: %zu names, %zu sizes, %zu words, %zu folders\n", d.GetType("shared_file_name")->ItemCount(),
                d.GetType("shared_file_size")->ItemCount(), d.GetType("search_token")->ItemCount(),
                d.GetType("shared_file_folder")->ItemCount());
    std::fflush(stdout);
    std::_Exit(0);
}

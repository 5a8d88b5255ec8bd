// The start-up walk of a share of 100 000 files (LK_BENCH_QUICK=1: 10 000)
// against `find DIR -printf '%s\n'` over the same tree, both with a warm
// page cache, measured in the same run. Prints the ratio walk / find.

#include "BestOf.h"
#include "QuickRun.h"
#include "ShareTree.h"
#include "shares/FileScanner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTemporaryDir* tree = nullptr;

int FileCount()
{
    return bench::QuickRun() ? 10000 : 100000;
}

void WalkOnce()
{
    FileScanner scanner;
    scanner.ScanFolders({tree->path()});
    benchmark::DoNotOptimize(scanner.ScannedFolders().size());
}

void FindOnce()
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start("find", {tree->path(), "-printf", "%s\n"});
    find.waitForFinished(-1);
}

void Walk(benchmark::State& io_state)
{
    for (auto _ : io_state)
        WalkOnce();
}

void Find(benchmark::State& io_state)
{
    for (auto _ : io_state)
        FindOnce();
}

BENCHMARK(Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(Find)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    tree = &dir;
    if (!bench::WriteTree(dir.path(), bench::MakeTree(FileCount()))) {
        std::fprintf(stderr, "cannot write the tree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const int runs = bench::QuickRun() ? 3 : 9;
    const double walk = bench::BestOf(runs, WalkOnce);
    const double find = bench::BestOf(runs, FindOnce);
    std::printf("start-up walk of %d files: best %.1f ms; find -printf: best %.1f ms; ratio %.2f (target <= 1.25)\n",
                FileCount(), walk, find, walk / find);
    return 0;
}

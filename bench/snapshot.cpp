// Snapshot save and load, and the clean-up of unreachable items, measured
// against the time of building the same graph through the store's API in the
// same run. Prints each ratio with its bound. LK_BENCH_QUICK=1 takes a small
// graph for CI.

#include "GraphFixture.h"
#include "store/DataSaver.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Processor time summed over the threads of the whole process, in seconds: tv_sec 2 with tv_nsec
// 500000000 gives 2.5. The starting point has no meaning here, so Stopwatch uses only the
// difference of two readings.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall-clock and processor time of one step. On a busy machine the processor
// time is the steadier figure; the wall-clock one includes waiting for the disk.
struct Span {
    double m_wall = 0;
    double m_cpu = 0;
};

// Starts as it is constructed, through the member initialisers, so each step creates it right
// before the timed call and after any setup. Elapsed changes nothing and can be read more than
// once.
class Stopwatch {
public:
    Span Elapsed() const
    {
        return Span{std::chrono::duration<double>(Clock::now() - m_wall).count(), ProcessCpuSeconds() - m_cpu};
    }

private:
    Clock::time_point m_wall = Clock::now();
    double m_cpu = ProcessCpuSeconds();
};

// Chooses by wall time and returns that run's whole span, so the two figures always come from the
// same run. The processor time returned may therefore be the larger of the two.
Span Faster(const Span& a, const Span& b)
{
    return a.m_wall <= b.m_wall ? a : b;
}

// Runs the clean-up with its report lines kept off the benchmark's output.
int QuietCleanup()
{
    std::ostringstream sink;
    // The old buffer has to be put back before sink goes out of scope, or std::cout would keep a
    // pointer to a destroyed buffer.
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    const int removed = d.RemoveDisconnectedItems();
    std::cout.rdbuf(previous);
    return removed;
}

// The last kept span of each step, shared by the benchmarks and PrintRatios. A wall time of zero
// means not measured yet, which both EnsureBuilt and Ratio rely on.
struct Figures {
    Span m_build;
    Span m_save;
    Span m_load;
    Span m_cleanup;
    Span m_chain;
    Span m_random;
};

class SnapshotBench {
public:
    SnapshotBench() : m_fixture(bench::GraphShape::FromEnvironment()) {}

    // The better of two builds: the first one also pays for fresh memory.
    void Build(benchmark::State& io_state)
    {
        for (auto _ : io_state) {
            for (int round = 0; round < 2; ++round) {
                // Emptied before the watch starts, so that clearing the previous graph is not
                // counted as build time.
                m_fixture.Reset();
                const Stopwatch watch;
                m_fixture.Build();
                // Round 0 must assign and not compare: against a span still at its initial zero,
                // Faster would keep the zero.
                m_figures.m_build = round == 0 ? watch.Elapsed() : Faster(m_figures.m_build, watch.Elapsed());
            }
            io_state.SetIterationTime(m_figures.m_build.m_wall);
        }
        io_state.counters["items"] = double(m_fixture.Shape().ValuedItems());
        io_state.counters["connections"] = double(m_fixture.Shape().LiveConnections());
    }

    void Save(benchmark::State& io_state)
    {
        // A benchmark filter can leave Build out, so the graph and the build time that x_build
        // divides by are made sure of here.
        EnsureBuilt();
        for (auto _ : io_state) {
            DataSaver saver;
            DeclareSaved(saver);
            const Stopwatch watch;
            saver.Save(Prefix());
            m_figures.m_save = watch.Elapsed();
            io_state.SetIterationTime(m_figures.m_save.m_wall);
        }
        io_state.counters["x_build"] = m_figures.m_save.m_wall / m_figures.m_build.m_wall;
    }

    void Load(benchmark::State& io_state)
    {
        EnsureBuilt();
        {
            DataSaver saver;
            DeclareSaved(saver);
            saver.Save(Prefix());
        }
        for (auto _ : io_state) {
            m_fixture.Reset();
            DataSaver saver;
            DeclareSaved(saver);
            const Stopwatch watch;
            saver.Load(Prefix());
            m_figures.m_load = watch.Elapsed();
            io_state.SetIterationTime(m_figures.m_load.m_wall);
        }
        io_state.counters["x_build"] = m_figures.m_load.m_wall / m_figures.m_build.m_wall;
        io_state.counters["items"] = double(ItemTotal());
    }

    void Cleanup(benchmark::State& io_state)
    {
        EnsureBuilt();
        for (auto _ : io_state) {
            const Stopwatch watch;
            // The timing stands for a pass that finds nothing to remove; a removed item would also
            // change the graph for whatever runs next.
            if (QuietCleanup() != 0)
                io_state.SkipWithError("the graph should be all reachable");
            m_figures.m_cleanup = watch.Elapsed();
            io_state.SetIterationTime(m_figures.m_cleanup.m_wall);
        }
        io_state.counters["x_build"] = m_figures.m_cleanup.m_wall / m_figures.m_build.m_wall;
    }

    // A chain of Secondary items whose addresses fall along the chain, against
    // a random tree of the same size.
    void Chain(benchmark::State& io_state, bool i_adversarial)
    {
        const size_t links = bench::GraphShape::QuickRequested() ? 10000 : 100000;
        Span& figure = i_adversarial ? m_figures.m_chain : m_figures.m_random;
        for (auto _ : io_state) {
            BuildChain(links, i_adversarial);
            // The chain or tree is built once, outside the watch, and the fastest of five
            // clean-ups over it is kept.
            for (int round = 0; round < 5; ++round) {
                const Stopwatch watch;
                QuietCleanup();
                figure = round == 0 ? watch.Elapsed() : Faster(figure, watch.Elapsed());
            }
            io_state.SetIterationTime(figure.m_wall);
        }
        m_fixture.Reset();
        // The ratio needs both figures, so it is reported only by the random run, which main
        // registers after the adversarial one.
        if (i_adversarial)
            return;
        io_state.counters["chain_x_random"] = m_figures.m_chain.m_wall / m_figures.m_random.m_wall;
    }

    void PrintRatios() const
    {
        const Figures& f = m_figures;
        std::printf("\nSnapshot and clean-up ratios (%s graph, build %.3f s wall, %.3f s processor):\n",
                    bench::GraphShape::QuickRequested() ? "quick" : "full", f.m_build.m_wall, f.m_build.m_cpu);
        Ratio("save / build", f.m_save, f.m_build, 0.5);
        Ratio("load / build", f.m_load, f.m_build, 1.5);
        Ratio("clean-up / build", f.m_cleanup, f.m_build, 0.5);
        Ratio("chain / random clean-up", f.m_chain, f.m_random, 2.0);
    }

private:
    static void Ratio(const char* i_name, const Span& i_value, const Span& i_base, double i_bound)
    {
        // Steps left out by a filter still have zero spans and are reported as such instead of
        // being divided by.
        if (i_value.m_wall <= 0 || i_base.m_wall <= 0 || i_base.m_cpu <= 0) {
            std::printf("  %-24s not measured\n", i_name);
            return;
        }
        const double wall = i_value.m_wall / i_base.m_wall;
        const double cpu = i_value.m_cpu / i_base.m_cpu;
        // Only the wall ratio decides the verdict, and a ratio equal to the bound passes: a save
        // of 0.3 s against a build of 1.0 s prints 0.300 and, with the bound 0.5, ok.
        std::printf("  %-24s wall %.3f, processor %.3f (bound %.1f) %s\n", i_name, wall, cpu, i_bound,
                    wall <= i_bound ? "ok" : "OVER");
    }

    QString Prefix() const { return m_folder.path() + "/.Larkspur"; }

    void EnsureBuilt()
    {
        if (m_fixture.IsBuilt())
            return;
        m_fixture.Reset();
        const Stopwatch watch;
        m_fixture.Build();
        // Keeps a build time that Build already measured, so a later rebuild cannot replace the
        // better of two with a single run.
        if (m_figures.m_build.m_wall == 0)
            m_figures.m_build = watch.Elapsed();
    }

    // Shared by Save and Load so that a snapshot is read back with the same types it was written
    // with.
    static void DeclareSaved(DataSaver& io_saver)
    {
        for (const char* type : {"user", "room", "file", "file_state", "is_online", "is_shared", "search"})
            io_saver.AddSavedType(type);
    }

    static size_t ItemTotal()
    {
        Data::TypeMap types;
        d.GetTypes(types);
        size_t total = 0;
        for (const auto& entry : types)
            total += entry.second->ItemCount();
        return total;
    }

    void BuildChain(size_t i_links, bool i_adversarial)
    {
        m_fixture.Reset();
        Type* root = d.NewType("chain_root", Primary, false, true);
        Type* node = d.NewType("chain_node", Secondary, false, true);
        root->RelateToType(node, Many, Many, false);
        node->RelateToType(node, Many, Many, false);
        std::vector<Item> nodes;
        nodes.reserve(i_links);
        for (size_t n = 0; n < i_links; ++n)
            nodes.push_back(node->NewItem(Value(n)));
        Item top = root->NewItem("root");
        if (i_adversarial) {
            // The swapped comparison sorts in descending order. Items ordering as 10, 30, 20
            // become root to 30, 30 to 20, 20 to 10.
            std::sort(nodes.begin(), nodes.end(), [](const Item& a, const Item& b) { return b < a; });
            top += nodes.front();
            for (size_t n = 1; n < nodes.size(); ++n)
                nodes[n - 1] += nodes[n];
            return;
        }
        // The fixed seed repeats the same sequence of random numbers on each run.
        std::mt19937 random(7);
        std::shuffle(nodes.begin(), nodes.end(), random);
        top += nodes.front();
        // Each item hangs from one placed earlier, so all are reachable from the root and no cycle
        // forms: item 1 can only take item 0, item 3 takes 0, 1 or 2. The tree has as many
        // connections as the chain, which keeps the two clean-ups comparable.
        for (size_t n = 1; n < nodes.size(); ++n)
            nodes[std::uniform_int_distribution<size_t>(0, n - 1)(random)] += nodes[n];
    }

    bench::GraphFixture m_fixture;
    QTemporaryDir m_folder;
    Figures m_figures;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SnapshotBench bench;
    auto add = [&](const char* i_name, auto i_run) {
        // One iteration per benchmark, timed by what the body passes to SetIterationTime, so
        // resets and graph building inside the loop stay out of the reported time.
        benchmark::RegisterBenchmark(i_name, i_run)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    add("Build", [&](benchmark::State& s) { bench.Build(s); });
    add("Save", [&](benchmark::State& s) { bench.Save(s); });
    add("Load", [&](benchmark::State& s) { bench.Load(s); });
    add("CleanupAllReachable", [&](benchmark::State& s) { bench.Cleanup(s); });
    add("CleanupAdversarialChain", [&](benchmark::State& s) { bench.Chain(s, true); });
    add("CleanupRandomTree", [&](benchmark::State& s) { bench.Chain(s, false); });
    benchmark::RunSpecifiedBenchmarks();
    bench.PrintRatios();
    d.Reset();
    return 0;
}

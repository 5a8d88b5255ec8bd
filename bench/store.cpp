// Item graph benchmark: building a 1 M item / 3 M connection graph against the
// same inserts into plain absl containers, heap per item, lookups by value,
// removing a hub item, and dispatching connection events to path handlers.
// LK_BENCH_QUICK=1 shrinks every size so that CI runs it in a few seconds.

#include "GraphFixture.h"
#include "HeapCounter.h"
#include "store/BlockPool.h"

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/node_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>

using namespace bench;

namespace {

// ---- Baseline: the same key and pair inserts into plain containers ---------

// Flag kinds of the baseline, after the valued kinds.
constexpr int KindOnline = KindCount;
constexpr int KindShared = KindCount + 1;

struct BaselineNode {
    absl::btree_map<int, absl::btree_set<BaselineNode*>> m_pairs;
};

// A hash map by value bytes per kind and a btree_map of btree_sets per item,
// keeping the same One ends as the graph's relations.
class BaselineGraph {
public:
    BaselineGraph(const GraphShape& i_shape, const GraphValues& i_values) : m_values(i_values)
    {
        for (int kind = 0; kind < KindCount; ++kind)
            m_nodes[kind].resize(i_shape.Count(GraphKind(kind)));
    }
    BaselineGraph(const BaselineGraph&) = delete;
    BaselineGraph& operator=(const BaselineGraph&) = delete;

    void AddItem(GraphKind i_kind, size_t i_index)
    {
        m_nodes[i_kind][i_index] = &m_index[i_kind].try_emplace(m_values.Get(i_kind, i_index).Bytes()).first->second;
    }
    void SetFlag(GraphKind i_kind, size_t i_index)
    {
        const int flag = i_kind == KindUser ? KindOnline : KindShared;
        Link(m_nodes[i_kind][i_index], i_kind, &m_flags[flag - KindCount], flag);
    }
    void Connect(GraphKind i_kind, size_t i_index, GraphKind i_otherKind, size_t i_otherIndex)
    {
        Link(m_nodes[i_kind][i_index], i_kind, m_nodes[i_otherKind][i_otherIndex], i_otherKind);
    }

private:
    // Whether an item of the first kind holds at most one item of the second.
    static bool HoldsOne(int i_kind, int i_other)
    {
        return (i_kind == KindFile && (i_other == KindUser || i_other == KindState || i_other == KindShared)) ||
               (i_kind == KindUser && i_other == KindOnline);
    }
    static void Link(BaselineNode* ip_a, int i_kindA, BaselineNode* ip_b, int i_kindB)
    {
        if (!LinkEnd(ip_a, i_kindA, ip_b, i_kindB))
            return;
        LinkEnd(ip_b, i_kindB, ip_a, i_kindA);
    }
    static bool LinkEnd(BaselineNode* ip_node, int i_kind, BaselineNode* ip_other, int i_otherKind)
    {
        auto& held = ip_node->m_pairs[i_otherKind];
        if (HoldsOne(i_kind, i_otherKind) && !held.empty() && *held.begin() != ip_other)
            Unlink(ip_node, i_kind, *held.begin(), i_otherKind);
        return ip_node->m_pairs[i_otherKind].insert(ip_other).second;
    }
    static void Unlink(BaselineNode* ip_a, int i_kindA, BaselineNode* ip_b, int i_kindB)
    {
        UnlinkEnd(ip_a, ip_b, i_kindB);
        UnlinkEnd(ip_b, ip_a, i_kindA);
    }
    static void UnlinkEnd(BaselineNode* ip_node, BaselineNode* ip_other, int i_otherKind)
    {
        auto found = ip_node->m_pairs.find(i_otherKind);
        if (found == ip_node->m_pairs.end())
            return;
        found->second.erase(ip_other);
        if (found->second.empty())
            ip_node->m_pairs.erase(found);
    }

    const GraphValues& m_values;
    absl::node_hash_map<std::string, BaselineNode> m_index[KindCount];
    std::vector<BaselineNode*> m_nodes[KindCount];
    BaselineNode m_flags[2];
};

// ---- Shared state ------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point i_start)
{
    return std::chrono::duration<double>(Clock::now() - i_start).count();
}

double Median(std::vector<double> i_samples)
{
    if (i_samples.empty())
        return NAN;
    std::sort(i_samples.begin(), i_samples.end());
    return i_samples[i_samples.size() / 2];
}

// Figures gathered by the benchmarks, printed as a summary at the end.
struct Figures {
    double m_baselineSeconds = NAN;
    double m_buildSeconds = NAN;
    double m_heapPerItem = NAN;
    double m_heapBlocksPerItem = NAN;
    double m_rssPerItem = NAN;
    double m_baselineHeapPerItem = NAN;
    double m_baselineRssPerItem = NAN;
    double m_hubSeconds[2] = {NAN, NAN};
    size_t m_hubSizes[2] = {0, 0};
    double m_dispatchNsPerEvent[2] = {NAN, NAN};
    int m_dispatchRegistrations[2] = {0, 0};
};

Figures figures;
bool failed = false;

// Marks the run as failed: a wrong result is a fault of the store, not a slow figure.
void Fail(benchmark::State& io_state, const char* i_message)
{
    failed = true;
    io_state.SkipWithError(i_message);
}

GraphFixture& Fixture()
{
    static GraphFixture fixture(GraphShape::FromEnvironment());
    return fixture;
}

// The graph as the build leaves it, built when no earlier benchmark did.
GraphFixture& BuiltGraph()
{
    GraphFixture& fixture = Fixture();
    if (!fixture.IsBuilt()) {
        fixture.Reset();
        fixture.Build();
    }
    return fixture;
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// ---- Benchmarks ------------------------------------------------------------

double TimeBaselineBuild(const GraphFixture& i_fixture)
{
    auto baseline = std::make_unique<BaselineGraph>(i_fixture.Shape(), i_fixture.Values());
    const Clock::time_point start = Clock::now();
    WalkGraph(i_fixture.Shape(), *baseline);
    return SecondsSince(start);
}

double TimeGraphBuild(GraphFixture& io_fixture)
{
    io_fixture.Reset();
    const Clock::time_point start = Clock::now();
    io_fixture.Build();
    return SecondsSince(start);
}

// Each iteration builds the baseline and then the graph, so that both find the
// heap in the same state; the first pair only warms the heap up.
void BM_Build(benchmark::State& io_state)
{
    GraphFixture& fixture = Fixture();
    std::vector<double> baseline, graph;
    bool warm = false;
    for (auto _ : io_state) {
        const double baselineSeconds = TimeBaselineBuild(fixture);
        const double graphSeconds = TimeGraphBuild(fixture);
        io_state.SetIterationTime(graphSeconds);
        if (warm) {
            baseline.push_back(baselineSeconds);
            graph.push_back(graphSeconds);
        }
        warm = true;
    }
    figures.m_baselineSeconds = Median(baseline);
    figures.m_buildSeconds = Median(graph);
    io_state.counters["items"] = double(fixture.Shape().ValuedItems());
    io_state.counters["connections"] = double(fixture.Shape().LiveConnections());
    io_state.counters["baseline_ms"] = figures.m_baselineSeconds * 1e3;
    io_state.counters["graph_ms"] = figures.m_buildSeconds * 1e3;
    io_state.counters["x_baseline"] = figures.m_buildSeconds / figures.m_baselineSeconds;
}

void BM_HeapPerItem(benchmark::State& io_state)
{
    GraphFixture& fixture = Fixture();
    const double items = double(fixture.Shape().ValuedItems());
    for (auto _ : io_state) {
        fixture.Reset();
        malloc_trim(0);
        const long residentBefore = ResidentBytes();
        HeapCount graph;
        const BlockPool::Usage poolBefore = BlockPool::CurrentUsage();
        {
            HeapWindow window;
            fixture.Build();
            graph = window.Delta();
        }
        // Small blocks come from the store's pool: count the blocks it handed
        // out, not the pages it took from the heap for them.
        const BlockPool::Usage poolAfter = BlockPool::CurrentUsage();
        figures.m_rssPerItem = double(ResidentBytes() - residentBefore) / items;
        figures.m_heapPerItem = double(graph.m_bytes - (poolAfter.m_pageBytes - poolBefore.m_pageBytes) +
                                       (poolAfter.m_blockBytes - poolBefore.m_blockBytes)) / items;
        figures.m_heapBlocksPerItem = double(graph.m_blocks) / items;

        BaselineGraph baseline(fixture.Shape(), fixture.Values());
        const long baselineResidentBefore = ResidentBytes();
        HeapWindow window;
        WalkGraph(fixture.Shape(), baseline);
        figures.m_baselineHeapPerItem = double(window.Delta().m_bytes) / items;
        figures.m_baselineRssPerItem = double(ResidentBytes() - baselineResidentBefore) / items;
    }
    io_state.counters["bytes_per_item"] = figures.m_heapPerItem;
    io_state.counters["blocks_per_item"] = figures.m_heapBlocksPerItem;
    io_state.counters["rss_per_item"] = figures.m_rssPerItem;
    io_state.counters["baseline_bytes_per_item"] = figures.m_baselineHeapPerItem;
    io_state.counters["baseline_rss_per_item"] = figures.m_baselineRssPerItem;
}

// Values to look up, in a random order over the whole index.
std::vector<Value> LookupValues(const GraphFixture& i_fixture, bool i_hits, size_t i_count)
{
    std::mt19937_64 random(42);
    const size_t files = i_fixture.Shape().m_files;
    std::vector<Value> values;
    values.reserve(i_count);
    for (size_t n = 0; n < i_count; ++n) {
        const size_t index = size_t(random() % files);
        values.push_back(i_hits ? i_fixture.Values().Get(KindFile, index) : GraphValues::MissingFile(index));
    }
    return values;
}

// range(0): 0 = Type::HasItem, 1 = Type::GetItem ("file" is not create-on-get);
// range(1): 1 = hits, 0 = misses.
void BM_Lookup(benchmark::State& io_state)
{
    GraphFixture& fixture = BuiltGraph();
    Type* files = fixture.GetType(KindFile);
    const bool useGet = io_state.range(0) == 1;
    const bool hits = io_state.range(1) == 1;
    const std::vector<Value> values = LookupValues(fixture, hits, 1u << 16);
    size_t found = 0;
    for (auto _ : io_state) {
        for (const Value& value : values) {
            const Item item = useGet ? files->GetItem(value) : files->HasItem(value);
            found += item.IsNotNull();
        }
    }
    if (found != (hits ? values.size() * size_t(io_state.iterations()) : 0))
        Fail(io_state, "lookup found the wrong items");
    io_state.SetItemsProcessed(int64_t(values.size()) * io_state.iterations());
}

// A hub item ("search") connected to range(0) files, then removed (timed).
// Every hub size picks its files with the stride of the largest, range(1), so
// that all sizes meet the same density of files in memory.
void BM_RemoveHub(benchmark::State& io_state)
{
    GraphFixture& fixture = BuiltGraph();
    const size_t hubSize = size_t(io_state.range(0));
    const size_t stride = std::max<size_t>(1, fixture.Shape().m_files / size_t(io_state.range(1)));
    std::vector<double> samples;
    size_t round = 0;
    for (auto _ : io_state) {
        const Item hub = fixture.SearchType()->GetItem(Value("hub " + std::to_string(round++)));
        for (size_t n = 0; n < hubSize; ++n)
            hub.Connect(fixture.Get(KindFile, (n * stride) % fixture.Shape().m_files));
        const Clock::time_point start = Clock::now();
        hub.Remove();
        samples.push_back(SecondsSince(start));
        io_state.SetIterationTime(samples.back());
    }
    const int slot = hubSize == figures.m_hubSizes[0] || figures.m_hubSizes[0] == 0 ? 0 : 1;
    figures.m_hubSizes[slot] = hubSize;
    figures.m_hubSeconds[slot] = Median(samples);
    io_state.counters["ns_per_connection"] = figures.m_hubSeconds[slot] * 1e9 / double(hubSize);
}

// The owner of the path handlers: counts the calls.
class RoomWatcher : public DataHandler {
public:
    void OnJoinedRoom(Item) { ++m_calls; }
    size_t m_calls = 0;
};

// Pairs (user, room) that the graph does not connect yet, spread over all users.
std::vector<std::pair<Item, Item>> UnconnectedUserRooms(const GraphFixture& i_fixture, size_t i_count)
{
    const GraphShape& shape = i_fixture.Shape();
    absl::flat_hash_set<std::pair<size_t, size_t>> taken;
    std::vector<std::pair<Item, Item>> pairs;
    for (size_t k = 0; pairs.size() < i_count && k < i_count * 8; ++k) {
        const size_t user = k % shape.m_users;
        const size_t room = (user * 11 + 3 + (k / shape.m_users) * 17) % shape.m_rooms;
        const Item a = i_fixture.Get(KindUser, user);
        const Item b = i_fixture.Get(KindRoom, room);
        if (a.IsConnected(b) || !taken.insert({user, room}).second)
            continue;
        pairs.emplace_back(a, b);
    }
    return pairs;
}

// Registers range(0) user watchers (a root pinned to one user, a "room" child
// under PathConnected), then times the connection of many (user, room) pairs.
void BM_DispatchConnections(benchmark::State& io_state)
{
    GraphFixture& fixture = BuiltGraph();
    const int registrations = int(io_state.range(0));
    const size_t events = GraphShape::QuickRequested() ? 10000 : 100000;
    const size_t users = fixture.Shape().m_users;
    auto watcher = std::make_unique<RoomWatcher>();
    for (int r = 0; r < registrations; ++r) {
        auto* root = new PathNode(fixture.Get(KindUser, size_t(r) * users / size_t(registrations)));
        new PathNode(root, "room", PathConnected);
        d.AddPathEventHandler(root, new EventHandler<RoomWatcher, Item>(watcher.get(), &RoomWatcher::OnJoinedRoom));
    }
    const std::vector<std::pair<Item, Item>> pairs = UnconnectedUserRooms(fixture, events);
    std::vector<double> samples;
    for (auto _ : io_state) {
        const Clock::time_point start = Clock::now();
        for (const auto& pair : pairs)
            pair.first.Connect(pair.second);
        samples.push_back(SecondsSince(start));
        io_state.SetIterationTime(samples.back());
        for (const auto& pair : pairs)
            pair.first.Disconnect(pair.second);
    }
    const int slot = registrations == 0 ? 0 : 1;
    figures.m_dispatchRegistrations[slot] = registrations;
    figures.m_dispatchNsPerEvent[slot] = Median(samples) * 1e9 / double(pairs.size());
    io_state.counters["events"] = double(pairs.size());
    io_state.counters["ns_per_event"] = figures.m_dispatchNsPerEvent[slot];
    io_state.counters["handler_calls"] = double(watcher->m_calls) / double(io_state.iterations());
    // Destroying the owner flags its handlers; the next dispatch on the pair deletes them.
    watcher.reset();
    if (!pairs.empty()) {
        pairs.front().first.Connect(pairs.front().second);
        pairs.front().first.Disconnect(pairs.front().second);
    }
    if (d.PathRegistrationCount() != 0)
        Fail(io_state, "flagged path registrations were not deleted");
}

// ---- Registration and summary -------------------------------------------------

void RegisterBenchmarks()
{
    const bool quick = GraphShape::QuickRequested();
    const double minTime = quick ? 0.05 : 0.5;
    // The heap is measured first: the store's pool keeps the blocks of a graph
    // freed by an earlier run for the next, which the resident size would miss.
    benchmark::RegisterBenchmark("HeapPerItem", BM_HeapPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Build", BM_Build)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Lookup/HasItem/hit", BM_Lookup)->Args({0, 1})->MinTime(minTime);
    benchmark::RegisterBenchmark("Lookup/HasItem/miss", BM_Lookup)->Args({0, 0})->MinTime(minTime);
    benchmark::RegisterBenchmark("Lookup/GetItem/hit", BM_Lookup)->Args({1, 1})->MinTime(minTime);
    benchmark::RegisterBenchmark("Lookup/GetItem/miss", BM_Lookup)->Args({1, 0})->MinTime(minTime);
    const int hub = quick ? 5000 : 100000;
    benchmark::RegisterBenchmark("RemoveHub", BM_RemoveHub)
        ->Args({hub, 2 * hub})->Args({2 * hub, 2 * hub})->Iterations(quick ? 5 : 7)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DispatchConnections", BM_DispatchConnections)
        ->Arg(0)->Arg(500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

const char* Verdict(bool i_met)
{
    return i_met ? "met" : "MISSED";
}

void PrintSummary()
{
    const GraphShape& shape = Fixture().Shape();
    std::printf("\nItem graph figures (%zu valued items, %zu live connections, %zu connect calls)%s:\n",
                shape.ValuedItems(), shape.LiveConnections(), shape.ConnectCalls(),
                GraphShape::QuickRequested() ? ", quick sizes, indicative only" : "");
    if (!std::isnan(figures.m_buildSeconds) && !std::isnan(figures.m_baselineSeconds)) {
        const double ratio = figures.m_buildSeconds / figures.m_baselineSeconds;
        std::printf("  build: %.3f s, absl baseline %.3f s, ratio %.2fx (target <= 4x: %s)\n",
                    figures.m_buildSeconds, figures.m_baselineSeconds, ratio, Verdict(ratio <= 4.0));
    }
    if (!std::isnan(figures.m_heapPerItem)) {
        // Two measures side by side: what the counting allocator handed out,
        // and what the process's resident size grew by (malloc's headers,
        // free lists and page rounding included).
        std::printf("  heap per item: counted %.1f bytes (small blocks from the store's pool, without headers; "
                    "%.2f heap blocks per item beside them), resident %.1f bytes; absl baseline counted %.1f, "
                    "resident %.1f bytes\n",
                    figures.m_heapPerItem, figures.m_heapBlocksPerItem, figures.m_rssPerItem,
                    figures.m_baselineHeapPerItem, figures.m_baselineRssPerItem);
        std::printf("        target <= 250 bytes per item: counted %s, resident %s\n",
                    Verdict(figures.m_heapPerItem <= 250.0), Verdict(figures.m_rssPerItem <= 250.0));
        std::printf("        (values average %.1f bytes, kept in the item's own block)\n",
                    double(Fixture().Values().TotalBytes()) / double(shape.ValuedItems()));
    }
    if (!std::isnan(figures.m_hubSeconds[0]) && !std::isnan(figures.m_hubSeconds[1])) {
        const double ratio = figures.m_hubSeconds[1] / figures.m_hubSeconds[0];
        std::printf("  remove hub: %zu items %.2f ms, %zu items %.2f ms, ratio %.2f (target 2 +-25%%: %s)\n",
                    figures.m_hubSizes[0], figures.m_hubSeconds[0] * 1e3, figures.m_hubSizes[1],
                    figures.m_hubSeconds[1] * 1e3, ratio, Verdict(ratio >= 1.5 && ratio <= 2.5));
    }
    if (!std::isnan(figures.m_dispatchNsPerEvent[0]) && !std::isnan(figures.m_dispatchNsPerEvent[1])) {
        std::printf("  dispatch: %.0f ns per connection with %d path registrations on the pair, "
                    "%.0f ns with none (%.2f ns per registration)\n",
                    figures.m_dispatchNsPerEvent[1], figures.m_dispatchRegistrations[1],
                    figures.m_dispatchNsPerEvent[0],
                    (figures.m_dispatchNsPerEvent[1] - figures.m_dispatchNsPerEvent[0]) /
                        figures.m_dispatchRegistrations[1]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}

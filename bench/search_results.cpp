// A results view under a flood of replies: 50 000 results from 500 users in
// 5 000 replies, the longest single reply and the delayed sort (each is one
// event-loop turn, so the longer of them is the stall the user sees); the
// sort of 50 000 flat rows by "Size" and of the grouped tree by "Free"
// against Qt's own sort of the same texts; closing the tab.
// LK_BENCH_QUICK=1 uses a tenth of the sizes.

#include "QuickRun.h"
#include "SearchViews.h"
#include "views/search/SearchResultListItem.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kUsers = 500;
constexpr int kResultsPerReply = 10;

int Replies()
{
    return bench::QuickRun() ? 500 : 5000;
}

using bench::TimeMs;

struct Flood {
    SearchResultsForm* mp_view;
    double m_longestReplyMs;
};

Flood FillView(bool i_flat)
{
    SearchResultsForm* view = bench::OpenSearchView(i_flat);
    std::mt19937 random(7);
    double longest = 0;
    QElapsedTimer timer;
    for (int reply = 0; reply < Replies(); ++reply) {
        const Item results = bench::StoreReply(view->Token(), reply, kUsers, kResultsPerReply, random);
        timer.start();
        bench::SearchTab().OnUserSearchResults(results);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    return {view, longest};
}

void CloseView(SearchResultsForm* ip_view)
{
    bench::CloseSearchView(ip_view);
}

// The whole flood, then the delayed sort; the counters give the longest
// event-loop turn among them.
void BM_FloodGrouped(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        const Flood flood = FillView(false);
        const double sort = TimeMs([&] { flood.mp_view->Sort(); });
        io_state.PauseTiming();
        io_state.counters["longest_reply_ms"] = flood.m_longestReplyMs;
        io_state.counters["sort_ms"] = sort;
        io_state.counters["stall_ms"] = std::max(flood.m_longestReplyMs, sort);
        CloseView(flood.mp_view);
        io_state.ResumeTiming();
    }
    io_state.counters["results"] = Replies() * kResultsPerReply;
}

void BM_CloseTab(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        io_state.PauseTiming();
        const Flood flood = FillView(false);
        io_state.ResumeTiming();
        const double close = TimeMs([&] { CloseView(flood.mp_view); });
        io_state.counters["close_ms"] = close;
    }
    io_state.counters["results"] = Replies() * kResultsPerReply;
}

// A plain tree with the same texts and expanded rows at every level,
// sorted by Qt alone.
void CopyTexts(const QTreeWidgetItem* ip_from, QTreeWidgetItem* ip_to)
{
    for (int column = 0; column < ip_from->columnCount(); ++column)
        ip_to->setText(column, ip_from->text(column));
    for (int i = 0; i < ip_from->childCount(); ++i)
        CopyTexts(ip_from->child(i), new QTreeWidgetItem(ip_to));
    ip_to->setExpanded(ip_from->isExpanded());
}

void CopyTree(const QTreeWidget* ip_from, QTreeWidget& io_to)
{
    io_to.setColumnCount(ip_from->columnCount());
    for (int i = 0; i < ip_from->topLevelItemCount(); ++i)
        CopyTexts(ip_from->topLevelItem(i), new QTreeWidgetItem(&io_to));
}

// Ours and Qt's sort of the same texts, both orders, in one run.
void CompareSort(benchmark::State& io_state, bool i_flat, int i_column)
{
    const Flood flood = FillView(i_flat);
    QTreeWidget plain;
    CopyTree(flood.mp_view->searchResults(), plain);
    double ours = 0;
    double qt = 0;
    for (auto _ : io_state) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            flood.mp_view->SetSortingParamters(i_column, order);
            ours += TimeMs([&] { flood.mp_view->Sort(); });
            qt += TimeMs([&] { plain.sortItems(i_column, order); });
        }
    }
    io_state.counters["ours_ms"] = ours / (2.0 * io_state.iterations());
    io_state.counters["qt_text_ms"] = qt / (2.0 * io_state.iterations());
    io_state.counters["ratio"] = ours / qt;
    io_state.counters["of_which_keys_ms"] =
        TimeMs([&] { SearchResultListItem::PrepareSortKeys(flood.mp_view->searchResults(), i_column); });
    CloseView(flood.mp_view);
}

void BM_SortFlatBySize(benchmark::State& io_state)
{
    CompareSort(io_state, true, 5);
}

void BM_SortGroupedByFree(benchmark::State& io_state)
{
    CompareSort(io_state, false, 1);
}

BENCHMARK(BM_FloodGrouped)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CloseTab)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortFlatBySize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortGroupedByFree)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// A results view under a flood of replies: 50 000 results from 500 users in
// 5 000 replies, the longest single reply and the delayed sort (each is one
// event-loop turn, so the longer of them is the stall the user sees); the
// sort of 50 000 flat rows by "Size" and of the grouped tree by "Free"
// against Qt's own sort of the same texts; closing the tab.
// LK_BENCH_QUICK=1 uses a tenth of the sizes.

#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Data.h"
#include "store/DelayedInvoker.h"
#include "store/Settings.h"
#include "transfers/TransferSchema.h"
#include "views/search/SearchForm.h"
#include "views/search/SearchResultListItem.h"
#include "views/search/SearchResultsForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kUsers = 500;
constexpr int kResultsPerReply = 10;

int Replies()
{
    return bench::QuickRun() ? 500 : 5000;
}

unsigned int g_nextToken = 1;

// The Search tab in a store with the schema of the whole client.
SearchForm& Tab()
{
    static SearchForm* tab = [] {
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        TransferSchema::Declare();
        new DelayedInvoker(nullptr);
        auto* form = new SearchForm;
        form->Init();
        return form;
    }();
    return *tab;
}

SearchResultsForm* OpenView(bool i_flat)
{
    SearchForm& tab = Tab();
    Settings::Set("use_old_style_search_results", i_flat ? "yes" : "no");
    const unsigned int token = g_nextToken++;
    const QString text = QString("bench %1").arg(token);
    d.GetType("search_request")->NewItem(Value(token)).Connect(d.GetType("search_request_text")->GetItem(Value(text)));
    tab.CreateSearchForm(token, text, GlobalSearch);
    return qobject_cast<SearchResultsForm*>(tab.findChild<QTabWidget*>("searchTabControl")->currentWidget());
}

Item Valued(const char* i_type, const QString& i_value)
{
    return d.GetType(i_type)->GetItem(Value(i_value));
}

// One reply stored as the shares component stores it.
Item StoreReply(unsigned int i_token, int i_reply, std::mt19937& io_random)
{
    const int user = i_reply % kUsers;
    const Item results = d.GetType("search_results")->NewItem();
    results.Connect(d.GetType("search_request")->HasItem(Value(i_token)));
    results.Connect(Valued("user", QString("user%1").arg(user)));
    results.Connect(Valued("search_results_user_available", io_random() % 3 == 0 ? "yes" : "no"));
    results.Connect(Valued("search_results_user_speed", QString::number(io_random() % 2000000)));
    results.Connect(Valued("search_results_uploads_in_queue", QString::number(io_random() % 40)));
    for (int i = 0; i < kResultsPerReply; ++i) {
        const Item result = d.GetType("search_result")->NewItem();
        result.Connect(Valued("search_result_file_folder", QString("music\\artist%1\\album%2").arg(user).arg(i_reply % 7)));
        result.Connect(Valued("search_result_file_name", QString("track %1 %2.mp3").arg(i_reply).arg(i)));
        result.Connect(Valued("file_size", QString::number(io_random() % 20000000)));
        result.Connect(Valued("bitrate", QString::number(128 + io_random() % 193)));
        results.Connect(result);
    }
    return results;
}

struct Flood {
    SearchResultsForm* mp_view;
    double m_longestReplyMs;
};

Flood FillView(bool i_flat)
{
    SearchResultsForm* view = OpenView(i_flat);
    std::mt19937 random(7);
    double longest = 0;
    QElapsedTimer timer;
    for (int reply = 0; reply < Replies(); ++reply) {
        const Item results = StoreReply(view->Token(), reply, random);
        timer.start();
        Tab().OnUserSearchResults(results);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    return {view, longest};
}

void CloseView(SearchResultsForm* ip_view)
{
    auto* tabs = Tab().findChild<QTabWidget*>("searchTabControl");
    Tab().OnTabCloseRequested(tabs->indexOf(ip_view));
}

double TimeMs(const std::function<void()>& i_work)
{
    QElapsedTimer timer;
    timer.start();
    i_work();
    return timer.nsecsElapsed() / 1e6;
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

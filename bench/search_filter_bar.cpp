// The filter bar and the wish list under load: a keystroke in the filter of
// a grouped view of 50 000 results (each keystroke re-filters every row, at
// once), the same with an attribute term that reads each file's bitrate;
// "Save Filter" with 10 open views of 20 000 results, each of which filters
// again; an edit of one row in a wish list of 500 wishes.
// LK_BENCH_QUICK=1 uses a tenth of the sizes.

#include "QuickRun.h"
#include "SearchViews.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kUsers = 500;
constexpr int kResultsPerReply = 10;

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 10 : i_count;
}

SearchResultsForm* FilledView(int i_results)
{
    SearchResultsForm* view = bench::OpenSearchView(false);
    std::mt19937 random(11);
    for (int reply = 0; reply < i_results / kResultsPerReply; ++reply)
        view->AddUserSearchResults(bench::StoreReply(view->Token(), reply, kUsers, kResultsPerReply, random));
    view->Sort();
    return view;
}

// Each keystroke is one change of the filter line. A keystroke's figure is
// its fastest run (the machine is shared, and other work only adds); the
// counter is the slowest keystroke.
struct Keystrokes {
    QStringList m_texts;
    std::vector<double> m_fastest;

    void Run(SearchResultsForm* ip_view)
    {
        m_fastest.resize(size_t(m_texts.size()), 1e9);
        for (int i = 0; i < m_texts.size(); ++i)
            m_fastest[size_t(i)] = std::min(m_fastest[size_t(i)],
                                            bench::TimeMs([&] { ip_view->filterEdit()->setText(m_texts[i]); }));
    }
    double Slowest() const { return *std::max_element(m_fastest.begin(), m_fastest.end()); }
};

void BM_FilterKeystroke(benchmark::State& io_state)
{
    SearchResultsForm* view = FilledView(Scaled(50000));
    Keystrokes words{{"r", "ro", "roc", "rock", "rock ", ""}, {}};
    Keystrokes attributes{{"rock mbr:192", "rock mbr:19", "rock mbr:192", ""}, {}};
    for (auto _ : io_state) {
        words.Run(view);
        attributes.Run(view);
    }
    io_state.counters["rows"] = Scaled(50000);
    io_state.counters["word_keystroke_ms"] = words.Slowest();
    io_state.counters["mbr_keystroke_ms"] = attributes.Slowest();
    bench::CloseSearchView(view);
}

// Every open view lists the new filter and filters again.
void BM_SaveFilterAcrossViews(benchmark::State& io_state)
{
    std::vector<SearchResultsForm*> views;
    for (int i = 0; i < 10; ++i)
        views.push_back(FilledView(Scaled(20000)));
    auto* save = views.front()->findChild<QPushButton*>("saveFilterButton");
    views.front()->filterEdit()->setText("Rock Album3");
    double fastest = 1e9;
    for (auto _ : io_state) {
        fastest = std::min(fastest, bench::TimeMs([&] { save->click(); }));
        io_state.PauseTiming();
        save->click();
        io_state.ResumeTiming();
    }
    io_state.counters["views"] = 10;
    io_state.counters["rows_per_view"] = Scaled(20000);
    io_state.counters["save_ms"] = fastest;
    for (SearchResultsForm* view : views)
        bench::CloseSearchView(view);
}

// Renames one row back and forth; each edit brings all wishes in line.
void BM_WishListEdit(benchmark::State& io_state)
{
    SearchForm& tab = bench::SearchTab();
    const int wishes = Scaled(500);
    for (int i = 0; i < wishes; ++i)
        tab.OnWishListItemAdded(bench::Valued("wish_list_item", QString("wish number %1").arg(i)));
    auto* list = tab.findChild<QTreeWidget*>("wishList");
    QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() / 2);
    const QString text = row->text(1);
    double fastest = 1e9;
    double slowest = 0;
    bool renamed = false;
    for (auto _ : io_state) {
        const double ms = bench::TimeMs([&] { row->setText(1, renamed ? text : text + " renamed"); });
        fastest = std::min(fastest, ms);
        slowest = std::max(slowest, ms);
        renamed = !renamed;
        QCoreApplication::processEvents();
    }
    io_state.counters["wishes"] = wishes;
    io_state.counters["edit_ms"] = fastest;
    io_state.counters["slowest_edit_ms"] = slowest;
}

BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveFilterAcrossViews)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WishListEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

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

// The Received Searches page under a steady stream of other users' searches:
// the GUI thread's time for one search that the shares component reports,
// through the page's real connection, with the list already holding its 500
// rows. A second of arrivals is 200 searches, every third one answered. Two
// figures: the page's own work (insertion at the top, the cap), and the same
// with the events each arrival causes run after it (layout and the repaint of
// the shown page), as when every search gets an event-loop turn of its own.
// The baseline is the same second on a list that starts empty, measured in
// the same run: the cap keeps a full list as cheap as an empty one.

#include "Stopwatch.h"
#include "WidgetMain.h"

#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DelayedInvoker.h"
#include "store/Settings.h"
#include "transfers/TransferSchema.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/browse/ReceivedSearchesForm.h"
#include "views/search/SearchForm.h"

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSearchesPerSecond = 200;

// The Search tab, shown on its Received Searches page, with the shares
// component whose signal feeds the page.
ReceivedSearchesForm& Page()
{
    static ReceivedSearchesForm* page = [] {
        Settings::DeclareTypes();
        Server::CreateData();
        new DelayedInvoker(nullptr);
        new ActionSetToolBar(nullptr);
        new SharedFoldersManager(nullptr);
        TransferSchema::Declare();
        auto* form = new SearchForm;
        form->Init();
        form->resize(1000, 700);
        form->findChild<QTabWidget*>("tabWidget")->setCurrentWidget(receivedSearchesForm);
        form->show();
        QCoreApplication::processEvents();
        return receivedSearchesForm;
    }();
    return *page;
}

// One second's searches, each followed, when asked, by the events it caused;
// the thread's CPU milliseconds per search.
double OneSecondOfSearches(int& io_counter, bool i_withEvents)
{
    const bench::Stopwatch watch;
    for (int i = 0; i < kSearchesPerSecond; ++i, ++io_counter) {
        emit sharedFoldersManager->SearchProcessed(QString("some artist some album %1").arg(io_counter),
                                                   io_counter % 3 == 0);
        if (i_withEvents)
            QCoreApplication::processEvents();
    }
    return watch.CpuSeconds() * 1000.0 / kSearchesPerSecond;
}

void Fill(int i_rows, int& io_counter)
{
    QTreeWidget* list = Page().searchList();
    list->clear();
    while (list->topLevelItemCount() < i_rows)
        emit sharedFoldersManager->SearchProcessed(QString("filler %1").arg(io_counter++), false);
    QCoreApplication::processEvents();
}

// The figure of a second is its fastest run (the machine is shared, and
// other work only adds); the counters are in milliseconds per search.
void BM_ReceivedSearchOnFullList(benchmark::State& io_state)
{
    int counter = 0;
    double full = 1e9;
    double empty = 1e9;
    double repainted = 1e9;
    for (auto _ : io_state) {
        Fill(ReceivedSearchesForm::kMaxRows, counter);
        full = std::min(full, OneSecondOfSearches(counter, false));
        repainted = std::min(repainted, OneSecondOfSearches(counter, true));
        Fill(0, counter);
        empty = std::min(empty, OneSecondOfSearches(counter, false));
    }
    io_state.counters["rows"] = Page().searchList()->topLevelItemCount();
    io_state.counters["full_list_ms_per_search"] = full;
    io_state.counters["empty_list_ms_per_search"] = empty;
    io_state.counters["full_over_empty"] = full / empty;
    io_state.counters["full_list_repainted_ms_per_search"] = repainted;
}

BENCHMARK(BM_ReceivedSearchOnFullList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {});
}

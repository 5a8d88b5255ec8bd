// The Received Searches page under a steady stream of other users' searches:
// the GUI thread's time for one search that the shares component reports,
// through the page's real connection, with the list already holding its 500
// rows. A second of arrivals is 200 searches, every third one answered. Two
// figures: the arrivals back to back (the page's own work at each arrival),
// and a real second of arrivals 5 ms apart with the event loop running
// between them, so that showing the rows, the layout and the repaints of the
// shown page are counted as they happen.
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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

// Runs the event loop until i_due milliseconds of i_clock have passed.
void RunEventLoopUntil(const QElapsedTimer& i_clock, qint64 i_due)
{
    const qint64 left = i_due - i_clock.elapsed();
    if (left <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(int(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One second's searches, either back to back or, when asked, paced over a
// real second with the event loop running between them; the thread's CPU
// milliseconds per search.
double OneSecondOfSearches(int& io_counter, bool i_paced, bool i_searches = true)
{
    QElapsedTimer clock;
    clock.start();
    const bench::Stopwatch watch;
    for (int i = 0; i < kSearchesPerSecond; ++i, ++io_counter) {
        if (i_searches)
            emit sharedFoldersManager->SearchProcessed(QString("some artist some album %1").arg(io_counter),
                                                       io_counter % 3 == 0);
        if (i_paced)
            RunEventLoopUntil(clock, qint64(i + 1) * 1000 / kSearchesPerSecond);
    }
    if (i_paced)
        RunEventLoopUntil(clock, 1000 + ReceivedSearchesForm::kShowIntervalMs);
    return watch.CpuSeconds() * 1000.0 / kSearchesPerSecond;
}

void Fill(int i_rows, int& io_counter)
{
    QTreeWidget* list = Page().searchList();
    QElapsedTimer clock;
    clock.start();
    RunEventLoopUntil(clock, ReceivedSearchesForm::kShowIntervalMs);
    list->clear();
    for (int i = 0; i < i_rows; ++i)
        emit sharedFoldersManager->SearchProcessed(QString("filler %1").arg(io_counter++), false);
    while (list->topLevelItemCount() < i_rows)
        RunEventLoopUntil(clock, clock.elapsed() + ReceivedSearchesForm::kShowIntervalMs);
}

// The figure of a second is its fastest run (the machine is shared, and
// other work only adds); the counters are in milliseconds per search.
void BM_ReceivedSearchOnFullList(benchmark::State& io_state)
{
    int counter = 0;
    double full = 1e9;
    double empty = 1e9;
    double repainted = 1e9;
    double pacingAlone = 1e9;
    for (auto _ : io_state) {
        Fill(ReceivedSearchesForm::kMaxRows, counter);
        full = std::min(full, OneSecondOfSearches(counter, false));
        repainted = std::min(repainted, OneSecondOfSearches(counter, true));
        pacingAlone = std::min(pacingAlone, OneSecondOfSearches(counter, true, false));
        Fill(0, counter);
        empty = std::min(empty, OneSecondOfSearches(counter, false));
    }
    io_state.counters["rows"] = Page().searchList()->topLevelItemCount();
    io_state.counters["full_list_ms_per_search"] = full;
    io_state.counters["empty_list_ms_per_search"] = empty;
    io_state.counters["full_over_empty"] = full / empty;
    io_state.counters["full_list_repainted_ms_per_search"] = repainted;
    io_state.counters["pacing_alone_ms_per_search"] = pacingAlone;
    // The figure: what the paced second cost beyond the pacing loop itself.
    io_state.counters["paced_page_ms_per_search"] = repainted - pacingAlone;
}

BENCHMARK(BM_ReceivedSearchOnFullList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {});
}

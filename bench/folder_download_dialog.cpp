// The folder download dialog, shown, receiving the listing of a folder of
// 10 000 files (LK_BENCH_QUICK=1: 1 000): the wall time from the listing's
// arrival until every row is listed and painted (counter "listed_ms", target
// <= 2 000) and the longest pass of the event loop meanwhile (counter
// "longest_turn_ms", target <= 100). A pass handles every event pending, so
// it is never shorter than the longest single turn in it. Then "Select None"
// over those rows, its repaint included (counter "select_none_ms"). Each
// figure is the worst of three runs, the first with cold caches. On a busy
// machine wall time overstates the work: "longest_turn_cpu_ms" is the GUI
// thread's processor time in its longest pass.

#include "QuickRun.h"
#include "Stopwatch.h"
#include "WidgetMain.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Settings.h"
#include "transfers/TransferSchema.h"
#include "views/browse/DownloadFilesInFolderDialog.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

const std::string kFolder = "Music\\Everything";

FileInfoSet Listing(int i_files)
{
    FileInfoSet files;
    for (int n = 0; n < i_files; ++n) {
        FileInfo file;
        file.m_name = "Artist " + std::to_string(n % 97) + " - track " + std::to_string(n) + ".mp3";
        file.m_size = 4000000 + n;
        files.insert(file);
    }
    return files;
}

void DeclareSchemaOnce()
{
    static const bool declared = [] {
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        TransferSchema::Declare();
        return true;
    }();
    (void)declared;
}

double g_listedMs = 0;
double g_longestTurnMs = 0;
double g_longestTurnCpuMs = 0;
double g_selectNoneMs = 0;

// Wall time of one click on the dialog's button, the events it leaves
// pending handled.
double ClickMs(QWidget* ip_dialog, const char* i_button)
{
    const bench::Stopwatch click;
    ip_dialog->findChild<QPushButton*>(i_button)->click();
    QCoreApplication::processEvents();
    return click.WallSeconds() * 1e3;
}

void ListFolder(benchmark::State& io_state)
{
    DeclareSchemaOnce();
    const int count = bench::QuickRun() ? 1000 : 10000;
    double listedMs = 0;
    double longestMs = 0;
    double selectNoneMs = 0;
    double longestCpuMs = 0;
    for (auto _ : io_state) {
        io_state.PauseTiming();
        FileInfoSet files = Listing(count);
        QPointer<DownloadFilesInFolderDialog> dialog = new DownloadFilesInFolderDialog("bob", kFolder, nullptr);
        dialog->resize(500, 600);
        dialog->show();
        QCoreApplication::processEvents();
        auto* list = dialog->findChild<QTreeWidget*>("fileList");
        io_state.ResumeTiming();

        QTimer::singleShot(0, dialog, [&] { dialog->OnReceivedFilesInFolder("bob", kFolder, files); });
        const bench::Stopwatch total;
        double longest = 0;
        double longestCpu = 0;
        // Until every row is there, then a few passes more for the layout
        // and the paint that follow.
        for (int after = 0; after < 3;) {
            const bench::Stopwatch pass;
            QCoreApplication::processEvents();
            longest = std::max(longest, pass.WallSeconds() * 1e3);
            longestCpu = std::max(longestCpu, pass.CpuSeconds() * 1e3);
            if (list->topLevelItemCount() == count)
                ++after;
        }
        listedMs = std::max(listedMs, total.WallSeconds() * 1e3);
        longestMs = std::max(longestMs, longest);
        longestCpuMs = std::max(longestCpuMs, longestCpu);
        benchmark::DoNotOptimize(list->topLevelItem(count - 1));

        io_state.PauseTiming();
        selectNoneMs = std::max(selectNoneMs, ClickMs(dialog, "selectNoneButton"));
        delete dialog;
        io_state.ResumeTiming();
    }
    io_state.counters["listed_ms"] = listedMs;
    io_state.counters["longest_turn_ms"] = longestMs;
    io_state.counters["longest_turn_cpu_ms"] = longestCpuMs;
    g_listedMs = listedMs;
    g_longestTurnMs = longestMs;
    g_longestTurnCpuMs = longestCpuMs;
    g_selectNoneMs = selectNoneMs;
    io_state.counters["select_none_ms"] = selectNoneMs;
}

BENCHMARK(ListFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int i_argc, char** i_argv)
{
    return bench::RunWidgetBenchmarks(i_argc, i_argv, [] {
        std::printf("folder listing: listed and painted in %.0f ms (target <= 2000), longest event-loop pass "
                    "%.1f ms (target <= 100), %.1f ms of it on the processor; \"Select None\" %.1f ms\n",
                    g_listedMs, g_longestTurnMs, g_longestTurnCpuMs, g_selectNoneMs);
    });
}

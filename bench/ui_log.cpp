// The diagnostic log under load: 100 000 lines through Log into the
// Diagnostics view with filing on (per-area files, item records for every
// fourth line), against the bare cost of appending the same lines to files
// with one open and close per line. Prints lines per second, the memory the
// run added, and how long one more line takes to show once the pages are full.
// LK_BENCH_QUICK=1 logs 5 000 lines.

#include "QuickRun.h"
#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "ui_services/DiagnosticsForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using bench::QuickRun;

// Both benchmarks take their count from here, so their rates are measured over the same number of
// lines.
int LineCount()
{
    return QuickRun() ? 5000 : 100000;
}

// Both benchmarks index this with line % 5, so a change in the number of areas must be made in
// those expressions too.
const char* const areas[] = {"Server", "Peer Messenger", "Transfer Queue", "Shared Folders", "Distributed Network"};

QString Text(int i_line)
{
    return QString("Received search result %1 from <user_%2> with 12 files").arg(i_line).arg(i_line % 977);
}

// Resident memory as Linux reports it in /proc; 0 if the file can't be opened or has no such
// entry.
long RssKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmRSS:   5120 kB", mid(6) drops the label, trimming drops the padding, and the
        // first word gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// What writing the log files costs by itself: open, append, close per line.
void BM_FileAppendBaseline(benchmark::State& io_state)
{
    QTemporaryDir folder;
    const int lines = LineCount();
    for (auto _ : io_state) {
        for (int line = 0; line < lines; ++line) {
            const QByteArray path = QFile::encodeName(folder.path() + "/" + areas[line % 5] + ".log");
            // The time stamp is a constant, so the baseline doesn't include reading or formatting
            // the clock.
            const QByteArray bytes = ("[Wed Nov 6 12:00:00 2013] " + Text(line)).toLatin1() + '\n';
            const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
            ::close(fd);
        }
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time: 100 000
    // lines in 2 s give 50 000.
    io_state.counters["lines_per_s"] = benchmark::Counter(double(lines) * double(io_state.iterations()),
                                                          benchmark::Counter::kIsRate);
}

void BM_LogWithFiling(benchmark::State& io_state)
{
    // Declared before the saver, so the folder is removed only after the saver is destroyed.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    d.Reset();
    Settings::DeclareTypes();
    DataSaver saver;
    Type* user = d.NewType("user", Primary, false, true);
    user->RelateToType(d.NewType("is_tracked", Tertiary, true, true), Many, One, false);
    user->RelateToType(d.NewType("is_online", Tertiary, true, true), Many, One, false);
    const int lines = LineCount();
    long rssBefore = 0;
    long rssAfter = 0;
    double lastLineMs = 0;
    for (auto _ : io_state) {
        io_state.PauseTiming();
        auto* form = new DiagnosticsForm;
        form->Init();
        form->RegisterLoggableItemType("user");
        form->show();
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
        const Item ann = user->GetItem("ann");
        // Taken once the form is shown, so the memory of building it stays out of the difference.
        rssBefore = RssKilobytes();
        io_state.ResumeTiming();
        for (int line = 0; line < lines; ++line)
            Log(areas[line % 5], 1 + line % 3, Text(line), line % 4 == 0 ? ann : Item());
        // Still timed, so work the lines left in the event queue counts towards the rate.
        QCoreApplication::processEvents();
        io_state.PauseTiming();
        rssAfter = RssKilobytes();
        QElapsedTimer latency;
        latency.start();
        Log("Server", 1, "one more line");
        QCoreApplication::processEvents();
        // grab() renders the form at once, so the latency includes painting and doesn't wait for a
        // paint event.
        benchmark::DoNotOptimize(form->grab());
        lastLineMs = double(latency.nsecsElapsed()) / 1e6;
        // The form goes before the store is reset; the types are then declared again and user
        // reassigned, because the next iteration starts from them.
        delete form;
        d.Reset();
        Settings::DeclareTypes();
        user = d.NewType("user", Primary, false, true);
        user->RelateToType(d.NewType("is_tracked", Tertiary, true, true), Many, One, false);
        user->RelateToType(d.NewType("is_online", Tertiary, true, true), Many, One, false);
        io_state.ResumeTiming();
    }
    io_state.counters["lines_per_s"] = benchmark::Counter(double(lines) * double(io_state.iterations()),
                                                          benchmark::Counter::kIsRate);
    io_state.counters["rss_added_kB"] = double(rssAfter - rssBefore);
    io_state.counters["one_more_line_ms"] = lastLineMs;
}

BENCHMARK(BM_FileAppendBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogWithFiling)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the ratio of the two rates once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The rates arrive already divided by time. A name without "Baseline" counts as the log run,
    // so another benchmark with this counter would overwrite m_log.
    void ReportRuns(const std::vector<Run>& i_runs) override
    {
        ConsoleReporter::ReportRuns(i_runs);
        for (const Run& run : i_runs) {
            const auto rate = run.counters.find("lines_per_s");
            if (rate == run.counters.end())
                continue;
            if (run.benchmark_name().find("Baseline") != std::string::npos)
                m_baseline = rate->second.value;
            else
                m_log = rate->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A rate stays 0 if its benchmark was filtered out; the ratio is then left out, which also
        // avoids dividing by zero.
        if (m_baseline > 0 && m_log > 0)
            std::printf("Log with filing: %.0f lines/s = %.2f x the bare file appends (%.0f lines/s)\n", m_log,
                        m_log / m_baseline, m_baseline);
    }

private:
    double m_baseline = 0;
    double m_log = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application is constructed, so it must be set first. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

#pragma once

// One chat view receiving many lines, as from a busy room or a talkative
// partner: each line delivered, then the event loop turned as it is between
// two lines from the socket, each line timed; the cuts at the view's size
// cap counted, and the heap held over the second half sampled. Shared by the
// room and the private chat benchmarks, with the bare view's baseline.
// Include it in one file of a benchmark binary only (it counts the heap).

#include "HeapCounter.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace bench {

// The lines of a brief run: in the sanitizer build a line into a chat view
// costs tens of milliseconds.
const int kQuickChatLines = 300;

inline double SecondsSince(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - i_start).count();
}

// A line of 200 characters of words, different for every n.
inline QString WordLine(int i_n)
{
    QString line = QString("line %1:").arg(i_n);
    while (line.size() < 200)
        line += " word" + QString::number(line.size() % 97);
    return line.left(200);
}

struct LineFigures {
    double m_total = 0, m_mean = 0, m_p99 = 0, m_worst = 0, m_cpuMean = 0;
    size_t m_cuts = 0;
    double m_cutMean = 0;
    long long m_heapLastHalf = 0, m_htmlLength = 0;
    std::vector<long long> m_heapSamples;
};

// Delivers lines 0 .. i_lines - 1 through i_deliver(n) into the window whose
// view is ip_view.
template <class Deliver>
LineFigures RunLines(QTextEdit* ip_view, int i_lines, Deliver&& i_deliver)
{
    LineFigures figures;
    std::vector<double> times, cuts;
    times.reserve(size_t(i_lines));
    int lastBlocks = 0;
    std::unique_ptr<HeapWindow> lastHalf;
    const int sampleEvery = std::max(1, i_lines / 10);
    const Stopwatch whole;
    for (int n = 0; n < i_lines; ++n) {
        if (n == i_lines / 2)
            lastHalf = std::make_unique<HeapWindow>();
        if (lastHalf && n % sampleEvery == 0)
            figures.m_heapSamples.push_back(lastHalf->Delta().m_bytes);
        const auto start = std::chrono::steady_clock::now();
        i_deliver(n);
        // The layout and repaint work the line left for the event loop.
        QCoreApplication::processEvents();
        times.push_back(SecondsSince(start));
        // A cut leaves fewer blocks than before the line.
        const int blocks = ip_view->document()->blockCount();
        if (blocks < lastBlocks)
            cuts.push_back(times.back());
        lastBlocks = blocks;
    }
    figures.m_cpuMean = whole.CpuSeconds() / i_lines;
    figures.m_heapLastHalf = lastHalf ? lastHalf->Delta().m_bytes : 0;
    lastHalf.reset();
    figures.m_cuts = cuts.size();
    figures.m_cutMean = cuts.empty() ? 0 : std::accumulate(cuts.begin(), cuts.end(), 0.0) / cuts.size();
    figures.m_htmlLength = ip_view->toHtml().length();
    figures.m_total = std::accumulate(times.begin(), times.end(), 0.0);
    figures.m_mean = figures.m_total / times.size();
    std::sort(times.begin(), times.end());
    figures.m_p99 = times[times.size() * 99 / 100];
    figures.m_worst = times.back();
    return figures;
}

// The mean time of a line appended to a bare shown text view without a cap.
inline double BareViewLineMean(int i_lines)
{
    QTextBrowser view;
    view.resize(600, 600);
    view.show();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < i_lines; ++n) {
        view.append("[<font color=\"#0033ff\">someone</font>] " + WordLine(n));
        QCoreApplication::processEvents();
    }
    return SecondsSince(start) / i_lines;
}

// The baseline as a benchmark of its own: o_mean is the bare view's mean.
inline void BareViewBenchmark(benchmark::State& io_state, int i_lines, double& o_mean)
{
    for (auto _ : io_state) {
        o_mean = BareViewLineMean(i_lines);
        io_state.SetIterationTime(o_mean * i_lines);
    }
    io_state.SetItemsProcessed(io_state.iterations() * i_lines);
}

inline void PrintLineFigures(const char* i_what, int i_lines, const LineFigures& i_figures, double i_bareMean)
{
    std::printf("%s (%d of 200 characters): mean %.3f ms (CPU %.3f ms), p99 %.3f ms, worst %.3f ms "
                "(goal: mean < 10, worst < 100); bare view append %.3f ms, ratio %.1f\n",
                i_what, i_lines, i_figures.m_mean * 1e3, i_figures.m_cpuMean * 1e3, i_figures.m_p99 * 1e3,
                i_figures.m_worst * 1e3, i_bareMean * 1e3, i_bareMean > 0 ? i_figures.m_mean / i_bareMean : 0.0);
    std::printf("cuts: %zu, mean %.3f ms\n", i_figures.m_cuts, i_figures.m_cutMean * 1e3);
    // The view's content swings between a cut and the cap, and so does the
    // heap; flat means no growth beyond that swing.
    std::printf("heap held after the last %d lines: %lld bytes; view HTML at the end: %lld characters\n",
                i_lines - i_lines / 2, i_figures.m_heapLastHalf, i_figures.m_htmlLength);
    std::printf("heap against the start of the last %d lines, every %d lines:", i_lines - i_lines / 2,
                std::max(1, i_lines / 10));
    for (long long sample : i_figures.m_heapSamples)
        std::printf(" %lld", sample);
    std::printf(" %lld\n", i_figures.m_heapLastHalf);
}

} // namespace bench

#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

namespace bench {

// The main function of a benchmark binary that makes widgets: the
// benchmarks run under an application on the offscreen platform (unless
// another is set), then i_report prints the figures while it still exists.
template <class Report>
int RunWidgetBenchmarks(int i_argc, char** i_argv, Report&& i_report)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(i_argc, i_argv);
    benchmark::Initialize(&i_argc, i_argv);
    benchmark::RunSpecifiedBenchmarks();
    i_report();
    return 0;
}

} // namespace bench

#pragma once

#include <QElapsedTimer>
#include <algorithm>

namespace bench {

// The shortest of several runs of the work, in milliseconds.
template <class Work>
double BestOf(int i_runs, Work&& i_work)
{
    double best = 1e30;
    for (int run = 0; run < i_runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        i_work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace bench

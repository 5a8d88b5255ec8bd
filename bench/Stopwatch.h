#pragma once

#include <chrono>
#include <ctime>

namespace bench {

// Wall and CPU time of the calling thread since the start. On a machine that
// other work keeps busy the wall time grows with the wait for a core; the
// CPU time shows what the work itself cost.
class Stopwatch {
public:
    Stopwatch() : m_wall(std::chrono::steady_clock::now()), m_cpu(ThreadCpu()) {}

    double WallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
    }
    double CpuSeconds() const { return ThreadCpu() - m_cpu; }

private:
    static double ThreadCpu()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

// A timed piece of work: its wall and CPU seconds.
struct Timed {
    double m_wall = 0;
    double m_cpu = 0;
};

inline Timed Elapsed(const Stopwatch& i_watch)
{
    return {i_watch.WallSeconds(), i_watch.CpuSeconds()};
}

} // namespace bench

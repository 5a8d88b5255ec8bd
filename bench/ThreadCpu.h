#pragma once

#include <ctime>

namespace bench {

// Time the calling thread spent on the processor, in milliseconds: on a busy
// machine a long event-loop turn may be mostly time spent waiting for one.
inline double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace bench

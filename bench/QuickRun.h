#pragma once

#include <cstdlib>
#include <cstring>

namespace bench {

// Whether LK_BENCH_QUICK asks for the small, quick sizes that CI runs.
inline bool QuickRun()
{
    const char* quick = std::getenv("LK_BENCH_QUICK");
    return quick && *quick && std::strcmp(quick, "0") != 0;
}

} // namespace bench

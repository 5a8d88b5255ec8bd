#pragma once

// The resident memory of this process, as the system counts it.

#include <cstdio>
#include <unistd.h>

namespace bench {

inline long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace bench

#pragma once

// The resident memory of this process, as the system counts it, and the
// heap it has in use, as the allocator counts it.

#include <cstdio>
#include <malloc.h>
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

// The heap blocks in use, after the allocator has given back what it can, so
// that samples taken at two times compare what the program holds. Reads 0
// under AddressSanitizer, whose allocator glibc does not see.
inline long long HeapInUseBytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

} // namespace bench

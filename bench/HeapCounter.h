#pragma once

// Counts the heap that operator new hands out while a HeapWindow is open.
// Include it in exactly one file of a benchmark binary: it replaces the
// global operator new and delete of that binary.
//
// Counting is off outside a window, so timed runs pay one branch per call.
// The figures are malloc's usable sizes (what the program really holds) and
// the number of blocks; glibc adds 8 bytes of header to every block.

#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace bench {

struct HeapCount {
    long long m_bytes = 0;
    long long m_blocks = 0;
};

inline bool heapCounting = false;
inline HeapCount heapCount;

// Opens a counting window; Delta() is what was allocated and not freed since.
class HeapWindow {
public:
    HeapWindow() : m_start(heapCount) { heapCounting = true; }
    ~HeapWindow() { heapCounting = false; }
    HeapWindow(const HeapWindow&) = delete;
    HeapWindow& operator=(const HeapWindow&) = delete;
    HeapCount Delta() const { return {heapCount.m_bytes - m_start.m_bytes, heapCount.m_blocks - m_start.m_blocks}; }

private:
    HeapCount m_start;
};

inline void* CountedAlloc(std::size_t i_size)
{
    void* block = std::malloc(i_size ? i_size : 1);
    if (!block)
        throw std::bad_alloc();
    if (heapCounting) {
        heapCount.m_bytes += static_cast<long long>(malloc_usable_size(block));
        ++heapCount.m_blocks;
    }
    return block;
}

inline void CountedFree(void* ip_block) noexcept
{
    if (ip_block && heapCounting) {
        heapCount.m_bytes -= static_cast<long long>(malloc_usable_size(ip_block));
        --heapCount.m_blocks;
    }
    std::free(ip_block);
}

} // namespace bench

void* operator new(std::size_t i_size) { return bench::CountedAlloc(i_size); }
void* operator new[](std::size_t i_size) { return bench::CountedAlloc(i_size); }
void* operator new(std::size_t i_size, const std::nothrow_t&) noexcept
{
    try {
        return bench::CountedAlloc(i_size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t i_size, const std::nothrow_t& i_tag) noexcept { return operator new(i_size, i_tag); }
void operator delete(void* ip_block) noexcept { bench::CountedFree(ip_block); }
void operator delete[](void* ip_block) noexcept { bench::CountedFree(ip_block); }
void operator delete(void* ip_block, std::size_t) noexcept { bench::CountedFree(ip_block); }
void operator delete[](void* ip_block, std::size_t) noexcept { bench::CountedFree(ip_block); }
void operator delete(void* ip_block, const std::nothrow_t&) noexcept { bench::CountedFree(ip_block); }
void operator delete[](void* ip_block, const std::nothrow_t&) noexcept { bench::CountedFree(ip_block); }

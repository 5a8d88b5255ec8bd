#include "BlockPool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Free and not yet handed out bytes stay poisoned, so that a use after free
// still shows under the address sanitizer.
#define LK_POISON(ip, i_bytes) ASAN_POISON_MEMORY_REGION(ip, i_bytes)
#define LK_UNPOISON(ip, i_bytes) ASAN_UNPOISON_MEMORY_REGION(ip, i_bytes)
#else
#define LK_POISON(ip, i_bytes) ((void)(ip), (void)(i_bytes))
#define LK_UNPOISON(ip, i_bytes) ((void)(ip), (void)(i_bytes))
#endif

namespace {

constexpr size_t kGrain = 8;
constexpr size_t kLargestPooled = 512;
constexpr size_t kClasses = kLargestPooled / kGrain;
constexpr size_t kPageBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* mp_next;
};

struct SizeClass {
    FreeBlock* mp_free = nullptr;
    char* mp_next = nullptr;
    char* mp_end = nullptr;
};

// Only the GUI thread touches items, so the lock is never contended; it keeps
// a mistake elsewhere from corrupting the free lists. A flag taken with one
// atomic exchange costs less than a mutex's lock and unlock, paid on each of
// the millions of blocks a large graph takes.
class SpinLock {
public:
    void lock()
    {
        while (m_taken.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { m_taken.clear(std::memory_order_release); }

private:
    std::atomic_flag m_taken = ATOMIC_FLAG_INIT;
};

class Pool {
public:
    void* Allocate(size_t i_class)
    {
        std::lock_guard<SpinLock> lock(m_lock);
        SizeClass& sizeClass = m_classes[i_class];
        const size_t bytes = (i_class + 1) * kGrain;
        m_usage.m_blockBytes += (long long)bytes;
        if (FreeBlock* block = sizeClass.mp_free) {
            LK_UNPOISON(block, bytes);
            sizeClass.mp_free = block->mp_next;
            return block;
        }
        if (size_t(sizeClass.mp_end - sizeClass.mp_next) < bytes) {
            // The rest of the old page is too small for this class; it stays unused.
            sizeClass.mp_next = static_cast<char*>(::operator new(kPageBytes));
            sizeClass.mp_end = sizeClass.mp_next + kPageBytes;
            m_pages.push_back(sizeClass.mp_next);
            m_usage.m_pageBytes += (long long)kPageBytes;
            LK_POISON(sizeClass.mp_next, kPageBytes);
        }
        void* block = sizeClass.mp_next;
        sizeClass.mp_next += bytes;
        LK_UNPOISON(block, bytes);
        return block;
    }

    void Free(void* ip_block, size_t i_class)
    {
        std::lock_guard<SpinLock> lock(m_lock);
        SizeClass& sizeClass = m_classes[i_class];
        m_usage.m_blockBytes -= (long long)((i_class + 1) * kGrain);
        FreeBlock* block = static_cast<FreeBlock*>(ip_block);
        block->mp_next = sizeClass.mp_free;
        sizeClass.mp_free = block;
        LK_POISON(ip_block, (i_class + 1) * kGrain);
    }

    BlockPool::Usage CurrentUsage()
    {
        std::lock_guard<SpinLock> lock(m_lock);
        return m_usage;
    }

private:
    SpinLock m_lock;
    BlockPool::Usage m_usage;
    std::array<SizeClass, kClasses> m_classes{};
    // Every page taken, so that the pool's memory stays reachable for the
    // life of the process and a leak checker does not count it as lost.
    std::vector<void*> m_pages;
};

// Made on first use and never destroyed: items of the global store are freed
// by destructors that may run after any other static object's.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

size_t ClassOf(size_t i_bytes)
{
    return i_bytes == 0 ? 0 : (i_bytes - 1) / kGrain;
}

} // namespace

void* BlockPool::Allocate(size_t i_bytes)
{
    if (i_bytes > kLargestPooled)
        return ::operator new(i_bytes);
    return ThePool().Allocate(ClassOf(i_bytes));
}

void BlockPool::Free(void* ip_block, size_t i_bytes)
{
    if (!ip_block)
        return;
    if (i_bytes > kLargestPooled) {
        ::operator delete(ip_block);
        return;
    }
    ThePool().Free(ip_block, ClassOf(i_bytes));
}

BlockPool::Usage BlockPool::CurrentUsage()
{
    return ThePool().CurrentUsage();
}

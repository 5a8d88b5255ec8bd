#pragma once

#include <cstddef>

// The small blocks of the item graph (item bodies, their connection arrays,
// small connection sets) come from here rather than from the general heap. A
// store of a million shared files holds several million such blocks of a few
// dozen bytes; the general heap adds a header to each and rounds it up to 16
// bytes, which came to about a fifth of the store's memory. Here blocks are cut
// from large pages by size class, in steps of 8 bytes and without a header,
// and a freed block goes on its class's free list for the next block of that
// size. Pages are kept for the life of the process.
//
// The caller gives the block's size again when freeing it. Blocks are 8-byte
// aligned. Larger blocks go to the general heap.
namespace BlockPool {

void* Allocate(size_t i_bytes);
void Free(void* ip_block, size_t i_bytes);

// What the pool holds: the pages taken from the heap, and the bytes of the
// pooled blocks handed out and not freed (by size class).
struct Usage {
    long long m_pageBytes = 0;
    long long m_blockBytes = 0;
};
Usage CurrentUsage();

} // namespace BlockPool

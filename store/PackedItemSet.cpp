#include "PackedItemSet.h"

#include "BlockPool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A chunk is 256 bytes: its first and last keys, its key count, its code's
// length and the code. Chunks come from the block pool's 256-byte class.
constexpr uint32_t kCodeBytes = 236;
// At most one byte a gap, so a chunk holds at most this many keys, and one
// more while a key goes in.
constexpr uint32_t kBufferKeys = kCodeBytes + 2;
// Item addresses are 8-byte aligned: the key drops the three clear bits.
constexpr unsigned kAlignShift = 3;

uint64_t KeyOf(const Item& i_item)
{
    return uint64_t(reinterpret_cast<std::uintptr_t>(i_item.Body()) >> kAlignShift);
}

Item ItemOf(uint64_t i_key)
{
    return Item(reinterpret_cast<ItemBody*>(std::uintptr_t(i_key << kAlignShift)));
}

uint32_t GapBytes(uint64_t i_gap)
{
    uint32_t bytes = 1;
    for (; i_gap >= 0x80; i_gap >>= 7)
        ++bytes;
    return bytes;
}

unsigned char* PutGap(unsigned char* op_code, uint64_t i_gap)
{
    for (; i_gap >= 0x80; i_gap >>= 7)
        *op_code++ = static_cast<unsigned char>(i_gap | 0x80);
    *op_code++ = static_cast<unsigned char>(i_gap);
    return op_code;
}

uint64_t GetGap(const unsigned char* ip_code, uint32_t& io_offset)
{
    uint64_t gap = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = ip_code[io_offset++];
        gap |= uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return gap;
    }
}

uint32_t CodeBytes(const uint64_t* ip_keys, uint32_t i_count)
{
    uint32_t bytes = 0;
    for (uint32_t at = 1; at < i_count; ++at)
        bytes += GapBytes(ip_keys[at] - ip_keys[at - 1]);
    return bytes;
}

} // namespace

struct PackedItemSet::Chunk {
    uint64_t m_first;
    uint64_t m_last;
    uint16_t m_count;
    uint16_t m_bytes;
    unsigned char m_code[kCodeBytes];
};

namespace {

using Chunk = PackedItemSet::Chunk;
static_assert(sizeof(Chunk) == 256, "a chunk fills its pool class");

Chunk* NewChunk()
{
    return new (BlockPool::Allocate(sizeof(Chunk))) Chunk;
}

void FreeChunk(Chunk* ip_chunk)
{
    BlockPool::Free(ip_chunk, sizeof(Chunk));
}

uint32_t Decode(const Chunk& i_chunk, uint64_t* op_keys)
{
    op_keys[0] = i_chunk.m_first;
    uint32_t offset = 0;
    for (uint32_t at = 1; at < i_chunk.m_count; ++at)
        op_keys[at] = op_keys[at - 1] + GetGap(i_chunk.m_code, offset);
    return i_chunk.m_count;
}

// The keys must fit: their code at most kCodeBytes.
void Encode(Chunk& o_chunk, const uint64_t* ip_keys, uint32_t i_count)
{
    o_chunk.m_first = ip_keys[0];
    o_chunk.m_last = ip_keys[i_count - 1];
    o_chunk.m_count = static_cast<uint16_t>(i_count);
    unsigned char* code = o_chunk.m_code;
    for (uint32_t at = 1; at < i_count; ++at)
        code = PutGap(code, ip_keys[at] - ip_keys[at - 1]);
    o_chunk.m_bytes = static_cast<uint16_t>(code - o_chunk.m_code);
}

Chunk* ChunkOf(const uint64_t* ip_keys, uint32_t i_count)
{
    Chunk* chunk = NewChunk();
    Encode(*chunk, ip_keys, i_count);
    return chunk;
}

} // namespace

PackedItemSet::const_iterator::const_iterator(const PackedItemSet* ip_set, size_t i_chunk) : mp_set(ip_set)
{
    Enter(i_chunk);
}

void PackedItemSet::const_iterator::Enter(size_t i_chunk)
{
    m_chunk = i_chunk;
    m_index = 0;
    m_offset = 0;
    if (i_chunk < mp_set->m_chunks.size())
        m_key = mp_set->m_chunks[i_chunk]->m_first;
}

Item PackedItemSet::const_iterator::operator*() const
{
    return ItemOf(m_key);
}

PackedItemSet::const_iterator& PackedItemSet::const_iterator::operator++()
{
    const Chunk& chunk = *mp_set->m_chunks[m_chunk];
    if (m_index + 1 < chunk.m_count) {
        ++m_index;
        m_key += GetGap(chunk.m_code, m_offset);
    } else {
        Enter(m_chunk + 1);
    }
    return *this;
}

PackedItemSet::PackedItemSet(const PackedItemSet& i_other) : m_size(i_other.m_size)
{
    m_chunks.reserve(i_other.m_chunks.size());
    for (const Chunk* chunk : i_other.m_chunks) {
        Chunk* copy = NewChunk();
        std::memcpy(static_cast<void*>(copy), chunk, sizeof(Chunk));
        m_chunks.push_back(copy);
    }
}

PackedItemSet::~PackedItemSet()
{
    for (Chunk* chunk : m_chunks)
        FreeChunk(chunk);
}

// The last chunk whose first key is not above the key, or the first chunk.
size_t PackedItemSet::ChunkFor(uint64_t i_key) const
{
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), i_key,
                                        [](uint64_t key, const Chunk* chunk) { return key < chunk->m_first; });
    return after == m_chunks.begin() ? 0 : size_t(after - m_chunks.begin()) - 1;
}

bool PackedItemSet::contains(const Item& i_item) const
{
    if (m_chunks.empty())
        return false;
    const uint64_t key = KeyOf(i_item);
    const Chunk& chunk = *m_chunks[ChunkFor(key)];
    if (key > chunk.m_last)
        return false;
    uint64_t at = chunk.m_first;
    uint32_t offset = 0;
    for (uint32_t index = 1; at < key && index < chunk.m_count; ++index)
        at += GetGap(chunk.m_code, offset);
    return at == key;
}

bool PackedItemSet::insert(const Item& i_item)
{
    const uint64_t key = KeyOf(i_item);
    if (m_chunks.empty()) {
        m_chunks.push_back(ChunkOf(&key, 1));
        ++m_size;
        return true;
    }
    if (key > m_chunks.back()->m_last) {
        Append(key);
        return true;
    }
    const size_t at = ChunkFor(key);
    uint64_t keys[kBufferKeys];
    uint32_t count = Decode(*m_chunks[at], keys);
    uint64_t* place = std::lower_bound(keys, keys + count, key);
    if (place != keys + count && *place == key)
        return false;
    std::memmove(place + 1, place, sizeof(uint64_t) * size_t(keys + count - place));
    *place = key;
    ++count;
    ++m_size;
    if (CodeBytes(keys, count) <= kCodeBytes)
        Encode(*m_chunks[at], keys, count);
    else
        Split(at, keys, count);
    return true;
}

// Items are mostly made in address order, so most keys go past the end: one
// more gap on the last chunk, or a chunk of its own when that one is full,
// which leaves the full one full.
void PackedItemSet::Append(uint64_t i_key)
{
    Chunk& last = *m_chunks.back();
    const uint64_t gap = i_key - last.m_last;
    if (last.m_bytes + GapBytes(gap) <= kCodeBytes) {
        last.m_bytes = static_cast<uint16_t>(PutGap(last.m_code + last.m_bytes, gap) - last.m_code);
        ++last.m_count;
        last.m_last = i_key;
    } else {
        m_chunks.push_back(ChunkOf(&i_key, 1));
    }
    ++m_size;
}

// Halves the keys by their code's length between the chunk and a new one
// after it; each half fits since the whole exceeds a chunk by one gap at most.
void PackedItemSet::Split(size_t i_chunk, const uint64_t* ip_keys, uint32_t i_count)
{
    const uint32_t half = CodeBytes(ip_keys, i_count) / 2;
    uint32_t split = 1, bytes = 0;
    for (; split + 1 < i_count; ++split) {
        const uint32_t gap = GapBytes(ip_keys[split] - ip_keys[split - 1]);
        if (bytes + gap > half)
            break;
        bytes += gap;
    }
    Encode(*m_chunks[i_chunk], ip_keys, split);
    m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(i_chunk) + 1, ChunkOf(ip_keys + split, i_count - split));
}

bool PackedItemSet::erase(const Item& i_item)
{
    if (m_chunks.empty())
        return false;
    const uint64_t key = KeyOf(i_item);
    const size_t at = ChunkFor(key);
    if (key < m_chunks[at]->m_first || key > m_chunks[at]->m_last)
        return false;
    uint64_t keys[kBufferKeys];
    uint32_t count = Decode(*m_chunks[at], keys);
    uint64_t* place = std::lower_bound(keys, keys + count, key);
    if (place == keys + count || *place != key)
        return false;
    std::memmove(place, place + 1, sizeof(uint64_t) * size_t(keys + count - place - 1));
    --count;
    --m_size;
    if (count == 0) {
        FreeChunk(m_chunks[at]);
        m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(at));
        return true;
    }
    // One gap spanning the removed key never takes more bytes than the two it replaces.
    Encode(*m_chunks[at], keys, count);
    Shrunk(at);
    return true;
}

// A chunk that erases left under a quarter full joins a neighbour when the
// two fit in one, so a set thinned out by removals does not keep a chunk for
// every few items.
void PackedItemSet::Shrunk(size_t i_chunk)
{
    if (m_chunks[i_chunk]->m_bytes >= kCodeBytes / 4)
        return;
    if (i_chunk + 1 < m_chunks.size() && JoinWithNext(i_chunk))
        return;
    if (i_chunk > 0)
        JoinWithNext(i_chunk - 1);
}

// The two codes run on into one, with the gap between the chunks between them.
bool PackedItemSet::JoinWithNext(size_t i_chunk)
{
    Chunk& left = *m_chunks[i_chunk];
    const Chunk& right = *m_chunks[i_chunk + 1];
    const uint64_t gap = right.m_first - left.m_last;
    if (left.m_bytes + GapBytes(gap) + right.m_bytes > kCodeBytes)
        return false;
    unsigned char* code = PutGap(left.m_code + left.m_bytes, gap);
    std::memcpy(code, right.m_code, right.m_bytes);
    left.m_bytes = static_cast<uint16_t>(code + right.m_bytes - left.m_code);
    left.m_count = static_cast<uint16_t>(left.m_count + right.m_count);
    left.m_last = right.m_last;
    FreeChunk(m_chunks[i_chunk + 1]);
    m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(i_chunk) + 1);
    return true;
}

#include "PackedItemSet.h"

#include "BlockPool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A chunk is 256 bytes: its last key, its key count, its code's length and
// the code. Chunks come from the block pool's 256-byte class.
constexpr uint32_t kCodeBytes = 244;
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
    uint64_t m_last;
    uint16_t m_count;
    uint16_t m_bytes;
    unsigned char m_code[kCodeBytes];
};

// Where a key would stand in a chunk: the greatest key below it, and the gap
// that leads from there to the next key (its offset in the code, its length,
// the key it leads to); no gap when the key lies past the chunk's last.
struct PackedItemSet::Spot {
    uint64_t m_before;
    uint32_t m_gapAt;
    uint32_t m_gapBytes;
    uint64_t m_next;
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

uint32_t Decode(uint64_t i_first, const Chunk& i_chunk, uint64_t* op_keys)
{
    op_keys[0] = i_first;
    uint32_t offset = 0;
    for (uint32_t at = 1; at < i_chunk.m_count; ++at)
        op_keys[at] = op_keys[at - 1] + GetGap(i_chunk.m_code, offset);
    return i_chunk.m_count;
}

// The keys must fit: their code at most kCodeBytes.
Chunk* Encode(Chunk* op_chunk, const uint64_t* ip_keys, uint32_t i_count)
{
    op_chunk->m_last = ip_keys[i_count - 1];
    op_chunk->m_count = static_cast<uint16_t>(i_count);
    unsigned char* code = op_chunk->m_code;
    for (uint32_t at = 1; at < i_count; ++at)
        code = PutGap(code, ip_keys[at] - ip_keys[at - 1]);
    op_chunk->m_bytes = static_cast<uint16_t>(code - op_chunk->m_code);
    return op_chunk;
}

// The key must lie above the chunk's first key.
PackedItemSet::Spot Locate(uint64_t i_first, const Chunk& i_chunk, uint64_t i_key)
{
    PackedItemSet::Spot spot{i_first, i_chunk.m_bytes, 0, 0};
    for (uint32_t offset = 0; offset < i_chunk.m_bytes;) {
        uint32_t end = offset;
        const uint64_t next = spot.m_before + GetGap(i_chunk.m_code, end);
        if (next >= i_key) {
            spot.m_gapAt = offset;
            spot.m_gapBytes = end - offset;
            spot.m_next = next;
            break;
        }
        spot.m_before = next;
        offset = end;
    }
    return spot;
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
        m_key = mp_set->m_chunks[i_chunk].m_first;
}

Item PackedItemSet::const_iterator::operator*() const
{
    return ItemOf(m_key);
}

PackedItemSet::const_iterator& PackedItemSet::const_iterator::operator++()
{
    const Chunk& chunk = *mp_set->m_chunks[m_chunk].mp_chunk;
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
    for (const Entry& entry : i_other.m_chunks) {
        Chunk* copy = NewChunk();
        std::memcpy(static_cast<void*>(copy), entry.mp_chunk, sizeof(Chunk));
        m_chunks.push_back({entry.m_first, copy});
    }
}

PackedItemSet::~PackedItemSet()
{
    for (const Entry& entry : m_chunks)
        FreeChunk(entry.mp_chunk);
}

// The last chunk whose first key is not above the key, or the first chunk.
size_t PackedItemSet::ChunkFor(uint64_t i_key) const
{
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), i_key,
                                        [](uint64_t key, const Entry& entry) { return key < entry.m_first; });
    return after == m_chunks.begin() ? 0 : size_t(after - m_chunks.begin()) - 1;
}

bool PackedItemSet::contains(const Item& i_item) const
{
    if (m_chunks.empty())
        return false;
    const uint64_t key = KeyOf(i_item);
    const Entry& entry = m_chunks[ChunkFor(key)];
    if (key <= entry.m_first || key > entry.mp_chunk->m_last)
        return key == entry.m_first;
    const Spot spot = Locate(entry.m_first, *entry.mp_chunk, key);
    return spot.m_gapBytes != 0 && spot.m_next == key;
}

bool PackedItemSet::insert(const Item& i_item)
{
    const uint64_t key = KeyOf(i_item);
    if (m_chunks.empty()) {
        m_chunks.push_back({key, Encode(NewChunk(), &key, 1)});
    } else if (key < m_chunks.front().m_first) {
        Prepend(key);
    } else {
        const size_t at = ChunkFor(key);
        const Entry& entry = m_chunks[at];
        if (key == entry.m_first)
            return false;
        if (key > entry.mp_chunk->m_last) {
            AppendTo(at, key);
        } else {
            const Spot spot = Locate(entry.m_first, *entry.mp_chunk, key);
            if (spot.m_next == key)
                return false;
            InsertAt(at, key, spot);
        }
    }
    ++m_size;
    return true;
}

// Items are mostly made in address order, or, from a free list, in the
// reverse: most keys go past either end of the set. A key goes onto its
// chunk's end, or the front of the first chunk, by one more gap; when that
// chunk is full, it starts a chunk of its own and leaves the full one full.
void PackedItemSet::AppendTo(size_t i_chunk, uint64_t i_key)
{
    Chunk& chunk = *m_chunks[i_chunk].mp_chunk;
    const uint64_t gap = i_key - chunk.m_last;
    if (chunk.m_bytes + GapBytes(gap) > kCodeBytes) {
        m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(i_chunk) + 1, {i_key, Encode(NewChunk(), &i_key, 1)});
        return;
    }
    chunk.m_bytes = static_cast<uint16_t>(PutGap(chunk.m_code + chunk.m_bytes, gap) - chunk.m_code);
    ++chunk.m_count;
    chunk.m_last = i_key;
}

void PackedItemSet::Prepend(uint64_t i_key)
{
    Entry& first = m_chunks.front();
    Chunk& chunk = *first.mp_chunk;
    const uint64_t gap = first.m_first - i_key;
    const uint32_t bytes = GapBytes(gap);
    if (chunk.m_bytes + bytes > kCodeBytes) {
        m_chunks.insert(m_chunks.begin(), {i_key, Encode(NewChunk(), &i_key, 1)});
        return;
    }
    std::memmove(chunk.m_code + bytes, chunk.m_code, chunk.m_bytes);
    PutGap(chunk.m_code, gap);
    chunk.m_bytes = static_cast<uint16_t>(chunk.m_bytes + bytes);
    ++chunk.m_count;
    first.m_first = i_key;
}

// Between two keys of a chunk: their gap becomes two, in place while the
// chunk has room.
void PackedItemSet::InsertAt(size_t i_chunk, uint64_t i_key, const Spot& i_spot)
{
    Chunk& chunk = *m_chunks[i_chunk].mp_chunk;
    const uint64_t before = i_key - i_spot.m_before, after = i_spot.m_next - i_key;
    const uint32_t bytes = GapBytes(before) + GapBytes(after);
    if (chunk.m_bytes + bytes - i_spot.m_gapBytes > kCodeBytes) {
        SplitInserting(i_chunk, i_key);
        return;
    }
    const uint32_t tail = i_spot.m_gapAt + i_spot.m_gapBytes;
    std::memmove(chunk.m_code + i_spot.m_gapAt + bytes, chunk.m_code + tail, chunk.m_bytes - tail);
    PutGap(PutGap(chunk.m_code + i_spot.m_gapAt, before), after);
    chunk.m_bytes = static_cast<uint16_t>(chunk.m_bytes + bytes - i_spot.m_gapBytes);
    ++chunk.m_count;
}

// A full chunk with the key inside it halves, by its code's length, into
// itself and a new chunk after it; each half fits since the whole exceeds a
// chunk by one gap at most.
void PackedItemSet::SplitInserting(size_t i_chunk, uint64_t i_key)
{
    uint64_t keys[kBufferKeys];
    uint32_t count = Decode(m_chunks[i_chunk].m_first, *m_chunks[i_chunk].mp_chunk, keys);
    uint64_t* place = std::lower_bound(keys, keys + count, i_key);
    std::memmove(place + 1, place, sizeof(uint64_t) * size_t(keys + count - place));
    *place = i_key;
    ++count;
    const uint32_t half = CodeBytes(keys, count) / 2;
    uint32_t split = 1, bytes = 0;
    for (; split + 1 < count; ++split) {
        const uint32_t gap = GapBytes(keys[split] - keys[split - 1]);
        if (bytes + gap > half)
            break;
        bytes += gap;
    }
    Encode(m_chunks[i_chunk].mp_chunk, keys, split);
    m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(i_chunk) + 1,
                    {keys[split], Encode(NewChunk(), keys + split, count - split)});
}

bool PackedItemSet::erase(const Item& i_item)
{
    if (m_chunks.empty())
        return false;
    const uint64_t key = KeyOf(i_item);
    const size_t at = ChunkFor(key);
    const Entry& entry = m_chunks[at];
    Chunk& chunk = *entry.mp_chunk;
    if (key < entry.m_first || key > chunk.m_last)
        return false;
    bool chunkGone = false;
    if (key == entry.m_first) {
        chunkGone = EraseFirst(at);
    } else {
        // The gap into the key and the one out of it become one; one gap
        // never takes more bytes than the two it replaces.
        const Spot spot = Locate(entry.m_first, chunk, key);
        if (spot.m_next != key)
            return false;
        const uint32_t tail = spot.m_gapAt + spot.m_gapBytes;
        if (tail == chunk.m_bytes) {
            chunk.m_bytes = static_cast<uint16_t>(spot.m_gapAt);
            chunk.m_last = spot.m_before;
        } else {
            uint32_t end = tail;
            const uint64_t joined = (key - spot.m_before) + GetGap(chunk.m_code, end);
            unsigned char* moved = PutGap(chunk.m_code + spot.m_gapAt, joined);
            std::memmove(moved, chunk.m_code + end, chunk.m_bytes - end);
            chunk.m_bytes = static_cast<uint16_t>(moved + (chunk.m_bytes - end) - chunk.m_code);
        }
        --chunk.m_count;
    }
    --m_size;
    if (!chunkGone)
        Shrunk(at);
    return true;
}

// The second key becomes the first; a chunk left empty goes (true then).
bool PackedItemSet::EraseFirst(size_t i_chunk)
{
    Entry& entry = m_chunks[i_chunk];
    Chunk& chunk = *entry.mp_chunk;
    if (chunk.m_count == 1) {
        FreeChunk(entry.mp_chunk);
        m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(i_chunk));
        return true;
    }
    uint32_t bytes = 0;
    entry.m_first += GetGap(chunk.m_code, bytes);
    std::memmove(chunk.m_code, chunk.m_code + bytes, chunk.m_bytes - bytes);
    chunk.m_bytes = static_cast<uint16_t>(chunk.m_bytes - bytes);
    --chunk.m_count;
    return false;
}

// A chunk that erases left under a quarter full joins a neighbour when the
// two fit in one, so a set thinned out by removals does not keep a chunk for
// every few items.
void PackedItemSet::Shrunk(size_t i_chunk)
{
    if (m_chunks[i_chunk].mp_chunk->m_bytes >= kCodeBytes / 4)
        return;
    if (i_chunk + 1 < m_chunks.size() && JoinWithNext(i_chunk))
        return;
    if (i_chunk > 0)
        JoinWithNext(i_chunk - 1);
}

// The two codes run on into one, with the gap between the chunks between them.
bool PackedItemSet::JoinWithNext(size_t i_chunk)
{
    Chunk& left = *m_chunks[i_chunk].mp_chunk;
    const Entry& right = m_chunks[i_chunk + 1];
    const uint64_t gap = right.m_first - left.m_last;
    if (left.m_bytes + GapBytes(gap) + right.mp_chunk->m_bytes > kCodeBytes)
        return false;
    unsigned char* code = PutGap(left.m_code + left.m_bytes, gap);
    std::memcpy(code, right.mp_chunk->m_code, right.mp_chunk->m_bytes);
    left.m_bytes = static_cast<uint16_t>(code + right.mp_chunk->m_bytes - left.m_code);
    left.m_count = static_cast<uint16_t>(left.m_count + right.mp_chunk->m_count);
    left.m_last = right.mp_chunk->m_last;
    FreeChunk(right.mp_chunk);
    m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(i_chunk) + 1);
    return true;
}

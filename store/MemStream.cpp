/*
 * Keeps bytes in one growable array with a read and a write position, and scrambles or unscrambles
 * whole contents by XOR with a key stream. Ordinary writes make their own room; direct filling
 * makes room first, writes at GetWriteBuffer, then counts the bytes with AdvanceWriteIndex.
 * Scrambling and its reverse take the direct path into a second stream, whose buffer then replaces
 * this one's.
 */
#include "MemStream.h"

#include "RandomSource.h"

#include <cstring>

// Misuse of the direct-fill interface would corrupt memory, so it stops the
// program in every build, not only in debug builds.
#define LK_REQUIRE(condition, text)                                                    \
    do {                                                                               \
        if (!(condition))                                                              \
            qFatal("ASSERT: \"%s\" in file %s, line %d", text, __FILE__, __LINE__); \
    } while (false)

namespace {

constexpr int kNewStreamCapacity = 256;

// Rotating a 32-bit key by one bit per four bytes repeats after 32 rotations,
// so the whole key stream is one pad of 128 bytes used over and over.
constexpr std::size_t kPadLength = 128;

// Rotates before each group of four and stores the low byte first: key 0x80000001 becomes
// 0x00000003, so the pad begins 03 00 00 00, then 06 00 00 00.
void MakeKeyPad(quint32 i_key, unsigned char (&o_pad)[kPadLength])
{
    quint32 key = i_key;
    for (std::size_t p = 0; p < kPadLength; p += 4) {
        key = MemStream::BitRotateLeft(key, 1);
        for (std::size_t b = 0; b < 4; ++b)
            o_pad[p + b] = static_cast<unsigned char>(key >> (8 * b));
    }
}

// XORs byte p of the source with byte (p mod 4) of the key, the key being
// rotated left by one bit before every p with p mod 4 = 0.
void ApplyKeySchedule(const char* __restrict ip_src, char* __restrict op_dst, std::size_t i_length, quint32 i_key)
{
    unsigned char pad[kPadLength];
    MakeKeyPad(i_key, pad);
    std::size_t p = 0;
    // Whole pads need no further rotation, as the 32nd one has brought the key back to its start.
    // Source and destination must not overlap.
    for (; p + kPadLength <= i_length; p += kPadLength) {
        for (std::size_t b = 0; b < kPadLength; ++b)
            op_dst[p + b] = char(ip_src[p + b] ^ pad[b]);
    }
    for (std::size_t b = 0; p + b < i_length; ++b)
        op_dst[p + b] = char(ip_src[p + b] ^ pad[b]);
}

quint32 DrawKey()
{
    RandomSource& source = GetRandomSource();
    quint32 key = 0;
    for (int part = 0; part < 4; ++part)
        key = (key << 8) | (source.Generate() % 256);
    return key;
}

} // namespace

MemStream::MemStream() : mp_buffer(new Buffer(kNewStreamCapacity))
{
}

MemStream::MemStream(int i_capacity) : mp_buffer(new Buffer(i_capacity))
{
}

bool MemStream::ReadBuffer(void* op_dst, unsigned long i_len)
{
    Buffer& buffer = *mp_buffer;
    const quint64 pending = quint64(buffer.m_writeIndex - buffer.m_readIndex);
    // Compared in 64 bits before the cast to int below, so an oversized length is refused rather
    // than truncated.
    if (quint64(i_len) > pending)
        return false;
    if (i_len != 0)
        std::memcpy(op_dst, buffer.mp_bytes + buffer.m_readIndex, i_len);
    buffer.m_readIndex += int(i_len);
    return true;
}

bool MemStream::WriteBuffer(const void* ip_src, unsigned long i_len)
{
    const quint64 needed = quint64(mp_buffer->m_writeIndex) + quint64(i_len);
    if (needed >= kMaxContentSize)
        return false;
    // Grows on equality too, so an ordinary write leaves at least one spare byte behind the
    // content.
    if (needed >= quint64(mp_buffer->m_bufferSize))
        Grow(needed);
    if (i_len != 0)
        std::memcpy(GetWriteBuffer(), ip_src, i_len);
    mp_buffer->m_writeIndex = int(needed);
    return true;
}

void MemStream::Grow(quint64 i_needed)
{
    Buffer& buffer = *mp_buffer;
    // Starts from 1 for a capacity of 0, which doubling would never raise. With 256 bytes, a need
    // of 256 gives 512 and a need of 600 gives 1024.
    quint64 capacity = quint64(buffer.m_bufferSize > 0 ? buffer.m_bufferSize : 1);
    while (capacity <= i_needed)
        capacity *= 2;
    char* bytes = new char[capacity];
    if (buffer.m_writeIndex != 0)
        std::memcpy(bytes, buffer.mp_bytes, std::size_t(buffer.m_writeIndex));
    delete[] buffer.mp_bytes;
    buffer.mp_bytes = bytes;
    buffer.m_bufferSize = int(capacity);
}

void MemStream::Reset()
{
    mp_buffer->m_readIndex = 0;
    mp_buffer->m_writeIndex = 0;
}

void MemStream::EnsureBufferCapacity(int i_size)
{
    // The old array is dropped uncopied, so content must not exist yet; pointers taken from it
    // earlier become invalid.
    LK_REQUIRE(mp_buffer->m_writeIndex == 0, "mp_buffer->m_writeIndex == 0");
    if (mp_buffer->m_bufferSize >= i_size)
        return;
    char* bytes = new char[std::size_t(i_size)];
    delete[] mp_buffer->mp_bytes;
    mp_buffer->mp_bytes = bytes;
    mp_buffer->m_bufferSize = i_size;
}

void MemStream::AdvanceWriteIndex(int i_count)
{
    // Added in 64 bits so that a large count cannot overflow before the check. Filling the array
    // exactly is allowed.
    const qint64 advanced = qint64(mp_buffer->m_writeIndex) + i_count;
    LK_REQUIRE(i_count >= 0 && advanced <= mp_buffer->m_bufferSize,
               "mp_buffer->m_writeIndex <= mp_buffer->m_bufferSize");
    mp_buffer->m_writeIndex = int(advanced);
}

quint32 MemStream::BitRotateLeft(quint32 i_value, int i_bits)
{
    // The mask makes -1 rotate by 31, that is, right by one; 0 is handled apart because shifting
    // 32 bits by 32 is undefined.
    const unsigned bits = unsigned(i_bits) & 31u;
    return bits == 0 ? i_value : (i_value << bits) | (i_value >> (32u - bits));
}

void MemStream::Obfuscate()
{
    const quint32 key = DrawKey();
    const int length = GetBufferLength();
    MemStream scrambled;
    // Room must be there before the fill, since ApplyKeySchedule checks no bounds.
    scrambled.EnsureBufferCapacity(length + 8);
    scrambled.Write(key);
    ApplyKeySchedule(GetBuffer(), scrambled.GetWriteBuffer(), std::size_t(length), key);
    scrambled.AdvanceWriteIndex(length);
    *this = scrambled;
}

void MemStream::Deobfuscate(quint32 i_key)
{
    // Takes everything from byte 0, bytes already read included, so the key must not stand before
    // the content: four extra bytes would put the schedule one rotation off.
    const int length = GetBufferLength();
    MemStream plain;
    plain.EnsureBufferCapacity(length + 1);
    ApplyKeySchedule(GetBuffer(), plain.GetWriteBuffer(), std::size_t(length), i_key);
    plain.AdvanceWriteIndex(length);
    *this = plain;
}

#pragma once

#include "Stream.h"
#include "rcptr.h"

#include <QtGlobal>

// A growable in-memory byte stream. Copies share one buffer, read and write
// positions included: reading through one copy advances the others, and a
// frame handed on by value costs no copying of bytes. GUI thread only.
class MemStream : public virtual InputStream, public virtual OutputStream {
public:
    struct Buffer {
        explicit Buffer(int i_size) : m_bufferSize(i_size), mp_bytes(new char[std::size_t(i_size)]) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { delete[] mp_bytes; }

        int m_readIndex = 0;
        int m_writeIndex = 0;
        int m_bufferSize;
        char* mp_bytes;
    };

    // Content may not reach this size; a write that would take it there fails,
    // so the int positions and the doubling never overflow.
    static constexpr quint64 kMaxContentSize = 0x40000000;

    MemStream();
    // An empty stream with room for exactly i_capacity bytes, for content of
    // known size filled through GetWriteBuffer and AdvanceWriteIndex.
    explicit MemStream(int i_capacity);

    // Fails, changing nothing, when fewer than i_len bytes are pending.
    bool ReadBuffer(void* op_dst, unsigned long i_len) override;
    // Appends, doubling the capacity until it exceeds the new content size.
    bool WriteBuffer(const void* ip_src, unsigned long i_len) override;

    // Empties the stream but keeps its array for the next frame.
    void Reset();

    char* GetBuffer() const { return mp_buffer->mp_bytes; }
    char* GetWriteBuffer() const { return mp_buffer->mp_bytes + mp_buffer->m_writeIndex; }
    char* GetReadBuffer() const { return mp_buffer->mp_bytes + mp_buffer->m_readIndex; }
    int GetReadIndex() const { return mp_buffer->m_readIndex; }
    int GetWriteIndex() const { return mp_buffer->m_writeIndex; }
    int GetBufferLength() const { return mp_buffer->m_writeIndex; }
    int GetPendingReadLength() const { return mp_buffer->m_writeIndex - mp_buffer->m_readIndex; }
    int GetBufferCapacity() const { return mp_buffer->m_bufferSize; }

    // On an empty stream only: makes room for exactly i_size bytes without
    // doubling, so that a frame of known length can be received in place.
    void EnsureBufferCapacity(int i_size);
    // Counts i_count bytes that the caller wrote at GetWriteBuffer.
    void AdvanceWriteIndex(int i_count);

    // Replaces the content by a fresh random key (u32) and the scrambled content.
    void Obfuscate();
    // Replaces the content by the content unscrambled with the given key.
    void Deobfuscate(quint32 i_key);
    static quint32 BitRotateLeft(quint32 i_value, int i_bits);

private:
    void Grow(quint64 i_needed);

    rcptr<Buffer> mp_buffer;
};

#pragma once

#include "store/MemStream.h"

#include <QtGlobal>

// Cuts the byte stream from the central server into frames: a u32 length,
// then that many bytes, the u32 code first. The body buffer grows with the
// bytes that actually arrive, never from the claimed length, and is reused
// for the next frame.
class ServerFrameAssembler {
public:
    // A frame holds at least its code; the upper bound is that of peer frames.
    static constexpr quint32 kMinFrameLength = 4;
    static constexpr quint32 kMaxFrameLength = 0xA00000;

    enum class Step { NeedMore, FrameReady, BadLength };

    // Takes bytes from the front of the range until a frame is complete or the
    // bytes run out, and moves io_data and io_length past what it took. After
    // FrameReady the frame is in Frame() until Reset(); after BadLength
    // the stream cannot be followed any more.
    Step Take(const char*& io_data, qint64& io_length);

    // The complete frame: code and fields, read position at the code.
    MemStream& Frame() { return m_receiveBuffer; }

    // Drops the frame handled last, or a partial one (a new connection starts
    // at a frame boundary), and waits for the next length. The buffer keeps
    // its storage for the next frame.
    void Reset();

private:
    Step TakeLength(const char*& io_data, qint64& io_length);
    void TakeBody(const char*& io_data, qint64& io_length);

    unsigned char m_lengthBytes[4] = {};
    int m_lengthBytesHeld = 0;
    bool m_haveFrameLength = false;
    quint32 m_frameLength = 0;
    MemStream m_receiveBuffer;
};

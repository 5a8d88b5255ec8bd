/*
 * Turns chunks of any size into whole frames, keeping its progress in members so that a length or
 * body split across chunks resumes where it stopped. Take lets TakeLength gather and check the
 * four length bytes, then TakeBody fill the buffer. After FrameReady the caller has to call Reset,
 * or the next Take reports the same frame again.
 */
#include "ServerFrameAssembler.h"

#include <algorithm>

ServerFrameAssembler::Step ServerFrameAssembler::Take(const char*& io_data, qint64& io_length)
{
    while (io_length > 0) {
        if (!m_haveFrameLength) {
            if (TakeLength(io_data, io_length) == Step::BadLength)
                return Step::BadLength;
            continue;
        }
        TakeBody(io_data, io_length);
        if (quint32(m_receiveBuffer.GetWriteIndex()) == m_frameLength)
            return Step::FrameReady;
    }
    return Step::NeedMore;
}

ServerFrameAssembler::Step ServerFrameAssembler::TakeLength(const char*& io_data, qint64& io_length)
{
    while (m_lengthBytesHeld < 4 && io_length > 0) {
        m_lengthBytes[m_lengthBytesHeld++] = static_cast<unsigned char>(*io_data);
        ++io_data;
        --io_length;
    }
    if (m_lengthBytesHeld < 4)
        return Step::NeedMore;
    // The lowest byte comes first: 08 01 00 00 gives 0x108, a frame of 264 bytes.
    const quint32 length = quint32(m_lengthBytes[0]) | (quint32(m_lengthBytes[1]) << 8) |
                           (quint32(m_lengthBytes[2]) << 16) | (quint32(m_lengthBytes[3]) << 24);
    if (length < kMinFrameLength || length > kMaxFrameLength)
        return Step::BadLength;
    m_frameLength = length;
    m_haveFrameLength = true;
    return Step::NeedMore;
}

void ServerFrameAssembler::TakeBody(const char*& io_data, qint64& io_length)
{
    const qint64 missing = qint64(m_frameLength) - m_receiveBuffer.GetWriteIndex();
    // Takes no more than this frame lacks, so bytes of the next frame stay in the caller's range.
    const qint64 count = std::min(missing, io_length);
    m_receiveBuffer.WriteBuffer(io_data, static_cast<unsigned long>(count));
    io_data += count;
    io_length -= count;
}

void ServerFrameAssembler::Reset()
{
    m_haveFrameLength = false;
    m_lengthBytesHeld = 0;
    m_frameLength = 0;
    m_receiveBuffer.Reset();
}

#pragma once

#include <cstddef>
#include <cstdint>

// The fields of one MPEG audio Layer III frame header, read from the four
// bytes at a frame sync (0xFF, then three set bits).
struct Mp3FrameHeader {
    int m_version = 0;          // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int m_protection = 0;       // the protection bit, 0 or 1
    int m_sampleRateIndex = 0;  // 0 to 2
    int m_channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual mono, 3 mono
    int m_bitrateIndex = 0;     // 1 to 14
    int m_padding = 0;
    size_t m_length = 0;        // the frame's length in bytes, header included

    // The header at the bytes, when they hold a Layer III header whose frame
    // length is known (no reserved field, no free-format bitrate).
    static bool Read(const uint8_t* ip_bytes, Mp3FrameHeader& o_header);
    // The bitrate in kbit/s and the frame's length in bytes, header included.
    int Kbps() const;
    size_t FrameLength() const { return m_length; }
    // Whether another header belongs to the same stream.
    bool SameStream(const Mp3FrameHeader& i_other) const
    {
        return m_version == i_other.m_version && m_sampleRateIndex == i_other.m_sampleRateIndex;
    }
};

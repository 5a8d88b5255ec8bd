#pragma once

#include "Mp3FrameHeader.h"

#include <QString>
#include <array>
#include <cstdint>

// What a survey reports of an MP3 file.
struct Mp3Summary {
    int m_mpegVersion = 0;  // 1 or 2
    QString m_channelMode;  // "stereo", "joint stereo", "dual mono" or "mono"
    int m_frequency = 0;    // the sample-rate index, 0 to 2
    bool m_isVBR = false;
    int m_bitrate = 0;      // kbit/s
};

// The tally of the frame headers of one file and the vote over it: the most
// common version, protection bit, sample rate and channel mode win (MPEG-2
// over MPEG-1, bit 0 over 1 and the higher index on a tie; an MPEG-2.5
// majority or tie gives no result), and the frames that match all four give
// the bitrate: the one that at least 99 % of them share (constant), else
// their truncated mean (variable).
class Mp3Vote {
public:
    void Count(const Mp3FrameHeader& i_header);
    bool Result(Mp3Summary& o_summary) const;

private:
    int WinningVersion() const;
    int Cell(int i_version, int i_protection, int i_sampleRate, int i_channelMode) const;

    static constexpr int kCells = 3 * 2 * 3 * 4;
    // Frames per version, protection bit, sample rate and channel mode, by
    // bitrate index: the whole record of every counted header.
    std::array<std::array<uint64_t, 16>, kCells> m_frames{};
};

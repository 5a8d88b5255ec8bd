/*
 * Tallies the frame headers of one file and derives its summary from them. Each counted header
 * raises one counter, chosen by its version, protection bit, sample rate, channel mode and bitrate
 * index. The result first sums these counters per property to find each winner, then reads the
 * bitrate only from the cell where all four winners meet.
 */
#include "Mp3Vote.h"

namespace {

const char* const kChannelModes[4] = {"stereo", "joint stereo", "dual mono", "mono"};
const int kVersions[3] = {1, 2, 25};

int VersionSlot(int i_version)
{
    return i_version == 1 ? 0 : i_version == 2 ? 1 : 2;
}

// The index with the most votes; a later index takes the lead on a tie.
template <size_t N>
int LaterWinsTies(const std::array<uint64_t, N>& i_votes)
{
    int lead = 0;
    for (int index = 1; index < int(N); ++index)
        if (i_votes[index] >= i_votes[lead])
            lead = index;
    return lead;
}

} // namespace

int Mp3Vote::Cell(int i_version, int i_protection, int i_sampleRate, int i_channelMode) const
{
    // A mixed-radix index: version 1, bit 1, rate 0, mode 1 gives ((0 * 2 + 1) * 3 + 0) * 4 + 1 =
    // 13; the highest is 71, the last cell.
    return ((VersionSlot(i_version) * 2 + i_protection) * 3 + i_sampleRate) * 4 + i_channelMode;
}

void Mp3Vote::Count(const Mp3FrameHeader& i_header)
{
    const int cell = Cell(i_header.m_version, i_header.m_protection, i_header.m_sampleRateIndex,
                          i_header.m_channelMode);
    // Nothing is range-checked here; the fields must be as Mp3FrameHeader::Read sets them.
    ++m_frames[cell][i_header.m_bitrateIndex];
}

bool Mp3Vote::Result(Mp3Summary& o_summary) const
{
    std::array<uint64_t, 3> versions{};
    std::array<uint64_t, 2> protection{};
    std::array<uint64_t, 3> sampleRates{};
    std::array<uint64_t, 4> channelModes{};
    for (int version : kVersions)
        for (int bit = 0; bit < 2; ++bit)
            for (int rate = 0; rate < 3; ++rate)
                for (int mode = 0; mode < 4; ++mode) {
                    uint64_t frames = 0;
                    for (uint64_t count : m_frames[Cell(version, bit, rate, mode)])
                        frames += count;
                    versions[VersionSlot(version)] += frames;
                    protection[bit] += frames;
                    sampleRates[rate] += frames;
                    channelModes[mode] += frames;
                }
    const int version = versions[1] >= versions[0] ? 2 : 1;
    // An empty tally also ends here, as 0 >= 0.
    if (versions[2] >= versions[VersionSlot(version)])
        return false;
    const int bit = protection[1] > protection[0] ? 1 : 0;
    const int rate = LaterWinsTies(sampleRates);
    const int mode = LaterWinsTies(channelModes);

    Mp3FrameHeader header;
    header.m_version = version;
    std::array<uint64_t, 321> histogram{};
    uint64_t sum = 0, count = 0;
    const auto& matching = m_frames[Cell(version, bit, rate, mode)];
    for (int index = 1; index < 15; ++index) {
        header.m_bitrateIndex = index;
        histogram[header.Kbps()] += matching[index];
        sum += matching[index] * uint64_t(header.Kbps());
        count += matching[index];
    }
    // The winners are voted separately, so no single frame need have all four; this also guards
    // the divisions below.
    if (count == 0)
        return false;
    o_summary.m_mpegVersion = version;
    o_summary.m_channelMode = kChannelModes[mode];
    o_summary.m_frequency = rate;
    o_summary.m_bitrate = int(sum / count);
    o_summary.m_isVBR = true;
    // The percentage is truncated: 99 of 100 frames make the file constant, 197 of 199 (98.99) do
    // not. At most one bitrate can pass.
    for (int kbps = 1; kbps <= 320; ++kbps)
        if (histogram[kbps] * 100 / count > 98) {
            o_summary.m_isVBR = false;
            o_summary.m_bitrate = kbps;
        }
    return true;
}

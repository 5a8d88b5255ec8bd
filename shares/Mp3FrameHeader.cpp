#include "Mp3FrameHeader.h"

namespace {

// Layer III bitrates by index: MPEG-1, and the lower sampling frequencies
// of MPEG-2 (which MPEG-2.5 shares).
const int kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

int RateRow(int i_version)
{
    return i_version == 1 ? 0 : i_version == 2 ? 1 : 2;
}

// Frame lengths without padding, by rate row, sample-rate index and bitrate
// index, worked out once: a survey reads tens of thousands of headers.
struct FrameLengths {
    FrameLengths()
    {
        for (int row = 0; row < 3; ++row)
            for (int rate = 0; rate < 3; ++rate)
                for (int index = 0; index < 15; ++index) {
                    const int kbps = row == 0 ? kMpeg1Kbps[index] : kMpeg2Kbps[index];
                    m_bytes[row][rate][index] = (row == 0 ? 144000 : 72000) * kbps / kSampleRates[row][rate];
                }
    }
    int m_bytes[3][3][15];
};

const FrameLengths kFrameLengths;

} // namespace

bool Mp3FrameHeader::Read(const uint8_t* ip_bytes, Mp3FrameHeader& o_header)
{
    if (ip_bytes[0] != 0xFF || ip_bytes[1] < 0xE0)
        return false;
    const int versionBits = (ip_bytes[1] >> 3) & 3;
    const int layerBits = (ip_bytes[1] >> 1) & 3;
    const int sampleRateIndex = (ip_bytes[2] >> 2) & 3;
    const int bitrateIndex = ip_bytes[2] >> 4;
    if (versionBits == 1 || layerBits != 1 || sampleRateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return false;
    o_header.m_version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    o_header.m_protection = ip_bytes[1] & 1;
    o_header.m_sampleRateIndex = sampleRateIndex;
    o_header.m_channelMode = ip_bytes[3] >> 6;
    o_header.m_bitrateIndex = bitrateIndex;
    o_header.m_padding = (ip_bytes[2] >> 1) & 1;
    o_header.m_length =
        size_t(kFrameLengths.m_bytes[RateRow(o_header.m_version)][sampleRateIndex][bitrateIndex] + o_header.m_padding);
    return true;
}

int Mp3FrameHeader::Kbps() const
{
    return m_version == 1 ? kMpeg1Kbps[m_bitrateIndex] : kMpeg2Kbps[m_bitrateIndex];
}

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
    return true;
}

int Mp3FrameHeader::Kbps() const
{
    return m_version == 1 ? kMpeg1Kbps[m_bitrateIndex] : kMpeg2Kbps[m_bitrateIndex];
}

size_t Mp3FrameHeader::FrameLength() const
{
    const int samplesPerEighth = m_version == 1 ? 144000 : 72000;
    const int rate = kSampleRates[RateRow(m_version)][m_sampleRateIndex];
    return size_t(samplesPerEighth * Kbps() / rate + m_padding);
}

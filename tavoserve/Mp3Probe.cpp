#include "Mp3Probe.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {
// The length of the frame whose header starts at `h`, or 0 when it is no valid header.
std::size_t frameLength(const std::uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    int version = (h[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    int bitrateIndex = h[2] >> 4;
    int rateIndex = (h[2] >> 2) & 3;
    int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    static constexpr std::array<std::array<int, 16>, 6> kbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG 2/2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG 2/2.5, layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG 2/2.5, layer III
    }};
    static constexpr std::array<int, 3> mpeg1Rates{44100, 48000, 32000};
    bool mpeg1 = version == 3;
    int rate = mpeg1Rates[std::size_t(rateIndex)] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    int row = (mpeg1 ? 0 : 3) + (3 - layer);
    int bitrate = kbps[std::size_t(row)][std::size_t(bitrateIndex)] * 1000;
    if (layer == 3) return std::size_t((12 * bitrate / rate + padding) * 4);
    if (layer == 1 && !mpeg1) return std::size_t(72 * bitrate / rate + padding);
    return std::size_t(144 * bitrate / rate + padding);
}
}  // namespace

bool Mp3Probe::looksLikeMp3(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::size_t skip = 0;
    std::array<std::uint8_t, 10> id3{};
    if (in.read(reinterpret_cast<char*>(id3.data()), id3.size()) && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3')
        // A synch-safe size: 7 bits per byte.
        skip = 10 + ((std::size_t(id3[6] & 0x7F) << 21) | (std::size_t(id3[7] & 0x7F) << 14) |
                     (std::size_t(id3[8] & 0x7F) << 7) | std::size_t(id3[9] & 0x7F));
    in.clear();
    in.seekg(std::streamoff(skip));
    // Room for the second header after the longest frame.
    std::vector<std::uint8_t> buf(kSearchBytes + 2048);
    in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(buf.size()));
    std::size_t got = std::size_t(in.gcount());
    for (std::size_t at = 0; at + 4 <= got && at < kSearchBytes; ++at) {
        std::size_t length = frameLength(&buf[at]);
        if (length < 4 || at + length + 4 > got) continue;
        if (frameLength(&buf[at + length])) return true;
    }
    return false;
}

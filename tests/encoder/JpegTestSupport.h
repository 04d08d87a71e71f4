/*
 * Helpers shared by the encoder tests. makePicture builds a repeatable ARGB picture, and
 * headerSegments walks a JPEG stream's marker segments so tests can inspect its tables and
 * headers. decode runs a stream through libjpeg to interleaved RGB, and psnr compares that result
 * with the ARGB source, skipping alpha.
 */
#pragma once

#include "platform/media/JpegErrorTrap.h"
#include "platform/utils/ByteArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace jpegtest {

// A photo-like ARGB picture: soft gradients, a few edges and a little grain; alpha varies.
inline platform::ByteArray makePicture(int width, int height, unsigned seed = 7) {
    // The fixed seed makes equal arguments give equal bytes, so a picture can be rebuilt
    // identically.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-3, 3);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(width) * height * 4);
    auto clamp = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Squares of 24 pixels alternate; every other one adds 40 to red and 20 to blue,
            // giving sharp edges.
            int edge = ((x / 24 + y / 24) % 2) ? 40 : 0;
            // Alpha is the low byte of a random draw, so it varies from pixel to pixel.
            bytes.push_back(std::uint8_t(rng()));
            bytes.push_back(clamp(60 + x * 150 / std::max(width, 1) + edge + grain(rng)));
            bytes.push_back(clamp(90 + int(80 * std::sin(y * 0.05)) + grain(rng)));
            bytes.push_back(clamp(200 - y * 120 / std::max(height, 1) + edge / 2 + grain(rng)));
        }
    return platform::ByteArray(std::move(bytes));
}

struct Segment {
    int marker;
    std::vector<std::uint8_t> payload;
};

// The marker segments from SOI up to and including the start of scan.
inline std::vector<Segment> headerSegments(const std::vector<std::uint8_t>& jpeg) {
    std::vector<Segment> out;
    // Anything that does not start with SOI yields no segments.
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        int marker = jpeg[i + 1];
        // The two length bytes are big-endian and count themselves: a DQT of length 67 gives a
        // 65-byte payload, and the walk then moves on by 69.
        std::size_t len = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // The walk stops at a length too small to be valid or one that runs past the end.
        if (len < 2 || i + 2 + len > jpeg.size()) break;
        out.push_back({marker, std::vector<std::uint8_t>(jpeg.begin() + long(i + 4), jpeg.begin() + long(i + 2 + len))});
        // The scan header is kept, but what follows it is entropy-coded data, not segments.
        if (marker == 0xDA) break;
        i += 2 + len;
    }
    return out;
}

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> rgb;
};

inline Decoded decode(const std::uint8_t* data, std::size_t size) {
    Decoded d;
    jpeg_decompress_struct cinfo{};
    platform::JpegErrorTrap trap;
    cinfo.err = trap.setUp();
    // Header and start run in one trap and scanlines in a second, so a failure in either leaves ok
    // false. out_color_space must be set before jpeg_start_decompress to take effect.
    bool ok = trap.run([&] {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
    });
    if (ok) {
        d.width = int(cinfo.output_width);
        d.height = int(cinfo.output_height);
        d.components = cinfo.num_components;
        d.rgb.resize(std::size_t(d.width) * d.height * 3);
        ok = trap.run([&] {
            while (cinfo.output_scanline < cinfo.output_height) {
                // Each scanline is written straight to its place in rgb, at 3 bytes per pixel.
                JSAMPROW row = d.rgb.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 3;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
        });
    }
    // Destroyed on every path; after a failure, d may keep zero dimensions while the test is
    // marked failed.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) ADD_FAILURE() << "not a decodable JPEG: " << trap.message();
    return d;
}

inline Decoded decode(const std::vector<std::uint8_t>& jpeg) { return decode(jpeg.data(), jpeg.size()); }

// Peak signal-to-noise ratio of the decoded picture against the ARGB source, over R, G and B.
inline double psnr(const platform::ByteArray& argb, const Decoded& d) {
    double sum = 0;
    std::size_t n = std::size_t(d.width) * d.height;
    for (std::size_t p = 0; p < n; ++p)
        for (int c = 0; c < 3; ++c) {
            double e = double(argb[4 * p + 1 + c]) - double(d.rgb[3 * p + c]);
            sum += e * e;
        }
    double mse = sum / double(n * 3);
    // A perfect match gives infinity instead of dividing by zero.
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace jpegtest

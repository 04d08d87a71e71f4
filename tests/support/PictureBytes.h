#pragma once

#include "platform/utils/ByteArray.h"

#include <gtest/gtest.h>

#include <cstdint>

// Picture files that lie about their size: the same bytes with other dimensions in the header.

// The width and height fields of a JPEG's SOF0 segment, rewritten.
inline platform::ByteArray withJpegSize(platform::ByteArray jpeg, int w, int h) {
    for (std::size_t i = 2; i + 8 < jpeg.length(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = std::uint8_t(h >> 8);
            jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8);
            jpeg[i + 8] = std::uint8_t(w);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no SOF0 segment";
    return jpeg;
}

// The width and height of a PNG's IHDR chunk, rewritten.
inline platform::ByteArray withPngSize(platform::ByteArray png, std::uint32_t w, std::uint32_t h) {
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = std::uint8_t(w >> (24 - 8 * k));
        png[20 + k] = std::uint8_t(h >> (24 - 8 * k));
    }
    return png;
}

#pragma once

#include "platform/display/BitmapData.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Turns the bytes of a JPEG or PNG file into a bitmap, safe for bytes from outside.
class PictureDecoder {
public:
    // Pictures larger than this are refused from their header, before pixel memory is
    // taken; the limits are those of a BitmapData.
    static constexpr int MAX_SIDE = 16384;
    static constexpr std::uint64_t MAX_PIXELS = std::uint64_t(16) << 20;

    // "image/jpeg", "image/png", or empty when the bytes start like neither.
    static std::string contentType(const std::uint8_t* bytes, std::size_t length);
    // Throws std::runtime_error with a one-line reason for anything that is no readable
    // picture within the limits.
    static BitmapDataPtr decode(const std::uint8_t* bytes, std::size_t length);
};

}  // namespace platform

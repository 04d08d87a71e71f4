#pragma once

#include "platform/display/BitmapData.h"
#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// JPEG through libjpeg's classic interface, safe for bytes from outside: a fatal libjpeg
// error comes back as an exception instead of ending the process, and libjpeg's warnings
// are not printed.
class JpegCodec {
public:
    // An opaque bitmap of the picture. Throws std::runtime_error for bytes libjpeg cannot
    // read and for pictures wider or higher than `maxSide` or with more than `maxPixels`;
    // those are refused from the header, before any pixel memory is taken.
    static BitmapDataPtr decode(const std::uint8_t* bytes, std::size_t length, int maxSide, std::uint64_t maxPixels);

    // A baseline JFIF stream of the bitmap at `quality` (1 to 100); transparency is dropped.
    static ByteArray encode(const BitmapData& bitmap, int quality);
};

}  // namespace platform

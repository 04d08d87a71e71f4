#pragma once

#include "encoder/EncoderLibrary.h"

#include <cstddef>

// Entry class of the JPEG encoder: init() hands out the library object. No state is kept
// between encodings.
class CLibInit {
public:
    CLibInit() = default;

    EncoderLibrary init();

private:
    static EncoderLibrary _start();
    static std::nullptr_t compressSingleSync_(platform::ByteArray& pixels, platform::ByteArray& out, int width,
                                              int height, int quality);
    static void compressSingleAsync_(EncoderLibrary::Completion onComplete, platform::ByteArrayPtr pixels,
                                     platform::ByteArrayPtr out, int width, int height, int quality,
                                     int sliceSize);
};

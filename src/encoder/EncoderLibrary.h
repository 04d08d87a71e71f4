#pragma once

#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <functional>

// The encoder's library object: its two entry points as callable values.
struct EncoderLibrary {
    using Completion = std::function<void(std::nullptr_t)>;

    // (pixels, out, width, height, quality): the whole picture is in `out` when it returns null.
    std::function<std::nullptr_t(platform::ByteArray&, platform::ByteArray&, int, int, int)> encode;
    // (onComplete, pixels, out, width, height, quality, sliceSize): encodes on later turns of the
    // event loop and then calls onComplete with null. The buffers are kept alive until then.
    std::function<void(Completion, platform::ByteArrayPtr, platform::ByteArrayPtr, int, int, int, int)> encodeAsync;
};

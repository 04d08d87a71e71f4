#pragma once

namespace platform {

// The largest window (and so stage) side the host accepts from the command line or a
// script; the stage's image takes four bytes per pixel.
struct WindowLimits {
    static constexpr int MAX_SIDE = 8192;
};

}  // namespace platform

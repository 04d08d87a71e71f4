#pragma once

#include <string>

namespace platform {

// How the device may dim and lock while the application runs.
struct SystemIdleMode {
    static inline const std::string NORMAL = "normal";
    static inline const std::string KEEP_AWAKE = "keepAwake";
};

}  // namespace platform

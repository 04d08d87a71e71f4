/*
 * String constants naming the three pixel snapping modes, each spelled as its own value.
 */
#pragma once

#include <string>

namespace platform {

struct PixelSnapping {
    static inline const std::string NEVER = "never";
    static inline const std::string ALWAYS = "always";
    static inline const std::string AUTO = "auto";
};

}  // namespace platform

/*
 * String names of line scale modes; NORMAL is the default for Graphics::lineStyle, which accepts a
 * mode but does not store it.
 */
#pragma once

#include <string>

namespace platform {

struct LineScaleMode {
    static inline const std::string NORMAL = "normal";
    static inline const std::string NONE = "none";
    static inline const std::string VERTICAL = "vertical";
    static inline const std::string HORIZONTAL = "horizontal";
};

}  // namespace platform

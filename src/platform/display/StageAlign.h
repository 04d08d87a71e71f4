/*
 * String codes for stage alignment; Stage starts with CENTER.
 */
#pragma once

#include <string>

namespace platform {

struct StageAlign {
    static inline const std::string TOP_LEFT = "TL";
    static inline const std::string TOP = "T";
    static inline const std::string CENTER = "";
};

}  // namespace platform

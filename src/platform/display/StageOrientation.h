/*
 * String names of stage orientations: the default upright state, the two quarter turns, upside
 * down, and unknown. Stage starts at DEFAULT.
 */
#pragma once

#include <string>

namespace platform {

struct StageOrientation {
    static inline const std::string DEFAULT = "default";
    static inline const std::string ROTATED_LEFT = "rotatedLeft";
    static inline const std::string ROTATED_RIGHT = "rotatedRight";
    static inline const std::string UPSIDE_DOWN = "upsideDown";
    static inline const std::string UNKNOWN = "unknown";
};

}  // namespace platform

/*
 * Gathers the stage alignment, scale mode and orientation string constants in one header. Each
 * struct has the same names and values as its own separate header.
 */
#pragma once

#include <string>

namespace platform {

struct StageAlign {
    static inline const std::string TOP_LEFT = "TL";
    static inline const std::string TOP = "T";
    static inline const std::string CENTER = "";
};

struct StageScaleMode {
    static inline const std::string NO_SCALE = "noScale";
    static inline const std::string SHOW_ALL = "showAll";
    static inline const std::string EXACT_FIT = "exactFit";
    static inline const std::string NO_BORDER = "noBorder";
};

struct StageOrientation {
    static inline const std::string DEFAULT = "default";
    static inline const std::string ROTATED_LEFT = "rotatedLeft";
    static inline const std::string ROTATED_RIGHT = "rotatedRight";
    static inline const std::string UPSIDE_DOWN = "upsideDown";
    static inline const std::string UNKNOWN = "unknown";
};

}  // namespace platform

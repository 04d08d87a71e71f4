/*
 * String names of the ways the stage fits its host. Stage starts with SHOW_ALL, and a change of
 * mode brings a later RESIZE.
 */
#pragma once

#include <string>

namespace platform {

struct StageScaleMode {
    static inline const std::string NO_SCALE = "noScale";
    static inline const std::string SHOW_ALL = "showAll";
    static inline const std::string EXACT_FIT = "exactFit";
    static inline const std::string NO_BORDER = "noBorder";
};

}  // namespace platform

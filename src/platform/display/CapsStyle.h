/*
 * Names the line-cap styles as the strings round, none and square.
 */
#pragma once

#include <string>

namespace platform {

struct CapsStyle {
    static inline const std::string ROUND = "round";
    static inline const std::string NONE = "none";
    static inline const std::string SQUARE = "square";
};

}  // namespace platform

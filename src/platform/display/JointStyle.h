/*
 * String names of stroke join styles; Graphics turns them into cairo line joins, with any unknown
 * name taken as round.
 */
#pragma once

#include <string>

namespace platform {

struct JointStyle {
    static inline const std::string ROUND = "round";
    static inline const std::string MITER = "miter";
    static inline const std::string BEVEL = "bevel";
};

}  // namespace platform

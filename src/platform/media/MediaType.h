#pragma once

#include <string>

namespace platform {

// What a camera screen is asked to take.
struct MediaType {
    static inline const std::string IMAGE = "image";
    static inline const std::string VIDEO = "video";
};

}  // namespace platform

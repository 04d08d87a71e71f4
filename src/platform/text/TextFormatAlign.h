#pragma once

#include <string>

namespace platform {

// Paragraph alignments of a text format.
struct TextFormatAlign {
    static inline const std::string LEFT = "left";
    static inline const std::string CENTER = "center";
    static inline const std::string RIGHT = "right";
};

}  // namespace platform

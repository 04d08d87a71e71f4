#pragma once

#include <string>

namespace platform {

// How a text field fits its box to its text, and which side stays put.
struct TextFieldAutoSize {
    static inline const std::string NONE = "none";
    static inline const std::string LEFT = "left";
    static inline const std::string CENTER = "center";
};

}  // namespace platform

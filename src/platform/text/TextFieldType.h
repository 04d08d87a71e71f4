#pragma once

#include <string>

namespace platform {

// Whether the user can edit a text field.
struct TextFieldType {
    static inline const std::string DYNAMIC = "dynamic";
    static inline const std::string INPUT = "input";
};

}  // namespace platform

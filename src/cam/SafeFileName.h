#pragma once

#include <cstddef>
#include <string>

// Turns a user's name into one file name that stays inside its folder: path separators and
// control characters become "_", leading dots become "_", and the name is cut (on a whole
// character) so that a suffix still fits the file system's limit.
class SafeFileName {
public:
    static constexpr std::size_t MAX_BYTES = 200;

    static std::string from(const std::string& name);
};

#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A file operation that failed: a missing file, no permission, a full disk.
class IOError : public std::runtime_error {
public:
    explicit IOError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace platform

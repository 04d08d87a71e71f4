#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A call the runtime refuses in the state it is in, such as a second file browser.
class IllegalOperationError : public std::runtime_error {
public:
    explicit IllegalOperationError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace platform

#pragma once

#include <stdexcept>

namespace platform {

// The windowed host found no display to open its window on.
class DisplayUnavailable : public std::runtime_error {
public:
    DisplayUnavailable() : std::runtime_error("no display available; run with --headless") {}
};

}  // namespace platform

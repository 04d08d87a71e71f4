#pragma once

#include <string>

namespace platform {

// What the application may ask about the system it runs on.
class Capabilities {
public:
    // The operating system's name and version ("Linux 6.1.0-18-amd64"), or the override.
    static std::string os();
    // Replaces what os() reports (empty: the real system again), so that the variant of
    // another device can be run here.
    static void setOs(std::string os);
};

}  // namespace platform

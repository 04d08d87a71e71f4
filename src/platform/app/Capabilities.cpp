/*
 * Reports the system as the kernel's sysname and release from uname, unless setOs stored a
 * non-empty override; a failing uname gives plain Linux.
 */
#include "platform/app/Capabilities.h"

#include <sys/utsname.h>

namespace platform {

namespace {
std::string& overrideOs() {
    static std::string os;
    return os;
}
}  // namespace

std::string Capabilities::os() {
    if (!overrideOs().empty()) return overrideOs();
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

void Capabilities::setOs(std::string os) { overrideOs() = std::move(os); }

}  // namespace platform

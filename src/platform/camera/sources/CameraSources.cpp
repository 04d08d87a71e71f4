/*
 * Turns a --camera option into a source: keywords first, then the pattern forms, then whatever the
 * path is on disk. An option it cannot use throws std::invalid_argument.
 */
#include "platform/camera/sources/CameraSources.h"

#include "platform/camera/sources/PatternCamera.h"
#include "platform/camera/sources/PictureFolderCamera.h"
#include "platform/camera/sources/V4l2Camera.h"

#include <charconv>
#include <stdexcept>

namespace platform {

namespace {

std::unique_ptr<CameraSource> pattern(const std::string& option) {
    if (option == "pattern") return std::make_unique<PatternCamera>();
    // Only reached with the "pattern:" prefix, so the rest is the size.
    const std::string size = option.substr(std::string("pattern:").size());
    int w = 0, h = 0;
    const char* p = size.data();
    const char* end = p + size.size();
    // "pattern:640x480" reads 640, stops at 'x', then reads 480 to the end; "pattern:640" or
    // "pattern:640x480x" is refused, and sizes are range-checked by PatternCamera.
    auto [afterW, ew] = std::from_chars(p, end, w);
    if (ew != std::errc() || afterW == end || *afterW != 'x')
        throw std::invalid_argument("a pattern size is WxH, e.g. pattern:2048x1536");
    auto [afterH, eh] = std::from_chars(afterW + 1, end, h);
    if (eh != std::errc() || afterH != end) throw std::invalid_argument("a pattern size is WxH, e.g. pattern:2048x1536");
    return std::make_unique<PatternCamera>(w, h);
}

}  // namespace

std::unique_ptr<CameraSource> CameraSources::fromOption(const std::string& option,
                                                        const std::filesystem::path& devDir) {
    if (option == "none") return nullptr;
    if (option == "auto") {
        auto device = V4l2Camera::firstCaptureDevice(devDir);
        return device ? std::make_unique<V4l2Camera>(*device) : nullptr;
    }
    if (option == "pattern" || option.rfind("pattern:", 0) == 0) return pattern(option);
    // With the error code, a missing path does not throw; its status matches no type, and the
    // option is refused below.
    std::error_code ec;
    auto status = std::filesystem::status(option, ec);
    if (std::filesystem::is_character_file(status)) return std::make_unique<V4l2Camera>(option);
    if (std::filesystem::is_directory(status) || std::filesystem::is_regular_file(status))
        return std::make_unique<PictureFolderCamera>(std::filesystem::absolute(option));
    throw std::invalid_argument("'" + option + "' is no camera: use " + USAGE);
}

}  // namespace platform

#pragma once

#include "platform/camera/sources/CameraSource.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// The camera a --camera option names:
//   auto          the first V4L2 capture device (none when the machine has none)
//   /dev/videoN   that device (any character device)
//   a folder or a JPEG/PNG file: its pictures
//   pattern, pattern:WxH   the synthetic picture (2048x1536 unless named)
//   none          no camera
class CameraSources {
public:
    static constexpr const char* USAGE = "auto, none, pattern[:WxH], a video device, or a folder or file of pictures";

    // Null for "none", and for "auto" when no capture device is found in `devDir`. Throws
    // std::invalid_argument with the reason for anything else it cannot use.
    static std::unique_ptr<CameraSource> fromOption(const std::string& option,
                                                    const std::filesystem::path& devDir = "/dev");
};

}  // namespace platform

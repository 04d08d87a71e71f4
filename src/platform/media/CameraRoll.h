#pragma once

#include "platform/display/BitmapData.h"
#include "platform/events/EventDispatcher.h"

#include <filesystem>

namespace platform {

// The device's picture library: a folder where pictures are kept as JPEG files. Each
// addBitmapData writes a new file and then, on a later turn, sends Event::COMPLETE, or
// IOErrorEvent::IO_ERROR when the picture could not be written.
class CameraRoll : public EventDispatcher {
public:
    static constexpr int QUALITY = 90;

    // Called by the host for --pictures-dir; an empty path means the default folder,
    // the tavolex folder inside the user's pictures folder.
    static void setPicturesDirectory(std::filesystem::path dir);
    static std::filesystem::path picturesDirectory();
    // Whether pictures can be added: the folder exists or can be made, and is writable.
    static bool supportsAddBitmapData();

    // Encodes the bitmap now and writes it under a new name; never replaces a file.
    void addBitmapData(const BitmapData& bitmap);

private:
    static std::filesystem::path& chosenDirectory();
};

}  // namespace platform

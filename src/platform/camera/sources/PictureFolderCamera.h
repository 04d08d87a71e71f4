#pragma once

#include "platform/camera/sources/CameraSource.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// A camera made of pictures: a folder of JPEG and PNG files, each shot the next in name
// order (wrapping), or one picture file that every shot takes. The viewfinder shows the
// picture the next shot takes. A file that cannot be read is skipped with its reason.
class PictureFolderCamera : public CameraSource {
public:
    // Files larger than this are not read at all.
    static constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t(64) << 20;

    explicit PictureFolderCamera(std::filesystem::path path);

    std::string describe() const override { return path_.string(); }
    // Lists the pictures anew; throws CameraUnavailable when there are none.
    void open() override;
    void close() override;
    BitmapDataPtr viewfinder(int maxWidth, int maxHeight) override;
    BitmapDataPtr shoot() override;

    // The picture files, in the order shots take them (after open()).
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    // Decodes the file the next shot takes, once; remembers why when it cannot.
    void loadCurrent();

    std::filesystem::path path_;
    std::vector<std::filesystem::path> files_;
    std::size_t next_ = 0;
    bool loaded_ = false;
    BitmapDataPtr current_;
    std::string problem_;
    BitmapDataPtr preview_;
    bool previewShown_ = false;
};

}  // namespace platform

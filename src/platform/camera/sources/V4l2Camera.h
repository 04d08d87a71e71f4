#pragma once

#include "platform/camera/sources/CameraSource.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A V4L2 capture device through libv4l2, which converts the device's own format (MJPEG,
// YUYV ...) to RGB. The device is open only between open() and close(), and is read without
// blocking: a frame that is not ready yet is simply not there on this turn.
class V4l2Camera : public CameraSource {
public:
    // The size asked of the device; it answers with the nearest it has.
    static constexpr int WANTED_WIDTH = 1280;
    static constexpr int WANTED_HEIGHT = 720;

    explicit V4l2Camera(std::filesystem::path device);
    ~V4l2Camera() override;

    // The first video capture device among videoN in `devDir`, in number order.
    static std::optional<std::filesystem::path> firstCaptureDevice(const std::filesystem::path& devDir = "/dev");

    std::string describe() const override { return device_.string(); }
    // Throws CameraUnavailable when the device is busy, gone or no capture device.
    void open() override;
    void close() override;
    // Throws CameraUnavailable when the device fails while it is read (unplugged).
    BitmapDataPtr viewfinder(int maxWidth, int maxHeight) override;
    BitmapDataPtr shoot() override;

private:
    // Reads the frames that are ready; true when a new one arrived.
    bool readFrames();

    std::filesystem::path device_;
    int fd_ = -1;
    int width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> frame_;
    bool haveFrame_ = false;
};

}  // namespace platform

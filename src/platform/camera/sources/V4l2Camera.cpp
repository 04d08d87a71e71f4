/*
 * Wraps a Linux video device. open() checks that the node can capture, hands the descriptor to
 * libv4l2 and asks for RGB24 at the wanted size, then records the size, stride and buffer the
 * device answered with. readFrames() drains every frame that is ready on the non-blocking
 * descriptor, swapping each complete one into frame_. viewfinder() and shoot() convert frame_ to a
 * bitmap, reduced or at full size. A read failure closes the device and throws CameraUnavailable,
 * so the next open() starts from scratch.
 */
#include "platform/camera/sources/V4l2Camera.h"

#include "platform/camera/sources/CameraUnavailable.h"
#include "platform/camera/sources/FrameScaler.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Builds "device: what: why" from an errno value; for example, EBUSY while opening /dev/video0
// gives "/dev/video0: cannot open: the camera is in use by another program". Any other code falls
// back to strerror.
std::string reason(const std::filesystem::path& device, const std::string& what, int err) {
    std::string why = err == EBUSY ? "the camera is in use by another program"
                      : err == ENODEV || err == ENOENT || err == ENXIO ? "the camera is not connected"
                      : err == EACCES ? "no permission to use the camera"
                                      : std::strerror(err);
    return device.string() + ": " + what + ": " + why;
}

bool isCapture(const v4l2_capability& cap) {
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
    // covers the whole device and could claim capture for a node that has none.
    std::uint32_t caps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
    return caps & V4L2_CAP_VIDEO_CAPTURE;
}

}  // namespace

V4l2Camera::V4l2Camera(std::filesystem::path device) : device_(std::move(device)) {}

V4l2Camera::~V4l2Camera() { close(); }

std::optional<std::filesystem::path> V4l2Camera::firstCaptureDevice(const std::filesystem::path& devDir) {
    // Tries video0 to video63 in number order; a node that cannot be opened is skipped.
    for (int n = 0; n < 64; ++n) {
        auto path = devDir / ("video" + std::to_string(n));
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        bool capture = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && isCapture(cap);
        ::close(fd);
        if (capture) return path;
    }
    return std::nullopt;
}

void V4l2Camera::open() {
    // Calling open() again while the device is already open keeps the existing descriptor.
    if (fd_ >= 0) return;
    int fd = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw CameraUnavailable(reason(device_, "cannot open", errno));
    // Asked before libv4l2 takes the descriptor: it would print its own complaint about
    // anything that is not a capture device.
    v4l2_capability cap{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || !isCapture(cap)) {
        ::close(fd);
        throw CameraUnavailable(device_.string() + ": not a video capture device");
    }
    // From here on libv4l2 owns the descriptor, which is why the failures below close it with
    // v4l2_close rather than ::close.
    if (v4l2_fd_open(fd, 0) < 0) {
        int err = errno;
        ::close(fd);
        throw CameraUnavailable(reason(device_, "cannot open", err));
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = WANTED_WIDTH;
    format.fmt.pix.height = WANTED_HEIGHT;
    // RGB24 is requested whatever the device's own format is; libv4l2 does the conversion.
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (v4l2_ioctl(fd, VIDIOC_S_FMT, &format) != 0) {
        int err = errno;
        v4l2_close(fd);
        throw CameraUnavailable(reason(device_, "cannot set up", err));
    }
    // The driver may change any requested field, so anything other than RGB24, or a size outside 1
    // to 16384, is rejected before it sizes the buffers.
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 || format.fmt.pix.width < 1 || format.fmt.pix.height < 1 ||
        format.fmt.pix.width > 16384 || format.fmt.pix.height > 16384) {
        v4l2_close(fd);
        throw CameraUnavailable(device_.string() + ": the camera gives no picture format this program reads");
    }
    fd_ = fd;
    width_ = int(format.fmt.pix.width);
    height_ = int(format.fmt.pix.height);
    // A row is never taken as shorter than three bytes per pixel, even if bytesperline reports
    // less; for example, width 1280 gives at least 3840 bytes.
    stride_ = std::max<std::size_t>(format.fmt.pix.bytesperline, std::size_t(width_) * 3);
    // The buffer always holds at least stride × height bytes, even when sizeimage reports less.
    buffer_.assign(std::max<std::size_t>(format.fmt.pix.sizeimage, stride_ * height_), 0);
    haveFrame_ = false;
}

void V4l2Camera::close() {
    // Closing a camera that is not open, as the destructor may, does nothing.
    if (fd_ < 0) return;
    v4l2_close(fd_);
    fd_ = -1;
    // After a reopen, a new frame must arrive before shoot() succeeds.
    haveFrame_ = false;
}

bool V4l2Camera::readFrames() {
    if (fd_ < 0) return false;
    bool fresh = false;
    // Everything ready is taken, so the newest frame is shown and no queue builds up.
    for (;;) {
        // Reads repeat until EAGAIN reports that nothing more is ready; EINTR simply retries.
        ssize_t n = v4l2_read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return fresh;
            int err = errno;
            close();
            throw CameraUnavailable(reason(device_, "the picture stopped", err));
        }
        // A short read ends the drain without touching frame_, so the last complete frame stays.
        if (std::size_t(n) < stride_ * height_) return fresh;  // a torn frame is not shown
        // The swap keeps the complete frame and reuses the old frame's storage for the next read.
        // The resize covers the first swap, when frame_ was still empty.
        frame_.swap(buffer_);
        buffer_.resize(frame_.size());
        haveFrame_ = fresh = true;
    }
}

BitmapDataPtr V4l2Camera::viewfinder(int maxWidth, int maxHeight) {
    // Returns nullptr when no new frame arrived since the last call, and also when the device is
    // closed.
    if (!readFrames()) return nullptr;
    int factor = FrameScaler::factorFor(width_, height_, maxWidth, maxHeight);
    return FrameScaler::fromRgb24(frame_.data(), width_, height_, stride_, factor);
}

BitmapDataPtr V4l2Camera::shoot() {
    // Even when nothing new was read, shoot() uses the last frame from an earlier turn.
    readFrames();
    if (!haveFrame_) throw CameraUnavailable(device_.string() + ": no picture from the camera yet");
    return FrameScaler::fromRgb24(frame_.data(), width_, height_, stride_, 1);
}

}  // namespace platform

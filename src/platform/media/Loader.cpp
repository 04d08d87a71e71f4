#include "platform/media/Loader.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/media/JpegCodec.h"

#include <cairo.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(const std::vector<std::uint8_t>& bytes, const std::uint8_t* prefix, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct PngCursor {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<PngCursor*>(closure);
    if (cursor->bytes.size() - cursor->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes.data() + cursor->position, length);
    cursor->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo reads the whole picture at once, so its size is checked in the header first: the
// signature, then the IHDR chunk with width and height.
BitmapDataPtr decodePng(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        throw std::runtime_error("not a readable PNG picture");
    std::uint32_t w = bigEndian32(bytes.data() + 16), h = bigEndian32(bytes.data() + 20);
    if (w > std::uint32_t(Loader::MAX_SIDE) || h > std::uint32_t(Loader::MAX_SIDE) ||
        std::uint64_t(w) * h > Loader::MAX_PIXELS)
        throw std::runtime_error("PNG picture too large: " + std::to_string(w) + " x " + std::to_string(h));
    PngCursor cursor{bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&readPng, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("not a readable PNG picture");
    }
    return std::make_shared<BitmapData>(surface);
}

}  // namespace

void Loader::loadBytes(const ByteArray& bytes) {
    auto self = std::static_pointer_cast<Loader>(shared_from_this());
    std::uint64_t generation = ++generation_;
    EventLoop::current().post([self, generation, data = bytes.bytes()] { self->decode(data, generation); });
}

void Loader::decode(const std::vector<std::uint8_t>& bytes, std::uint64_t generation) {
    if (generation != generation_) return;
    static constexpr std::uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};
    BitmapDataPtr picture;
    std::string type;
    std::string problem;
    try {
        if (startsWith(bytes, jpegStart, sizeof jpegStart)) {
            type = "image/jpeg";
            picture = JpegCodec::decode(bytes.data(), bytes.size(), MAX_SIDE, MAX_PIXELS);
        } else if (startsWith(bytes, kPngSignature, sizeof kPngSignature)) {
            type = "image/png";
            picture = decodePng(bytes);
        } else {
            problem = "Error #2124: Loaded file is an unknown type.";
        }
    } catch (const std::runtime_error& e) {
        problem = e.what();
    }
    if (!picture) {
        info_.contentType_.clear();
        IOErrorEvent error(IOErrorEvent::IO_ERROR, false, false, problem);
        info_.dispatchEvent(error);
        return;
    }
    if (content_) removeChild(content_);
    content_ = addChild(make<Bitmap>(picture));
    info_.contentType_ = type;
    info_.width_ = picture->width();
    info_.height_ = picture->height();
    Event complete(Event::COMPLETE);
    info_.dispatchEvent(complete);
}

}  // namespace platform

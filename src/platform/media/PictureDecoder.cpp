/*
 * Decodes JPEG or PNG bytes into a BitmapData, choosing the format from the leading bytes through
 * contentType. JPEG goes to JpegCodec with the MAX_SIDE and MAX_PIXELS limits. PNG is size-checked
 * from its header fields first, then read by Cairo through readPng, which serves bytes from a
 * PngCursor. Other bytes, and any refusal, throw std::runtime_error.
 */
#include "platform/media/PictureDecoder.h"

#include "platform/media/JpegCodec.h"

#include <cairo.h>

#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};

// Reads four bytes most significant first, the order PNG uses for width and height.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct PngCursor {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<PngCursor*>(closure);
    // Written as a subtraction so position + length cannot overflow; a request past the end fails
    // the whole decode.
    if (cursor->length - cursor->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes + cursor->position, length);
    cursor->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo reads the whole picture at once, so its size is checked in the header first: the
// signature, then the IHDR chunk with width and height.
BitmapDataPtr decodePng(const std::uint8_t* bytes, std::size_t length) {
    // Width sits at bytes 16 to 19 and height at 20 to 23, after the signature, the chunk length
    // and the chunk type, so fewer than 24 bytes cannot hold both.
    if (length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) throw std::runtime_error("not a readable PNG picture");
    std::uint32_t w = bigEndian32(bytes + 16), h = bigEndian32(bytes + 20);
    // The 64-bit product keeps w * h from wrapping for sides up to 2^32 - 1.
    if (w > std::uint32_t(PictureDecoder::MAX_SIDE) || h > std::uint32_t(PictureDecoder::MAX_SIDE) ||
        std::uint64_t(w) * h > PictureDecoder::MAX_PIXELS)
        throw std::runtime_error("PNG picture too large: " + std::to_string(w) + " x " + std::to_string(h));
    PngCursor cursor{bytes, length};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&readPng, &cursor);
    // Cairo returns an error surface rather than null, and that surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("not a readable PNG picture");
    }
    return std::make_shared<BitmapData>(surface);
}

}  // namespace

std::string PictureDecoder::contentType(const std::uint8_t* bytes, std::size_t length) {
    // JPEG is checked first, then PNG; bytes matching neither give an empty type, which decode
    // turns into the unknown-type error.
    if (length >= sizeof kJpegStart && std::memcmp(bytes, kJpegStart, sizeof kJpegStart) == 0) return "image/jpeg";
    if (length >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return "image/png";
    return {};
}

BitmapDataPtr PictureDecoder::decode(const std::uint8_t* bytes, std::size_t length) {
    std::string type = contentType(bytes, length);
    if (type == "image/jpeg") return JpegCodec::decode(bytes, length, MAX_SIDE, MAX_PIXELS);
    if (type == "image/png") return decodePng(bytes, length);
    throw std::runtime_error("Error #2124: Loaded file is an unknown type.");
}

}  // namespace platform

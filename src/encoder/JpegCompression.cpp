#include "encoder/JpegCompression.h"

#include "encoder/ByteArrayStream.h"
#include "encoder/PixelRow.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

using platform::ByteArray;

JpegCompression::JpegCompression(ByteArray& pixels, ByteArray& out, int width, int height, int quality)
    : pixels_(pixels), out_(out), rowBytes_(std::size_t(std::max(width, 0)) * 4) {
    checkSize(width, height);
    stream_ = openByteArrayStream(out_);
    if (!stream_) throw std::runtime_error("cannot open a stream over the output buffer");
    // libjpeg hands the stream whole 4 KB blocks; a stream buffer would only copy them once more.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    // Zeroed, so that a pixel buffer too short for the first row leaves black there. calloc does
    // not touch the pages of a row so wide that libjpeg refuses it.
    row_ = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(rowBytes_, 1), 1));
    if (!row_) {
        release(false);
        throw std::bad_alloc();
    }
    cinfo_.err = trap_.setUp();
    guarded([this] { jpeg_create_compress(&cinfo_); });
    cinfo_.image_width = static_cast<JDIMENSION>(width);
    cinfo_.image_height = static_cast<JDIMENSION>(height);
    cinfo_.input_components = 3;
    cinfo_.in_color_space = JCS_RGB;
    guarded([this] { jpeg_set_defaults(&cinfo_); });
    // Clamps to 1..100 and scales the standard tables, limited to baseline's 1..255.
    guarded([this, quality] { jpeg_set_quality(&cinfo_, quality, TRUE); });
    guarded([this] { jpeg_stdio_dest(&cinfo_, stream_); });
    guarded([this] { jpeg_start_compress(&cinfo_, TRUE); });
}

JpegCompression::~JpegCompression() { release(false); }

void JpegCompression::checkSize(int width, int height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("JPEG picture size must not be negative: " + std::to_string(width) + " x " +
                                    std::to_string(height));
}

template <class Step>
void JpegCompression::guarded(Step&& step) {
    if (!trap_.run(std::forward<Step>(step))) fail();
}

void JpegCompression::writeScanline() {
    const std::size_t available = pixels_.bytesAvailable();
    const bool lastRow = cinfo_.next_scanline + 1 >= cinfo_.image_height;
    if (available >= (lastRow ? rowBytes_ : 2 * rowBytes_)) {
        // A whole row is packed straight from the pixel buffer into the row buffer.
        argbRowToRgb(pixels_.data() + pixels_.position(), row_, rowBytes_ / 4);
        pixels_.setPosition(pixels_.position() + rowBytes_);
    } else {
        // A short pixel buffer fills what it can; the rest of the row keeps the previous row's
        // bytes. The row before a short one goes this way too, so that its bytes are all there.
        pixels_.readRaw(row_, std::min(rowBytes_, available));
        argbRowToRgb(row_, row_, rowBytes_ / 4);
    }
    guarded([this] {
        JSAMPROW rows[1] = {row_};
        jpeg_write_scanlines(&cinfo_, rows, 1);
    });
}

void JpegCompression::finish() {
    std::free(row_);
    row_ = nullptr;
    guarded([this] { jpeg_finish_compress(&cinfo_); });
    jpeg_destroy_compress(&cinfo_);
    // libjpeg has flushed and checked the stream already; closing rewinds the buffer.
    std::fclose(stream_);
    stream_ = nullptr;
}

void JpegCompression::fail() {
    std::string message = trap_.message();
    release(true);
    throw std::runtime_error(message);
}

void JpegCompression::release(bool keepPosition) {
    std::free(row_);
    row_ = nullptr;
    // Safe on an object libjpeg never created (zeroed) and on one already destroyed.
    jpeg_destroy_compress(&cinfo_);
    if (stream_) {
        std::fflush(stream_);
        std::size_t position = out_.position();
        std::fclose(stream_);
        stream_ = nullptr;
        if (keepPosition) out_.setPosition(position);
    }
}

#include "encoder/JpegCompression.h"

#include "encoder/PixelRow.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

using platform::ByteArray;

JpegCompression::JpegCompression(ByteArray& pixels, ByteArray& out, int width, int height, int quality)
    : pixels_(pixels), rowBytes_(std::size_t(std::max(width, 0)) * 4), destination_(out) {
    checkSize(width, height);
#ifdef JCS_ALPHA_EXTENSIONS
    direct_ = rowBytes_ > 0 && pixels_.bytesAvailable() / rowBytes_ >= std::size_t(std::max(height, 0));
#endif
    // Zeroed, so that a pixel buffer too short for the first row leaves black there. calloc does
    // not touch the pages of a row so wide that libjpeg refuses it.
    if (!direct_) row_ = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(rowBytes_, 1), 1));
    if (!direct_ && !row_) {
        release(false);
        throw std::bad_alloc();
    }
    cinfo_.err = trap_.setUp();
    guarded([this] { jpeg_create_compress(&cinfo_); });
    cinfo_.image_width = static_cast<JDIMENSION>(width);
    cinfo_.image_height = static_cast<JDIMENSION>(height);
#ifdef JCS_ALPHA_EXTENSIONS
    cinfo_.input_components = direct_ ? 4 : 3;
    cinfo_.in_color_space = direct_ ? JCS_EXT_ARGB : JCS_RGB;
#else
    cinfo_.input_components = 3;
    cinfo_.in_color_space = JCS_RGB;
#endif
    guarded([this] { jpeg_set_defaults(&cinfo_); });
    // Clamps to 1..100 and scales the standard tables, limited to baseline's 1..255.
    guarded([this, quality] { jpeg_set_quality(&cinfo_, quality, TRUE); });
    destination_.attach(cinfo_);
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

std::size_t JpegCompression::writeScanlines(std::size_t rows) {
    rows = std::min<std::size_t>(rows, cinfo_.image_height - cinfo_.next_scanline);
    if (!direct_) {
        for (std::size_t i = 0; i < rows; ++i) writePackedScanline();
        return rows;
    }
    // libjpeg works in runs of 16 rows at 4:2:0; handing it several at once saves its per-call
    // bookkeeping.
    constexpr std::size_t RUN = 32;
    JSAMPROW run[RUN];
    for (std::size_t done = 0; done < rows;) {
        const std::size_t n = std::min(RUN, rows - done);
        std::uint8_t* first = pixels_.data() + pixels_.position();
        for (std::size_t i = 0; i < n; ++i) run[i] = first + i * rowBytes_;
        guarded([this, &run, n] { jpeg_write_scanlines(&cinfo_, run, JDIMENSION(n)); });
        pixels_.setPosition(pixels_.position() + n * rowBytes_);
        done += n;
    }
    return rows;
}

void JpegCompression::writePackedScanline() {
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
    destination_.close(false);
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
    destination_.close(keepPosition);
}

#pragma once

#include "encoder/ByteArrayDestination.h"
#include "platform/media/JpegErrorTrap.h"
#include "platform/utils/ByteArray.h"

#include <cstdint>

// One encoding of a buffer of ARGB pixels into a baseline JFIF stream, written straight into the
// output buffer at its position. It is driven in runs of scanlines so that the caller decides
// when to give up control. Every failure leaves through an exception after the compression
// object is destroyed.
//
// A pixel buffer that holds the whole picture goes to libjpeg as it stands, ARGB rows straight
// from the buffer, where libjpeg-turbo converts them to YCbCr itself. Otherwise each row is read
// into the row buffer and packed to RGB in place, so that a row the buffer runs short in keeps
// the rest of the row before it. Both give the same bytes for the same rows: libjpeg-turbo's
// ARGB and RGB converters compute alike.
class JpegCompression {
public:
    // Allocates the row buffer where rows are packed and starts libjpeg, with all tables written.
    // A negative width or height throws std::invalid_argument before anything is touched;
    // libjpeg refusing the picture throws std::runtime_error with libjpeg's message.
    JpegCompression(platform::ByteArray& pixels, platform::ByteArray& out, int width, int height, int quality);
    ~JpegCompression();
    JpegCompression(const JpegCompression&) = delete;
    JpegCompression& operator=(const JpegCompression&) = delete;

    // Throws std::invalid_argument for a negative width or height, which libjpeg cannot take.
    static void checkSize(int width, int height);

    // Reads and compresses up to `rows` further rows of pixels (of the last, what is left of it);
    // returns how many it wrote.
    std::size_t writeScanlines(std::size_t rows);
    // Ends the stream; the output buffer then holds it and stands at position 0.
    void finish();

private:
    template <class Step>
    void guarded(Step&& step);
    [[noreturn]] void fail();
    // On failure the position stays after the last byte that reached the buffer.
    void release(bool keepPosition);
    // Reads the next row (what is left of it) into the row buffer, packs it to RGB and compresses it.
    void writePackedScanline();

    platform::ByteArray& pixels_;
    std::size_t rowBytes_;
    ByteArrayDestination destination_;
    // Whether the rows go to libjpeg straight from the pixel buffer as ARGB.
    bool direct_ = false;
    std::uint8_t* row_ = nullptr;
    platform::JpegErrorTrap trap_;
    jpeg_compress_struct cinfo_{};
};

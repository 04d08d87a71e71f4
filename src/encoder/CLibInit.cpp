#include "encoder/CLibInit.h"

#include "encoder/JpegCompression.h"
#include "platform/core/EventLoop.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

using platform::ByteArray;
using platform::ByteArrayPtr;
using platform::EventLoop;

namespace {

constexpr int MIN_SLICE_SIZE = 10;

// Writes up to sliceSize + 1 scanlines; when it wrote that many it yields to a later turn, even
// after the last one, otherwise it ends the stream and completes. A failure throws out of the
// posted task into the loop's error handling.
void runSlice(std::shared_ptr<JpegCompression> compression, int sliceSize, EncoderLibrary::Completion onComplete) {
    const std::size_t slice = std::size_t(sliceSize) + 1;
    if (compression->writeScanlines(slice) == slice) {
        EventLoop::current().post([compression, sliceSize, onComplete] {
            runSlice(compression, sliceSize, onComplete);
        });
        return;
    }
    compression->finish();
    onComplete(nullptr);
}

}  // namespace

EncoderLibrary CLibInit::init() { return _start(); }

EncoderLibrary CLibInit::_start() {
    EncoderLibrary library;
    library.encode = &CLibInit::compressSingleSync_;
    library.encodeAsync = &CLibInit::compressSingleAsync_;
    return library;
}

std::nullptr_t CLibInit::compressSingleSync_(ByteArray& pixels, ByteArray& out, int width, int height, int quality) {
    JpegCompression compression(pixels, out, width, height, quality);
    compression.writeScanlines(std::size_t(height));
    compression.finish();
    return nullptr;
}

void CLibInit::compressSingleAsync_(EncoderLibrary::Completion onComplete, ByteArrayPtr pixels, ByteArrayPtr out,
                                    int width, int height, int quality, int sliceSize) {
    // What can be refused without libjpeg is refused to the caller, before anything runs.
    if (!onComplete || !pixels || !out) throw std::invalid_argument("encodeAsync needs a completion and two buffers");
    JpegCompression::checkSize(width, height);
    sliceSize = std::max(sliceSize, MIN_SLICE_SIZE);
    // Everything else, the first slice included, runs on later turns, so libjpeg's errors all
    // take one road: out of a posted task into the loop's error handling.
    EventLoop::current().post([=] {
        // The deleter holds the buffers, so they outlive the stream that is closed over them.
        std::shared_ptr<JpegCompression> compression(new JpegCompression(*pixels, *out, width, height, quality),
                                                     [pixels, out](JpegCompression* c) { delete c; });
        runSlice(compression, sliceSize, onComplete);
    });
}

#include "encoder/ByteArrayDestination.h"

#include <algorithm>

#include <jerror.h>

namespace {
// Room offered at least, and the step the buffer grows by: libjpeg asks again only when it is
// used up.
constexpr std::size_t MIN_ROOM = 64 * 1024;
}  // namespace

void ByteArrayDestination::initDestination(j_compress_ptr cinfo) {
    ByteArrayDestination& d = of(cinfo);
    d.formerLength_ = d.out_.length();
    d.start_ = d.out_.position();
    d.started_ = true;
    d.offerFrom(cinfo, d.start_);
}

boolean ByteArrayDestination::emptyOutputBuffer(j_compress_ptr cinfo) {
    ByteArrayDestination& d = of(cinfo);
    // libjpeg calls this when it has filled all it was given, up to the buffer's end.
    d.offerFrom(cinfo, d.out_.length());
    return TRUE;
}

void ByteArrayDestination::offerFrom(j_compress_ptr cinfo, std::size_t from) {
    bool grown = true;
    try {
        // A small step: the buffer's storage grows by doubling all the same, and a stream that ends
        // where the buffer ended before (an output buffer used again) zero-fills little past it.
        if (out_.length() < from + MIN_ROOM) out_.setLength(from + MIN_ROOM);
    } catch (...) {
        grown = false;
    }
    // Outside the handler: libjpeg leaves by longjmp, which no C++ frame may be in the way of.
    if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    manager_.next_output_byte = out_.data() + from;
    manager_.free_in_buffer = out_.length() - from;
}

void ByteArrayDestination::close(bool keepPosition) {
    if (!started_) return;
    started_ = false;
    const std::size_t end = streamEnd();
    out_.setLength(end > start_ ? std::max(formerLength_, end) : formerLength_);
    out_.setPosition(keepPosition ? end : 0);
}

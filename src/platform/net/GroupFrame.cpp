/*
 * Builds a frame as a list of pieces: own bytes written into one buffer, and referenced byte
 * arrays kept alive. finish() must run last, pointing each own piece at its place in that buffer.
 */
#include "platform/net/GroupFrame.h"

#include <stdexcept>

namespace platform {

void GroupFrame::overflow() { throw std::logic_error("frame built beyond its room"); }

void GroupFrame::overwrite(std::size_t at, const std::uint8_t* data, std::size_t n) {
    // Written so that no sum can overflow: the range must lie inside the bytes already used.
    if (at > used_ || n > used_ - at) throw std::logic_error("frame overwritten beyond its parts");
    std::memcpy(own_.get() + at, data, n);
}

// Empty arrays add no piece; others are kept by shared pointer so their data stays valid.
void GroupFrame::reference(const ByteArrayPtr& bytes) {
    if (bytes->length() == 0) return;
    kept_.push_back(bytes);
    pieces_.push_back({bytes->data(), bytes->length()});
    size_ += bytes->length();
}

void GroupFrame::finish() {
    // Own parts lie in own_ one after the other.
    std::size_t offset = 0;
    // Own pieces sized 3 and 5 get offsets 0 and 3.
    for (auto& piece : pieces_)
        if (!piece.data) {
            piece.data = own_.get() + offset;
            offset += piece.size;
        }
}

}  // namespace platform

#include "platform/net/GroupFrame.h"

#include <algorithm>

namespace platform {

void GroupFrame::append(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    if (pieces_.empty() || pieces_.back().data) pieces_.push_back({nullptr, 0});
    own_.insert(own_.end(), data, data + n);
    pieces_.back().size += n;
    size_ += n;
}

void GroupFrame::overwrite(std::size_t at, const std::uint8_t* data, std::size_t n) {
    std::copy(data, data + n, own_.begin() + long(at));
}

void GroupFrame::reference(const ByteArrayPtr& bytes) {
    if (bytes->length() == 0) return;
    kept_.push_back(bytes);
    pieces_.push_back({bytes->data(), bytes->length()});
    size_ += bytes->length();
}

void GroupFrame::finish() {
    // Own parts lie in own_ one after the other.
    std::size_t offset = 0;
    for (auto& piece : pieces_)
        if (!piece.data) {
            piece.data = own_.data() + offset;
            offset += piece.size;
        }
}

}  // namespace platform

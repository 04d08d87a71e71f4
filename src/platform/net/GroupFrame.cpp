#include "platform/net/GroupFrame.h"

namespace platform {

void GroupFrame::append(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    if (parts_.empty() || !parts_.back().own) parts_.push_back({true, own_.size(), nullptr, 0});
    own_.insert(own_.end(), data, data + n);
    parts_.back().size += n;
    size_ += n;
}

void GroupFrame::reference(const ByteArrayPtr& bytes) {
    if (bytes->length() == 0) return;
    kept_.push_back(bytes);
    parts_.push_back({false, 0, bytes->data(), bytes->length()});
    size_ += bytes->length();
}

void GroupFrame::finish() {
    pieces_.clear();
    pieces_.reserve(parts_.size());
    for (const auto& part : parts_) pieces_.push_back({part.own ? own_.data() + part.offset : part.data, part.size});
}

}  // namespace platform

#pragma once

#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

// One encoded record ready for a link: its bytes in order as pieces, the small parts in a
// buffer of its own and the large byte values read straight from the record's buffers, so
// a file is never copied to be sent. The frame keeps those buffers alive; their contents
// must not change while the frame is queued.
class GroupFrame {
public:
    struct Piece {
        const std::uint8_t* data;  // null for a part of own_ while building
        std::size_t size;
    };

    // Room for `bytes` of own parts; building must not append more.
    explicit GroupFrame(std::size_t bytes) : own_(new std::uint8_t[bytes]), capacity_(bytes) {}

    std::size_t size() const { return size_; }
    // Valid once finished, while the frame lives.
    const std::vector<Piece>& pieces() const { return pieces_; }

    // Building, as the record encoder writes: bytes to copy, or a buffer to send as it is.
    void append(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (n > capacity_ - used_) overflow();
        if (pieces_.empty() || pieces_.back().data) pieces_.push_back({nullptr, 0});
        std::memcpy(own_.get() + used_, data, n);
        used_ += n;
        pieces_.back().size += n;
        size_ += n;
    }
    void reference(const ByteArrayPtr& bytes);
    // Replaces bytes already appended, as a length known only at the end.
    void overwrite(std::size_t at, const std::uint8_t* data, std::size_t n);
    // Ends building: the pieces point into the frame from now on.
    void finish();

private:
    [[noreturn]] static void overflow();

    // Own parts one after the other, never zero-filled: the encoder writes many small
    // parts, each a plain copy.
    std::unique_ptr<std::uint8_t[]> own_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::vector<Piece> pieces_;
    std::vector<ByteArrayPtr> kept_;
    std::size_t size_ = 0;
};

}  // namespace platform

#pragma once

#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <cstdint>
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

    // Room for `bytes` of own parts, so building does not reallocate.
    explicit GroupFrame(std::size_t bytes) { own_.reserve(bytes); }

    std::size_t size() const { return size_; }
    // Valid once finished, while the frame lives.
    const std::vector<Piece>& pieces() const { return pieces_; }

    // Building, as the record encoder writes: bytes to copy, or a buffer to send as it is.
    void append(const std::uint8_t* data, std::size_t n);
    void reference(const ByteArrayPtr& bytes);
    // Replaces bytes already appended, as a length known only at the end.
    void overwrite(std::size_t at, const std::uint8_t* data, std::size_t n);
    // Ends building: the pieces point into the frame from now on.
    void finish();

private:
    std::vector<std::uint8_t> own_;
    std::vector<Piece> pieces_;
    std::vector<ByteArrayPtr> kept_;
    std::size_t size_ = 0;
};

}  // namespace platform

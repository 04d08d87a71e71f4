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
        const std::uint8_t* data;
        std::size_t size;
    };

    std::size_t size() const { return size_; }
    // Valid while the frame lives.
    const std::vector<Piece>& pieces() const { return pieces_; }

    // Building, as the record encoder writes: bytes to copy, or a buffer to send as it is.
    void append(const std::uint8_t* data, std::size_t n);
    void reference(const ByteArrayPtr& bytes);
    // Ends building: the pieces point into the frame from now on.
    void finish();

private:
    struct Part {
        bool own;
        std::size_t offset;  // into own_ for own parts
        const std::uint8_t* data;
        std::size_t size;
    };

    std::vector<std::uint8_t> own_;
    std::vector<Part> parts_;
    std::vector<ByteArrayPtr> kept_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

}  // namespace platform

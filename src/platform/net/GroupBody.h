#pragma once

#include "platform/net/PropertyBag.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A large record body as it arrives on a link. Its map is followed element by element, so
// each large byte value is received straight into the buffer it is handed on in, and no
// buffer is larger than what has arrived (plus one read's room). Everything else of the
// body is kept and decoded at the end with the byte values put back.
class GroupBody {
public:
    // Byte values from this size on are received into a buffer of their own.
    static constexpr std::size_t kBulkBytes = std::size_t(64) << 10;

    explicit GroupBody(std::size_t size) : size_(size) {}

    // Where the next bytes of the body go: at most `chunk` bytes, never beyond the body.
    std::pair<std::uint8_t*, std::size_t> space(std::size_t chunk);
    // `n` bytes were written into the last space; false when the body cannot be a record.
    bool arrived(std::size_t n);

    std::size_t received() const { return received_; }
    bool complete() const { return received_ == size_; }
    // The record, once complete; none when the body is not one.
    std::optional<PropertyBag> record();

private:
    bool scan();
    bool startBulk(std::size_t valueAt, std::size_t payload);

    struct Bulk {
        std::size_t keyAt;  // where its key starts in head_
        std::vector<std::uint8_t> bytes;
    };

    std::size_t size_;
    std::size_t received_ = 0;
    // The body without the payloads of its bulk values.
    std::vector<std::uint8_t> head_;
    std::size_t headFilled_ = 0;
    std::vector<Bulk> bulks_;
    bool inBulk_ = false;
    std::size_t bulkFilled_ = 0;
    std::size_t bulkSize_ = 0;
    // Payload bytes of all bulk values so far, to place head_ in the body.
    std::size_t bulkTotal_ = 0;

    // The map's walk: where the next element starts, how many are left (none before the
    // map's own header), and where the current entry's key started.
    std::size_t next_ = 0;
    std::optional<std::uint64_t> elementsLeft_;
    std::size_t keyAt_ = 0;
};

}  // namespace platform

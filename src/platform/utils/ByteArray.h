#pragma once

#include "platform/utils/EOFError.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A growable byte buffer with one read/write position. Multi-byte values are big-endian.
class ByteArray {
public:
    ByteArray() = default;
    explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit ByteArray(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}

    std::size_t position() const { return position_; }
    void setPosition(std::size_t p) { position_ = p; }
    std::size_t length() const { return bytes_.size(); }
    // Grows with zero bytes or truncates; the position is kept within the new length.
    void setLength(std::size_t n);
    std::size_t bytesAvailable() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
    void clear();

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint8_t operator[](std::size_t i) const { return bytes_.at(i); }
    std::uint8_t& operator[](std::size_t i) { return bytes_.at(i); }

    // Copies `length` bytes (0: all available) from the position into `dst` at `offset`;
    // dst grows as needed.
    void readBytes(ByteArray& dst, std::size_t offset = 0, std::size_t length = 0);
    // Writes `length` bytes (0: all from offset on) of `src` starting at `offset`.
    void writeBytes(const ByteArray& src, std::size_t offset = 0, std::size_t length = 0);
    void writeRaw(const void* src, std::size_t n);
    void readRaw(void* dst, std::size_t n);

    std::string readUTFBytes(std::size_t n);
    void writeUTFBytes(std::string_view s);

    std::uint8_t readUnsignedByte();
    void writeByte(int v);
    std::uint32_t readUnsignedInt();
    void writeUnsignedInt(std::uint32_t v);

    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    void need(std::size_t n) const;

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

using ByteArrayPtr = std::shared_ptr<ByteArray>;

}  // namespace platform

/*
 * Implements reads and writes at one shared position. Each read first checks through need that
 * enough bytes remain, then copies and advances. Writes overwrite in place and grow the buffer
 * past the end. Multi-byte values are assembled byte by byte, so the result is big-endian on any
 * host.
 */
#include "platform/utils/ByteArray.h"

#include <algorithm>
#include <cstring>

namespace platform {

void ByteArray::setLength(std::size_t n) {
    // New bytes are zero; a position past the new end moves back to it.
    bytes_.resize(n, 0);
    position_ = std::min(position_, n);
}

void ByteArray::clear() {
    bytes_.clear();
    // shrink_to_fit asks the vector to release its storage too.
    bytes_.shrink_to_fit();
    position_ = 0;
}

void ByteArray::need(std::size_t n) const {
    // bytesAvailable is 0 when the position is past the end, so any nonzero read there throws; n =
    // 0 never throws.
    if (n > bytesAvailable()) throw EOFError();
}

void ByteArray::readRaw(void* dst, std::size_t n) {
    need(n);
    if (n) std::memcpy(dst, bytes_.data() + position_, n);
    position_ += n;
}

void ByteArray::writeRaw(const void* src, std::size_t n) {
    if (n == 0) return;
    // A position past the end leaves a zero-filled gap: position 10, length 4, writing 2 bytes
    // gives length 12.
    if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, src, n);
    position_ += n;
}

void ByteArray::readBytes(ByteArray& dst, std::size_t offset, std::size_t length) {
    // Length 0 takes everything left, which may itself be 0.
    if (length == 0) length = bytesAvailable();
    need(length);
    if (dst.bytes_.size() < offset + length) dst.bytes_.resize(offset + length);
    if (length) std::memcpy(dst.bytes_.data() + offset, bytes_.data() + position_, length);
    position_ += length;
}

void ByteArray::writeBytes(const ByteArray& src, std::size_t offset, std::size_t length) {
    // An offset equal to the source length is allowed and writes nothing.
    if (offset > src.length()) throw std::out_of_range("ByteArray::writeBytes: offset beyond source");
    if (length == 0) length = src.length() - offset;
    if (offset + length > src.length()) throw std::out_of_range("ByteArray::writeBytes: range beyond source");
    // writeRaw may resize this buffer and move its storage, so the range is copied out first.
    if (&src == this) {
        std::vector<std::uint8_t> copy(src.bytes_.begin() + offset, src.bytes_.begin() + offset + length);
        writeRaw(copy.data(), copy.size());
    } else {
        writeRaw(src.bytes_.data() + offset, length);
    }
}

std::string ByteArray::readUTFBytes(std::size_t n) {
    need(n);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + position_), n);
    position_ += n;
    // Text ends at the first NUL, as the runtime reads it.
    if (auto z = s.find('\0'); z != std::string::npos) s.resize(z);
    return s;
}

void ByteArray::writeUTFBytes(std::string_view s) { writeRaw(s.data(), s.size()); }

std::uint8_t ByteArray::readUnsignedByte() {
    std::uint8_t v;
    readRaw(&v, 1);
    return v;
}

void ByteArray::writeByte(int v) {
    // Only the low 8 bits are kept: 0x1FF and -1 both write 0xFF.
    auto b = static_cast<std::uint8_t>(v & 0xff);
    writeRaw(&b, 1);
}

std::uint32_t ByteArray::readUnsignedInt() {
    std::uint8_t b[4];
    readRaw(b, 4);
    // Bytes 00 00 01 02 read as 258.
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

void ByteArray::writeUnsignedInt(std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    writeRaw(b, 4);
}

}  // namespace platform

#include "platform/net/GroupBody.h"

#include "platform/net/GroupWire.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {

namespace {
// The most entries a record's map may have (as the decoder allows).
constexpr std::uint64_t kMaxEntries = 1024;
constexpr std::uint8_t kBin32 = 0xc6;

std::uint64_t big(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

enum class Kind { Plain, Bin, Map, Array, Invalid };

struct Element {
    Kind kind = Kind::Plain;
    std::size_t header = 1;
    std::uint64_t payload = 0;  // bytes after the header; entries for a map
};

// The element starting at p, from its first bytes; none while more bytes are needed.
std::optional<Element> elementAt(const std::uint8_t* p, std::size_t available) {
    const std::uint8_t c = p[0];
    auto sized = [&](Kind kind, std::size_t lengthBytes, std::size_t extra) -> std::optional<Element> {
        if (available < 1 + lengthBytes) return std::nullopt;
        return Element{kind, 1 + lengthBytes + extra, big(p + 1, int(lengthBytes))};
    };
    if (c <= 0x7f || c >= 0xe0 || c == 0xc0 || c == 0xc2 || c == 0xc3) return Element{};
    if (c <= 0x8f) return Element{Kind::Map, 1, std::uint64_t(c & 0x0f)};
    if (c <= 0x9f) return Element{Kind::Array, 1, 0};
    if (c <= 0xbf) return Element{Kind::Plain, 1, std::uint64_t(c & 0x1f)};
    switch (c) {
        case 0xc4: return sized(Kind::Bin, 1, 0);
        case 0xc5: return sized(Kind::Bin, 2, 0);
        case 0xc6: return sized(Kind::Bin, 4, 0);
        case 0xc7: return sized(Kind::Plain, 1, 1);  // ext: length, then its type byte
        case 0xc8: return sized(Kind::Plain, 2, 1);
        case 0xc9: return sized(Kind::Plain, 4, 1);
        case 0xca: return Element{Kind::Plain, 1, 4};
        case 0xcb: return Element{Kind::Plain, 1, 8};
        case 0xcc: case 0xd0: return Element{Kind::Plain, 1, 1};
        case 0xcd: case 0xd1: return Element{Kind::Plain, 1, 2};
        case 0xce: case 0xd2: return Element{Kind::Plain, 1, 4};
        case 0xcf: case 0xd3: return Element{Kind::Plain, 1, 8};
        case 0xd4: return Element{Kind::Plain, 2, 1};
        case 0xd5: return Element{Kind::Plain, 2, 2};
        case 0xd6: return Element{Kind::Plain, 2, 4};
        case 0xd7: return Element{Kind::Plain, 2, 8};
        case 0xd8: return Element{Kind::Plain, 2, 16};
        case 0xd9: return sized(Kind::Plain, 1, 0);
        case 0xda: return sized(Kind::Plain, 2, 0);
        case 0xdb: return sized(Kind::Plain, 4, 0);
        case 0xdc: case 0xdd: return Element{Kind::Array, 1, 0};
        case 0xde: return sized(Kind::Map, 2, 0);
        case 0xdf: return sized(Kind::Map, 4, 0);
        default: return Element{Kind::Invalid};
    }
}

// The text of the string element at p (a key); the decoder has checked it is one.
std::string textAt(const std::uint8_t* p, std::size_t available) {
    auto e = elementAt(p, available);
    if (!e || e->header + e->payload > available) return {};
    return std::string(reinterpret_cast<const char*>(p + e->header), std::size_t(e->payload));
}
}  // namespace

std::pair<std::uint8_t*, std::size_t> GroupBody::space(std::size_t chunk) {
    if (inBulk_) {
        auto& bytes = bulks_.back().bytes;
        std::size_t n = std::min(chunk, bulkSize_ - bulkFilled_);
        if (bytes.size() < bulkFilled_ + n) bytes.resize(bulkFilled_ + n);
        return {bytes.data() + bulkFilled_, n};
    }
    // Small steps: the head is mostly short, and what a read does not fill is made again.
    std::size_t n = std::min({chunk, kBulkBytes, size_ - received_});
    head_.resize(headFilled_ + n);
    return {head_.data() + headFilled_, n};
}

bool GroupBody::arrived(std::size_t n) {
    received_ += n;
    if (inBulk_) {
        bulkFilled_ += n;
        if (bulkFilled_ == bulkSize_) inBulk_ = false;
        return true;
    }
    headFilled_ += n;
    head_.resize(headFilled_);
    return scan();
}

bool GroupBody::scan() {
    while (!inBulk_ && next_ < headFilled_) {
        auto e = elementAt(head_.data() + next_, headFilled_ - next_);
        if (!e) return true;
        if (e->kind == Kind::Invalid || e->kind == Kind::Array) return false;
        if (!elementsLeft_) {
            // A record is one flat map.
            if (e->kind != Kind::Map || e->payload > kMaxEntries) return false;
            elementsLeft_ = 2 * e->payload;
            next_ += e->header;
            continue;
        }
        if (*elementsLeft_ == 0 || e->kind == Kind::Map) return false;
        bool isValue = *elementsLeft_ % 2 == 1;
        --*elementsLeft_;
        if (!isValue) keyAt_ = next_;
        if (isValue && e->kind == Kind::Bin && e->payload >= kBulkBytes) {
            if (!startBulk(next_, std::size_t(e->payload))) return false;
            continue;
        }
        next_ += e->header + e->payload;
        // A long text is read into the head: address space for the rest of the body at once
        // (what follows the text too), so the head is not copied as it grows (pages are
        // touched as bytes arrive).
        if (next_ <= size_ - bulkTotal_ && next_ > head_.capacity()) head_.reserve(size_ - bulkTotal_);
    }
    return true;
}

bool GroupBody::startBulk(std::size_t valueAt, std::size_t payload) {
    const std::size_t start = valueAt + 5;
    if (head_[valueAt] != kBin32 || start + bulkTotal_ + payload > size_) return false;
    // Left in the head as an empty value, filled in again when the record is decoded.
    std::memset(head_.data() + valueAt + 1, 0, 4);
    // What of the payload (and beyond) a read into the head took already.
    std::size_t extra = headFilled_ - start;
    std::size_t taken = std::min(extra, payload);
    Bulk bulk{keyAt_, {}};
    // Address space only: pages are touched as the payload arrives.
    bulk.bytes.reserve(payload);
    bulk.bytes.assign(head_.begin() + long(start), head_.begin() + long(start + taken));
    std::memmove(head_.data() + start, head_.data() + start + taken, extra - taken);
    headFilled_ = start + (extra - taken);
    head_.resize(headFilled_);
    bulks_.push_back(std::move(bulk));
    bulkTotal_ += payload;
    next_ = start;
    inBulk_ = taken < payload;
    bulkFilled_ = taken;
    bulkSize_ = payload;
    return true;
}

std::optional<PropertyBag> GroupBody::record() {
    if (!complete()) return std::nullopt;
    auto record = GroupWire::decodeRecord(head_.data(), headFilled_);
    if (!record) return std::nullopt;
    for (auto& bulk : bulks_)
        record->set(textAt(head_.data() + bulk.keyAt, headFilled_ - bulk.keyAt),
                    std::make_shared<ByteArray>(std::move(bulk.bytes)));
    bulks_.clear();
    return record;
}

}  // namespace platform

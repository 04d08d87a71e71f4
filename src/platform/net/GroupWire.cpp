#include "platform/net/GroupWire.h"

#include <msgpack.hpp>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {
const std::uint8_t kBeaconMagic[4] = {'T', 'V', 'X', 'B'};
const std::uint8_t kHelloMagic[4] = {'T', 'V', 'X', 'H'};
const std::uint8_t kRefusalMagic[4] = {'T', 'V', 'X', 'R'};
const std::uint8_t kVersion = 1;
const std::int8_t kTimestampExt = -1;  // MessagePack's own timestamp extension
const std::uint32_t kMaxProperties = 1024;
const std::uint32_t kRelayBit = 0x80000000u;
// Version, flags, origin, id, target count; then eight bytes a target.
const std::size_t kRelayFixedBytes = 20;
static_assert(GroupWire::kMaxRelayBytes == kRelayFixedBytes + 8 * GroupWire::kMaxRelayTargets);
const std::uint8_t kRelayToAll = 1;

void putBig(GroupWire::Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint64_t getBig(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

bool hasMagic(const std::uint8_t* data, const std::uint8_t (&magic)[4]) {
    return std::memcmp(data, magic, 4) == 0 && data[4] == kVersion;
}

// Writes the frame; large byte values are referenced, not copied.
struct FrameStream {
    GroupFrame& frame;
    void write(const char* p, std::size_t n) { frame.append(reinterpret_cast<const std::uint8_t*>(p), n); }
    void writeBytes(const ByteArrayPtr& bytes) {
        if (bytes->length() >= GroupWire::kReferenceBytes)
            frame.reference(bytes);
        else
            frame.append(bytes->data(), bytes->length());
    }
};

std::uint32_t checkedLength(std::size_t n) {
    if (n > GroupWire::kMaxRecordBytes) throw std::length_error("record exceeds the 64 MiB limit");
    return static_cast<std::uint32_t>(n);
}

template <class Stream>
void packValue(Stream& stream, msgpack::packer<Stream>& pk, const PropertyValue& v) {
    if (v.isText()) {
        auto n = checkedLength(v.text().size());
        pk.pack_str(n);
        pk.pack_str_body(v.text().data(), n);
    } else if (v.isBytes()) {
        pk.pack_bin(checkedLength(v.bytes()->length()));
        stream.writeBytes(v.bytes());
    } else if (v.isDate()) {
        // The 96-bit timestamp form: nanoseconds, then signed seconds, both big-endian.
        std::int64_t ms = v.date().ms;
        std::int64_t sec = ms / 1000, rem = ms % 1000;
        if (rem < 0) {
            sec -= 1;
            rem += 1000;
        }
        auto nsec = static_cast<std::uint32_t>(rem * 1000000);
        GroupWire::Bytes body;
        putBig(body, nsec, 4);
        putBig(body, static_cast<std::uint64_t>(sec), 8);
        pk.pack_ext(12, kTimestampExt);
        pk.pack_ext_body(reinterpret_cast<const char*>(body.data()), 12);
    } else if (v.isNumber()) {
        pk.pack_double(v.number());
    } else if (v.isBoolean()) {
        v.boolean() ? pk.pack_true() : pk.pack_false();
    } else {
        pk.pack_nil();
    }
}

template <class Stream>
void packRecord(Stream& stream, const PropertyBag& record) {
    msgpack::packer<Stream> pk(stream);
    pk.pack_map(checkedLength(record.size()));
    for (const auto& [name, value] : record) {
        auto n = checkedLength(name.size());
        pk.pack_str(n);
        pk.pack_str_body(name.data(), n);
        packValue(stream, pk, value);
    }
}

std::optional<PropertyValue::Date> readTimestamp(const msgpack::object_ext& ext) {
    if (ext.type() != kTimestampExt) return std::nullopt;
    auto p = reinterpret_cast<const std::uint8_t*>(ext.data());
    std::int64_t sec = 0;
    std::uint64_t nsec = 0;
    switch (ext.size) {
        case 4:
            sec = std::int64_t(getBig(p, 4));
            break;
        case 8: {
            std::uint64_t v = getBig(p, 8);
            nsec = v >> 34;
            sec = std::int64_t(v & 0x3ffffffffull);
            break;
        }
        case 12:
            nsec = getBig(p, 4);
            sec = static_cast<std::int64_t>(getBig(p + 4, 8));
            break;
        default:
            return std::nullopt;
    }
    if (nsec >= 1000000000) return std::nullopt;
    // Times beyond what milliseconds in 64 bits can hold are not a date we can carry.
    __int128 ms = __int128(sec) * 1000 + nsec / 1000000;
    if (ms > std::numeric_limits<std::int64_t>::max() || ms < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return PropertyValue::Date{static_cast<std::int64_t>(ms)};
}

std::optional<PropertyValue> readValue(const msgpack::object& o) {
    switch (o.type) {
        case msgpack::type::NIL:
            return PropertyValue();
        case msgpack::type::BOOLEAN:
            return PropertyValue(o.via.boolean);
        case msgpack::type::POSITIVE_INTEGER:
            return PropertyValue(double(o.via.u64));
        case msgpack::type::NEGATIVE_INTEGER:
            return PropertyValue(double(o.via.i64));
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64:
            return PropertyValue(o.via.f64);
        case msgpack::type::STR:
            return PropertyValue(std::string(o.via.str.ptr, o.via.str.size));
        case msgpack::type::BIN: {
            auto p = reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr);
            return PropertyValue(std::make_shared<ByteArray>(std::vector<std::uint8_t>(p, p + o.via.bin.size)));
        }
        case msgpack::type::EXT:
            if (auto d = readTimestamp(o.via.ext)) return PropertyValue(*d);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Strings, bytes and extensions point into the received body instead of being copied
// into the unpacker's zone; the body outlives the decoded object.
bool referenceBody(msgpack::type::object_type, std::size_t, void*) { return true; }
}  // namespace

GroupWire::Bytes GroupWire::encodeBeacon(const Beacon& beacon) {
    Bytes out(kBeaconMagic, kBeaconMagic + 4);
    out.push_back(kVersion);
    putBig(out, beacon.digest, 8);
    putBig(out, beacon.member, 8);
    putBig(out, beacon.port, 2);
    return out;
}

std::optional<GroupWire::Beacon> GroupWire::decodeBeacon(const std::uint8_t* data, std::size_t size) {
    if (size != kBeaconBytes || !hasMagic(data, kBeaconMagic)) return std::nullopt;
    Beacon b{getBig(data + 5, 8), getBig(data + 13, 8), std::uint16_t(getBig(data + 21, 2))};
    if (b.port == 0) return std::nullopt;
    return b;
}

GroupWire::Bytes GroupWire::encodeRefusal(const Refusal& refusal) {
    Bytes out(kRefusalMagic, kRefusalMagic + 4);
    out.push_back(kVersion);
    putBig(out, refusal.digest, 8);
    putBig(out, refusal.refuser, 8);
    putBig(out, refusal.refused, 8);
    return out;
}

std::optional<GroupWire::Refusal> GroupWire::decodeRefusal(const std::uint8_t* data, std::size_t size) {
    if (size != kRefusalBytes || !hasMagic(data, kRefusalMagic)) return std::nullopt;
    return Refusal{getBig(data + 5, 8), getBig(data + 13, 8), getBig(data + 21, 8)};
}

GroupWire::Bytes GroupWire::encodeHello(const Hello& hello) {
    Bytes out(kHelloMagic, kHelloMagic + 4);
    out.push_back(kVersion);
    putBig(out, hello.digest, 8);
    putBig(out, hello.member, 8);
    return out;
}

std::optional<GroupWire::Hello> GroupWire::decodeHello(const std::uint8_t* data, std::size_t size) {
    if (size != kHelloBytes || !hasMagic(data, kHelloMagic)) return std::nullopt;
    return Hello{getBig(data + 5, 8), getBig(data + 13, 8)};
}

GroupWire::Frame GroupWire::encodeRecord(const PropertyBag& record) {
    // One pass: each value is checked against the cap before it is written, the whole
    // body after, and the length goes in front at the end.
    std::size_t own = kLengthBytes + 5;
    for (const auto& [name, value] : record) {
        own += name.size() + 14;
        if (value.isText()) own += value.text().size();
        if (value.isBytes() && value.bytes()->length() < kReferenceBytes) own += value.bytes()->length();
    }
    auto frame = std::make_shared<GroupFrame>(own);
    const std::uint8_t unknownLength[kLengthBytes] = {};
    frame->append(unknownLength, kLengthBytes);
    FrameStream out{*frame};
    packRecord(out, record);
    const std::size_t length = checkedLength(frame->size() - kLengthBytes);
    const std::uint8_t prefix[kLengthBytes] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                                                std::uint8_t(length >> 8), std::uint8_t(length)};
    frame->overwrite(0, prefix, kLengthBytes);
    frame->finish();
    return frame;
}

GroupWire::Frame GroupWire::helloFrame(const Hello& hello) {
    auto frame = std::make_shared<GroupFrame>(kHelloBytes);
    auto bytes = encodeHello(hello);
    frame->append(bytes.data(), bytes.size());
    frame->finish();
    return frame;
}

GroupWire::Frame GroupWire::keepAliveFrame() {
    static const Frame frame = [] {
        auto f = std::make_shared<GroupFrame>(kLengthBytes);
        const std::uint8_t zero[kLengthBytes] = {};
        f->append(zero, kLengthBytes);
        f->finish();
        return f;
    }();
    return frame;
}


GroupWire::Frame GroupWire::relayFrame(const Relay& relay) {
    const std::size_t n = kRelayFixedBytes + 8 * relay.targets.size();
    Bytes out;
    out.reserve(kLengthBytes + n);
    putBig(out, kRelayBit | std::uint32_t(n), 4);
    out.push_back(kVersion);
    out.push_back(relay.toAll ? kRelayToAll : 0);
    putBig(out, relay.origin, 8);
    putBig(out, relay.id, 8);
    putBig(out, relay.targets.size(), 2);
    for (auto target : relay.targets) putBig(out, target, 8);
    auto frame = std::make_shared<GroupFrame>(out.size());
    frame->append(out.data(), out.size());
    frame->finish();
    return frame;
}

std::optional<std::size_t> GroupWire::decodeRelayLength(const std::uint8_t* prefix) {
    const std::uint32_t v = std::uint32_t(getBig(prefix, kLengthBytes));
    if (!(v & kRelayBit)) return std::nullopt;
    return std::size_t(v & ~kRelayBit);
}

std::optional<GroupWire::Relay> GroupWire::decodeRelay(const std::uint8_t* data, std::size_t size) {
    if (size < kRelayFixedBytes || data[0] != kVersion || (data[1] & ~kRelayToAll) != 0) return std::nullopt;
    const std::size_t count = getBig(data + 18, 2);
    if (count > kMaxRelayTargets || size != kRelayFixedBytes + 8 * count) return std::nullopt;
    Relay relay{getBig(data + 2, 8), getBig(data + 10, 8), data[1] == kRelayToAll, {}};
    relay.targets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) relay.targets.push_back(getBig(data + kRelayFixedBytes + 8 * i, 8));
    return relay;
}

std::optional<std::size_t> GroupWire::decodeLength(const std::uint8_t* prefix) {
    std::size_t n = getBig(prefix, kLengthBytes);
    if (n > kMaxRecordBytes) return std::nullopt;
    return n;
}

std::optional<PropertyBag> GroupWire::decodeRecord(const std::uint8_t* data, std::size_t size) {
    // A flat map only: no arrays, no nesting, extensions no larger than a timestamp (the
    // extension limit counts its type byte).
    const msgpack::unpack_limit limits(0, kMaxProperties, kMaxRecordBytes, kMaxRecordBytes, 13, 1);
    // One zone for every record: its first chunk is kept, so a small record costs no
    // allocation for the decoded tree.
    static thread_local msgpack::zone zone;
    struct Clear {
        ~Clear() { zone.clear(); }
    } clearAfter;
    try {
        std::size_t offset = 0;
        msgpack::object o = msgpack::unpack(zone, reinterpret_cast<const char*>(data), size, offset, referenceBody,
                                            nullptr, limits);
        if (offset != size) return std::nullopt;
        if (o.type != msgpack::type::MAP) return std::nullopt;
        PropertyBag record;
        for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
            const auto& kv = o.via.map.ptr[i];
            if (kv.key.type != msgpack::type::STR) return std::nullopt;
            auto value = readValue(kv.val);
            if (!value) return std::nullopt;
            record.set(std::string(kv.key.via.str.ptr, kv.key.via.str.size), std::move(*value));
        }
        return record;
    } catch (const msgpack::unpack_error&) {
        return std::nullopt;
    }
}

}  // namespace platform

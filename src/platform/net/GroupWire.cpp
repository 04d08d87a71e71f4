/*
 * Encodes and decodes everything members exchange. Beacons, refusals and hellos are fixed-size
 * messages: four magic bytes, kVersion, then big-endian fields. A record goes out as a 4-byte
 * big-endian length prefix and a MessagePack map body, written into a GroupFrame so large byte
 * values are referenced rather than copied. A prefix with kRelayBit set instead announces a relay
 * header for the record that follows, and a zero prefix is a keep-alive. Decoding reads a body
 * straight from its bytes and accepts only a flat map of text names to nil, booleans, numbers,
 * text, binary or timestamps.
 */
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
// Checked against the map header before any entry is read, so a header claiming millions of
// entries fails at once.
const std::uint32_t kMaxProperties = 1024;
// Top bit of a length prefix: when set, the other 31 bits give a relay header's length;
// decodeRelayLength is tried before decodeLength.
const std::uint32_t kRelayBit = 0x80000000u;
// Version, flags, origin, id, target count; then eight bytes a target.
const std::size_t kRelayFixedBytes = 20;
// Ties the declared cap to this layout: 1 + 1 + 8 + 8 + 2 = 20 fixed bytes, plus 8 per target.
static_assert(GroupWire::kMaxRelayBytes == kRelayFixedBytes + 8 * GroupWire::kMaxRelayTargets);
// The only flag bit; decodeRelay rejects a flags byte with any other bit set.
const std::uint8_t kRelayToAll = 1;

// Most significant byte first, keeping the low `bytes` bytes: v = 0x1234 with 2 gives 0x12, 0x34.
void putBig(GroupWire::Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Inverse of putBig; the caller must have made `bytes` bytes readable at p.
std::uint64_t getBig(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Reads five bytes, so each caller checks the exact size first.
bool hasMagic(const std::uint8_t* data, const std::uint8_t (&magic)[4]) {
    return std::memcmp(data, magic, 4) == 0 && data[4] == kVersion;
}

// Writes the frame; large byte values are referenced, not copied.
struct FrameStream {
    GroupFrame& frame;
    // The packer calls this for every header and small body, so all of them are copied into the
    // frame's own buffer.
    void write(const char* p, std::size_t n) { frame.append(reinterpret_cast<const std::uint8_t*>(p), n); }
    // Values of at least kReferenceBytes join the frame as the ByteArray itself, which the frame
    // keeps alive; shorter ones are copied, matching what encodeRecord counts in its room.
    void writeBytes(const ByteArrayPtr& bytes) {
        if (bytes->length() >= GroupWire::kReferenceBytes)
            frame.reference(bytes);
        else
            frame.append(bytes->data(), bytes->length());
    }
};

// Applied to the entry count, each name, text and binary length and the whole body, so every
// narrowing to 32 bits fits.
std::uint32_t checkedLength(std::size_t n) {
    if (n > GroupWire::kMaxRecordBytes) throw std::length_error("record exceeds the 64 MiB limit");
    return static_cast<std::uint32_t>(n);
}

template <class Stream>
void packValue(Stream& stream, msgpack::packer<Stream>& pk, const PropertyValue& v) {
    // Checks run in this order, and a value of none of the listed kinds is packed as nil.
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
        // Floored division keeps the nanoseconds non-negative: ms = -1 gives sec -1, rem 999, so
        // 999000000 ns.
        std::int64_t sec = ms / 1000, rem = ms % 1000;
        if (rem < 0) {
            sec -= 1;
            rem += 1000;
        }
        auto nsec = static_cast<std::uint32_t>(rem * 1000000);
        GroupWire::Bytes body;
        putBig(body, nsec, 4);
        putBig(body, static_cast<std::uint64_t>(sec), 8);
        // A 12-byte ext takes a 3-byte header, hence the 15 bytes a date may take in
        // encodeRecord's room.
        pk.pack_ext(12, kTimestampExt);
        pk.pack_ext_body(reinterpret_cast<const char*>(body.data()), 12);
    } else if (v.isNumber()) {
        // Every number goes out as a 9-byte double, whatever its value.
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
    // The entry count first, then each name as a string followed by its value, in the bag's
    // iteration order.
    pk.pack_map(checkedLength(record.size()));
    for (const auto& [name, value] : record) {
        auto n = checkedLength(name.size());
        pk.pack_str(n);
        pk.pack_str_body(name.data(), n);
        packValue(stream, pk, value);
    }
}

// Reads the three timestamp forms: 4 bytes of unsigned seconds; 8 bytes with nanoseconds in the
// top 30 bits and seconds in the low 34; or 12 bytes of nanoseconds and signed seconds.
std::optional<PropertyValue::Date> readTimestamp(std::int8_t type, const std::uint8_t* p, std::size_t size) {
    if (type != kTimestampExt) return std::nullopt;
    std::int64_t sec = 0;
    std::uint64_t nsec = 0;
    switch (size) {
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
    // Nanoseconds must stay below one second; sub-millisecond parts are truncated by the division
    // below.
    if (nsec >= 1000000000) return std::nullopt;
    // Times beyond what milliseconds in 64 bits can hold are not a date we can carry.
    __int128 ms = __int128(sec) * 1000 + nsec / 1000000;
    if (ms > std::numeric_limits<std::int64_t>::max() || ms < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return PropertyValue::Date{static_cast<std::int64_t>(ms)};
}

// Reads a body as one flat map of text names to values, straight from its bytes: a
// record is decoded in one pass with no tree of objects in between.
class RecordReader {
public:
    RecordReader(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

    // The body must be exactly one map of at most kMaxProperties entries, each name a MessagePack
    // string.
    std::optional<PropertyBag> record() {
        std::uint64_t entries = 0;
        if (!mapHeader(entries) || entries > kMaxProperties) return std::nullopt;
        PropertyBag record;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint8_t* name = nullptr;
            std::size_t nameSize = 0;
            if (!text(name, nameSize)) return std::nullopt;
            auto value = this->value();
            if (!value) return std::nullopt;
            record.set(std::string(reinterpret_cast<const char*>(name), nameSize), std::move(*value));
        }
        // Bytes left after the map mean the body was not one record, so it is refused.
        if (at_ != end_) return std::nullopt;
        return record;
    }

private:
    // Compares the remaining count rather than advancing first, so a huge n cannot move the cursor
    // past end_.
    bool take(std::size_t n, const std::uint8_t*& bytes) {
        if (std::size_t(end_ - at_) < n) return false;
        bytes = at_;
        at_ += n;
        return true;
    }
    bool number(int bytes, std::uint64_t& v) {
        const std::uint8_t* p = nullptr;
        if (!take(std::size_t(bytes), p)) return false;
        v = getBig(p, bytes);
        return true;
    }
    // A fixmap (0x80–0x8f) holds its count in the low four bits; 0xde and 0xdf carry a 2- or
    // 4-byte count.
    bool mapHeader(std::uint64_t& entries) {
        const std::uint8_t* c = nullptr;
        if (!take(1, c)) return false;
        if (*c >= 0x80 && *c <= 0x8f) {
            entries = *c & 0x0f;
            return true;
        }
        if (*c == 0xde) return number(2, entries);
        if (*c == 0xdf) return number(4, entries);
        return false;
    }
    // A fixstr (0xa0–0xbf) holds its length in the low five bits; 0xd9, 0xda and 0xdb carry a 1-,
    // 2- or 4-byte length as 1 << (c - 0xd9). Binary is not accepted here.
    bool text(const std::uint8_t*& p, std::size_t& n) {
        const std::uint8_t* c = nullptr;
        if (!take(1, c)) return false;
        std::uint64_t size = 0;
        if (*c >= 0xa0 && *c <= 0xbf)
            size = *c & 0x1f;
        else if (*c < 0xd9 || *c > 0xdb || !number(1 << (*c - 0xd9), size))
            return false;
        n = std::size_t(size);
        return take(n, p);
    }

    std::optional<PropertyValue> value() {
        const std::uint8_t* c = nullptr;
        if (!take(1, c)) return std::nullopt;
        const std::uint8_t type = *c;
        // Positive fixints 0 to 127; the next line reads 0xe0–0xff as int8, -32 to -1. Every
        // number becomes a double.
        if (type <= 0x7f) return PropertyValue(double(type));
        if (type >= 0xe0) return PropertyValue(double(std::int8_t(type)));
        if (type >= 0xa0 && type <= 0xbf) {
            // Steps back so text() reads the type byte again and takes the length from it.
            --at_;
            const std::uint8_t* p = nullptr;
            std::size_t n = 0;
            if (!text(p, n)) return std::nullopt;
            return PropertyValue(std::string(reinterpret_cast<const char*>(p), n));
        }
        std::uint64_t v = 0;
        const std::uint8_t* p = nullptr;
        switch (type) {
            case 0xc0:
                return PropertyValue();
            case 0xc2:
                return PropertyValue(false);
            case 0xc3:
                return PropertyValue(true);
            case 0xc4:
            case 0xc5:
            case 0xc6:
                // Length width 1, 2 or 4 bytes for 0xc4, 0xc5, 0xc6; the bytes are copied into a
                // new vector owned by the value.
                if (!number(1 << (type - 0xc4), v) || !take(std::size_t(v), p)) return std::nullopt;
                return PropertyValue(std::make_shared<ByteArray>(std::vector<std::uint8_t>(p, p + v)));
            case 0xc7:
            case 0xc8:
            case 0xc9:
                // ext8, ext16 and ext32 give the data length in 1, 2 or 4 bytes; the type byte is
                // read by extension().
                if (!number(1 << (type - 0xc7), v)) return std::nullopt;
                return extension(std::size_t(v));
            case 0xca: {
                if (!number(4, v)) return std::nullopt;
                float f;
                auto bits = std::uint32_t(v);
                std::memcpy(&f, &bits, 4);
                return PropertyValue(double(f));
            }
            case 0xcb: {
                if (!number(8, v)) return std::nullopt;
                double d;
                // v holds the big-endian bits as a host integer, so copying it yields the double
                // on this host; the float case does the same with 4 bytes.
                std::memcpy(&d, &v, 8);
                return PropertyValue(d);
            }
            case 0xcc:
            case 0xcd:
            case 0xce:
            case 0xcf:
                // Unsigned 8 to 64 bits; values above 2^53 are rounded by the conversion to
                // double.
                if (!number(1 << (type - 0xcc), v)) return std::nullopt;
                return PropertyValue(double(v));
            case 0xd0:
            case 0xd1:
            case 0xd2:
            case 0xd3: {
                const int bytes = 1 << (type - 0xd0);
                if (!number(bytes, v)) return std::nullopt;
                // Sign-extended from its width.
                const int shift = 64 - 8 * bytes;
                // Shifting the value to the top and back sign-extends it: 0xd0 with byte 0xff
                // gives bytes 1, shift 56, and -1.
                return PropertyValue(double(std::int64_t(v << shift) >> shift));
            }
            case 0xd4:
            case 0xd5:
            case 0xd6:
            case 0xd7:
            case 0xd8:
                // fixext 1, 2, 4, 8 and 16 for 0xd4 to 0xd8; readTimestamp rejects the 1-, 2- and
                // 16-byte sizes.
                return extension(std::size_t(1) << (type - 0xd4));
            case 0xd9:
            case 0xda:
            case 0xdb: {
                --at_;
                std::size_t n = 0;
                if (!text(p, n)) return std::nullopt;
                return PropertyValue(std::string(reinterpret_cast<const char*>(p), n));
            }
            default:
                // Arrays, nested maps and the reserved byte: not a record's value.
                return std::nullopt;
        }
    }
    // Only the timestamp extension is a value here.
    std::optional<PropertyValue> extension(std::size_t size) {
        // The signed type byte comes first, then the data, both bounds-checked before
        // readTimestamp sees them.
        const std::uint8_t* type = nullptr;
        const std::uint8_t* p = nullptr;
        if (!take(1, type) || !take(size, p)) return std::nullopt;
        auto date = readTimestamp(std::int8_t(*type), p, size);
        if (!date) return std::nullopt;
        return PropertyValue(*date);
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
};
}  // namespace

GroupWire::Bytes GroupWire::encodeBeacon(const Beacon& beacon) {
    // Magic, version, then digest at offset 5, member at 13 and port at 21, as decodeBeacon reads
    // them.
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
    // Size and magic alone do not make a beacon; port 0 is refused.
    if (b.port == 0) return std::nullopt;
    return b;
}

GroupWire::Bytes GroupWire::encodeRefusal(const Refusal& refusal) {
    // Same layout as a beacon, with the refused member in place of the port.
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
    // Magic, version, digest, member: the offsets decodeHello reads back.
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
    // Room for the own parts at most: per entry the name's and the value's headers (a
    // date's 15 bytes the longest) and what of the value is copied.
    std::size_t own = kLengthBytes + 5;
    for (const auto& [name, value] : record) {
        own += name.size() + 20;
        if (value.isText()) own += value.text().size();
        if (value.isBytes() && value.bytes()->length() < kReferenceBytes) own += value.bytes()->length();
    }
    auto frame = std::make_shared<GroupFrame>(own);
    // A placeholder so the body starts after the prefix; the real length is written once packing
    // is done.
    const std::uint8_t unknownLength[kLengthBytes] = {};
    frame->append(unknownLength, kLengthBytes);
    FrameStream out{*frame};
    packRecord(out, record);
    // The body's length, without the prefix it follows.
    const std::size_t length = checkedLength(frame->size() - kLengthBytes);
    const std::uint8_t prefix[kLengthBytes] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                                                std::uint8_t(length >> 8), std::uint8_t(length)};
    frame->overwrite(0, prefix, kLengthBytes);
    // No append or overwrite after this; the pieces are final.
    frame->finish();
    return frame;
}

GroupWire::Frame GroupWire::helloFrame(const Hello& hello) {
    // Sized exactly for the hello, so the frame is a single piece of its own bytes.
    auto frame = std::make_shared<GroupFrame>(kHelloBytes);
    auto bytes = encodeHello(hello);
    frame->append(bytes.data(), bytes.size());
    frame->finish();
    return frame;
}

GroupWire::Frame GroupWire::keepAliveFrame() {
    // Built on the first call, with the same frame returned after; GroupLink::parse reads its zero
    // prefix as a keep-alive.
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
    // The header's length without the prefix: two targets give n = 20 + 16 = 36 and the prefix
    // 0x80000024.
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
    // A clear bit means an ordinary length, which the caller passes to decodeLength next.
    if (!(v & kRelayBit)) return std::nullopt;
    return std::size_t(v & ~kRelayBit);
}

std::optional<GroupWire::Relay> GroupWire::decodeRelay(const std::uint8_t* data, std::size_t size) {
    // Byte 0 is the version, byte 1 the flags, 2–9 the origin, 10–17 the id, 18–19 the target
    // count.
    if (size < kRelayFixedBytes || data[0] != kVersion || (data[1] & ~kRelayToAll) != 0) return std::nullopt;
    const std::size_t count = getBig(data + 18, 2);
    // The size must match the count exactly, so a header with spare or missing target bytes is
    // refused.
    if (count > kMaxRelayTargets || size != kRelayFixedBytes + 8 * count) return std::nullopt;
    Relay relay{getBig(data + 2, 8), getBig(data + 10, 8), data[1] == kRelayToAll, {}};
    relay.targets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) relay.targets.push_back(getBig(data + kRelayFixedBytes + 8 * i, 8));
    return relay;
}

std::optional<std::size_t> GroupWire::decodeLength(const std::uint8_t* prefix) {
    std::size_t n = getBig(prefix, kLengthBytes);
    // Zero passes, which GroupLink::parse takes as a keep-alive.
    if (n > kMaxRecordBytes) return std::nullopt;
    return n;
}

std::optional<PropertyBag> GroupWire::decodeRecord(const std::uint8_t* data, std::size_t size) {
    return RecordReader(data, size).record();
}

}  // namespace platform

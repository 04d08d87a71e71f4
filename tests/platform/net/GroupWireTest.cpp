/*
 * Checks GroupWire's formats: length-prefixed record frames, relay headers, keep-alive frames, and
 * fixed-size beacon and hello datagrams. Each encoder is paired with its decoder. Decoders return
 * an empty optional on malformed or foreign input, while encodeRecord throws length_error for a
 * record over the cap.
 */
#include "platform/net/GroupWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using platform::ByteArray;
using platform::GroupWire;
using platform::PropertyBag;
using platform::PropertyValue;
using Bytes = std::vector<std::uint8_t>;

namespace {

PropertyValue bytesOf(Bytes b) { return PropertyValue(std::make_shared<ByteArray>(std::move(b))); }

// Concatenates a frame's pieces into one contiguous buffer, prefix included.
Bytes flat(const GroupWire::Frame& frame) {
    Bytes out;
    for (const auto& piece : frame->pieces()) out.insert(out.end(), piece.data, piece.data + piece.size);
    return out;
}

std::optional<PropertyBag> roundTrip(const PropertyBag& record) {
    auto frame = flat(GroupWire::encodeRecord(record));
    auto length = GroupWire::decodeLength(frame.data());
    // The prefix must account for exactly the bytes that follow it, no more and no fewer.
    if (!length || *length + GroupWire::kLengthBytes != frame.size()) return std::nullopt;
    return GroupWire::decodeRecord(frame.data() + GroupWire::kLengthBytes, *length);
}

std::optional<PropertyBag> decode(const Bytes& body) { return GroupWire::decodeRecord(body.data(), body.size()); }

TEST(GroupWireTest, RecordKeepsEveryKindOfValue) {
    PropertyBag record{
        {"absent", PropertyValue()},
        {"text", "Neuer Song von Jürgen"},
        {"empty", ""},
        {"time", PropertyValue::Date{1700000000123}},
        {"epochPlusOne", PropertyValue::Date{1000}},
        {"beforeEpoch", PropertyValue::Date{-1}},
        {"earliest", PropertyValue::Date{std::numeric_limits<std::int64_t>::min()}},
        {"latest", PropertyValue::Date{std::numeric_limits<std::int64_t>::max()}},
        {"bytes", bytesOf({0, 1, 2, 255})},
        {"noBytes", bytesOf({})},
        {"number", 3.25},
        {"yes", true},
        {"no", false},
    };
    auto back = roundTrip(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
    // A stored null stays present, so has() is true, while get() on a missing key also gives null
    // but has() is false.
    EXPECT_TRUE(back->get("absent").isNull());
    EXPECT_TRUE(back->has("absent"));
    EXPECT_EQ(back->get("time").date().ms, 1700000000123);
    EXPECT_EQ(back->get("beforeEpoch").date().ms, -1);
    // An empty byte array decodes as bytes, not as null.
    EXPECT_TRUE(back->get("noBytes").isBytes());
    EXPECT_TRUE(back->get("missing").isNull());
    EXPECT_FALSE(back->has("missing"));
}

TEST(GroupWireTest, RecordOfSeveralMegabytesSurvives) {
    // 3 MiB plus 7 bytes, so the length is not a round size.
    Bytes big(3 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 31);
    PropertyBag record{{"bytes", bytesOf(big)}, {"fileName", "a.mp3"}};
    auto back = roundTrip(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get("bytes").bytes()->bytes(), big);
}

TEST(GroupWireTest, ValuesFromOtherWritersAreRead) {
    // Compact forms a different MessagePack writer may choose.
    auto r = decode({0x85,                                            // map of 5
                     0xa1, 'i', 0xd0, 0xfb,                           // int8 -5
                     0xa1, 'u', 0xcd, 0x01, 0x00,                     // uint16 256
                     0xa1, 'f', 0xca, 0x3f, 0xc0, 0x00, 0x00,         // float32 1.5
                     0xa1, 's', 0xd6, 0xff, 0x00, 0x00, 0x00, 0x01,   // timestamp32: 1 s
                     0xa1, 't', 0xd7, 0xff, 0x01, 0x31, 0x2d, 0x00,   // timestamp64: 5 ms + 2 s
                     0x00, 0x00, 0x00, 0x02});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get("i").number(), -5);
    EXPECT_EQ(r->get("u").number(), 256);
    EXPECT_EQ(r->get("f").number(), 1.5);
    EXPECT_EQ(r->get("s").date().ms, 1000);
    EXPECT_EQ(r->get("t").date().ms, 2005);
    // 0x80 is an empty map, which decodes to an empty bag rather than a refusal.
    auto empty = decode({0x80});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(GroupWireTest, MalformedBodiesAreRefused) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"array instead of map", {0x91, 0x01}},
        {"number instead of map", {0x05}},
        {"text instead of map", {0xa1, 'x'}},
        {"reserved byte", {0xc1}},
        {"value missing", {0x81, 0xa1, 'a'}},
        {"bytes after the map", {0x80, 0x00}},
        {"nested map", {0x81, 0xa1, 'a', 0x80}},
        {"array value", {0x81, 0xa1, 'a', 0x91, 0x01}},
        {"number as name", {0x81, 0x01, 0x02}},
        {"unknown extension", {0x81, 0xa1, 'a', 0xd4, 0x05, 0x00}},
        {"timestamp of odd size", {0x81, 0xa1, 'a', 0xd5, 0xff, 0x00, 0x00}},
        {"nanoseconds out of range", {0x81, 0xa1, 'a', 0xc7, 12, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"seconds beyond 64-bit milliseconds", {0x81, 0xa1, 'a', 0xc7, 12, 0xff, 0, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"map claiming 4G entries", {0xdf, 0xff, 0xff, 0xff, 0xff}},
        {"text claiming 4 GiB", {0x81, 0xa1, 'a', 0xdb, 0xff, 0xff, 0xff, 0xff, 'x'}},
        {"bytes claiming 4 GiB", {0x81, 0xa1, 'a', 0xc6, 0xff, 0xff, 0xff, 0xff, 'x'}},
        {"bytes longer than the body", {0x81, 0xa1, 'a', 0xc4, 0x10, 'x'}},
        {"extension claiming 4 GiB", {0x81, 0xa1, 'a', 0xc9, 0xff, 0xff, 0xff, 0xff, 0xff}},
    };
    // Each malformed body yields an empty optional rather than throwing.
    for (const auto& [what, body] : cases) EXPECT_FALSE(decode(body)) << what;
}

TEST(GroupWireTest, LengthPrefixIsCheckedAgainstTheCap) {
    auto prefix = [](std::uint32_t n) {
        // Builds the 4-byte big-endian prefix for n.
        return Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    };
    const auto cap = static_cast<std::uint32_t>(GroupWire::kMaxRecordBytes);
    // Zero is a keep-alive, the whole of its frame.
    EXPECT_EQ(GroupWire::decodeLength(prefix(0).data()), 0u);
    auto keepAlive = GroupWire::keepAliveFrame();
    ASSERT_EQ(keepAlive->size(), GroupWire::kLengthBytes);
    EXPECT_EQ(GroupWire::decodeLength(keepAlive->pieces()[0].data), 0u);
    EXPECT_EQ(GroupWire::decodeLength(prefix(1).data()), 1u);
    // Exactly the cap is accepted, and one byte over it is refused.
    EXPECT_EQ(GroupWire::decodeLength(prefix(cap).data()), cap);
    EXPECT_FALSE(GroupWire::decodeLength(prefix(cap + 1).data()));
    EXPECT_FALSE(GroupWire::decodeLength(prefix(0xffffffff).data()));
}

TEST(GroupWireTest, RelayHeaderRoundTripsAndIsToldApartFromARecordLength) {
    GroupWire::Relay relay{0x0123456789abcdefull, 0xfedcba9876543210ull, true, {1, 0xffffffffffffffffull, 7}};
    auto bytes = flat(GroupWire::relayFrame(relay));
    auto length = GroupWire::decodeRelayLength(bytes.data());
    ASSERT_TRUE(length);
    ASSERT_EQ(*length + GroupWire::kLengthBytes, bytes.size());
    // decodeLength refuses the relay's prefix, so a relay header cannot be mistaken for a record.
    EXPECT_FALSE(GroupWire::decodeLength(bytes.data()));
    auto back = GroupWire::decodeRelay(bytes.data() + GroupWire::kLengthBytes, *length);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->origin, relay.origin);
    EXPECT_EQ(back->id, relay.id);
    EXPECT_TRUE(back->toAll);
    EXPECT_EQ(back->targets, relay.targets);
    // A record's own prefix is never taken for a header.
    auto record = flat(GroupWire::encodeRecord({{"message", "x"}}));
    EXPECT_FALSE(GroupWire::decodeRelayLength(record.data()));

    const Bytes header(bytes.begin() + GroupWire::kLengthBytes, bytes.end());
    auto refused = [](Bytes h) { return !GroupWire::decodeRelay(h.data(), h.size()); };
    // Dropping the last byte makes the target count disagree with the header's size.
    EXPECT_TRUE(refused(Bytes(header.begin(), header.end() - 1))) << "count and size disagree";
    Bytes version = header;
    // Byte 0 holds the version, and a version of 2 is refused.
    version[0] = 2;
    EXPECT_TRUE(refused(version)) << "another version";
    Bytes flags = header;
    flags[1] = 0x81;
    EXPECT_TRUE(refused(flags)) << "unknown flags";
    EXPECT_TRUE(refused(Bytes(10))) << "shorter than its fixed part";
    // relayFrame still encodes one target over the limit. Only the decoder refuses it.
    GroupWire::Relay many{1, 2, false, std::vector<std::uint64_t>(GroupWire::kMaxRelayTargets + 1, 3)};
    auto tooMany = flat(GroupWire::relayFrame(many));
    EXPECT_TRUE(refused(Bytes(tooMany.begin() + GroupWire::kLengthBytes, tooMany.end()))) << "too many targets";
}

TEST(GroupWireTest, RecordOverTheCapIsRefusedAtTheSender) {
    // kMaxRecordBytes of raw bytes exceed the cap once the encoding's overhead is added.
    PropertyBag record{{"bytes", bytesOf(Bytes(GroupWire::kMaxRecordBytes))}};
    EXPECT_THROW(GroupWire::encodeRecord(record), std::length_error);
    // The cap counts the whole body, not just the bytes.
    Bytes fits(GroupWire::kMaxRecordBytes - 64);
    auto frame = GroupWire::encodeRecord({{"bytes", bytesOf(fits)}});
    // The body, without its prefix, stays within the cap.
    EXPECT_LE(frame->size() - GroupWire::kLengthBytes, GroupWire::kMaxRecordBytes);
}

TEST(GroupWireTest, BeaconAndHelloRoundTripAndRejectForeignDatagrams) {
    GroupWire::Beacon beacon{0x0123456789abcdefull, 42, 30303};
    auto b = GroupWire::encodeBeacon(beacon);
    // A beacon encodes to exactly kBeaconBytes.
    ASSERT_EQ(b.size(), GroupWire::kBeaconBytes);
    auto back = GroupWire::decodeBeacon(b.data(), b.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->digest, beacon.digest);
    EXPECT_EQ(back->member, 42u);
    EXPECT_EQ(back->port, 30303);

    GroupWire::Hello hello{7, 0xffffffffffffffffull};
    auto h = GroupWire::encodeHello(hello);
    auto helloBack = GroupWire::decodeHello(h.data(), h.size());
    ASSERT_TRUE(helloBack);
    EXPECT_EQ(helloBack->digest, 7u);
    EXPECT_EQ(helloBack->member, hello.member);

    // Returns a copy of the beacon with the byte at position at set to v.
    auto changed = [&](std::size_t at, std::uint8_t v) {
        auto c = b;
        c[at] = v;
        return c;
    };
    const std::vector<std::pair<const char*, Bytes>> foreign = {
        {"short", Bytes(b.begin(), b.end() - 1)},
        {"long", [&] { auto c = b; c.push_back(0); return c; }()},
        {"other magic", changed(0, 'X')},
        {"other version", changed(4, 2)},
        {"port zero", [&] { auto c = b; c[21] = c[22] = 0; return c; }()},
        {"a hello", h},
    };
    // A datagram that is too short, too long, altered, or a hello is not taken for a beacon.
    for (const auto& [what, d] : foreign) EXPECT_FALSE(GroupWire::decodeBeacon(d.data(), d.size())) << what;
    // The first kHelloBytes of a beacon are not accepted as a hello either.
    EXPECT_FALSE(GroupWire::decodeHello(b.data(), GroupWire::kHelloBytes));
}

}  // namespace

/*
 * Checks GroupBody, which assembles one record body from reads of any size and decodes it into a
 * PropertyBag. Bodies come from GroupWire::encodeRecord with the length prefix removed. The feed
 * helper plays the link: it asks for space, copies bytes in, and reports how many arrived, until
 * the body is complete or a step refuses it.
 */
#include "platform/net/GroupBody.h"
#include "platform/net/GroupWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using platform::ByteArray;
using platform::GroupBody;
using platform::GroupWire;
using platform::PropertyBag;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Deterministic filler: byte i is (i * 31 + seed) modulo 256, so different seeds give different
// contents.
Bytes pattern(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 31 + seed);
    return b;
}

// The body of an encoded record, without its length prefix.
Bytes bodyOf(const PropertyBag& record) {
    Bytes out;
    auto frame = GroupWire::encodeRecord(record);
    for (const auto& piece : frame->pieces())
        out.insert(out.end(), piece.data, piece.data + piece.size);
    // The frame's first kLengthBytes are its length prefix. The assembler expects the body only.
    out.erase(out.begin(), out.begin() + GroupWire::kLengthBytes);
    return out;
}

// Feeds `body` as a link does, at most `chunk` bytes a read; none when a step refuses it.
std::optional<PropertyBag> feed(const Bytes& body, std::size_t chunk) {
    // The assembler is sized up front to the whole body's length, as a link learns it from the
    // prefix.
    GroupBody assembler(body.size());
    std::size_t at = 0;
    while (!assembler.complete()) {
        auto [to, room] = assembler.space(chunk);
        // No room means the assembler has refused the body so far. The helper then reports failure
        // rather than looping.
        if (room == 0) return std::nullopt;
        std::memcpy(to, body.data() + at, room);
        at += room;
        if (!assembler.arrived(room)) return std::nullopt;
        // received() must track the total handed over after every accepted read.
        EXPECT_EQ(assembler.received(), at);
    }
    return assembler.record();
}

TEST(GroupBodyTest, LargeRecordsArriveWholeInAnyChunking) {
    // Mixes a multi-megabyte value, one of exactly kBulkBytes, a long string, a tiny value, an
    // empty one and a Date. Together they cross size boundaries under every chunking.
    PropertyBag record{
        {"bytes", std::make_shared<ByteArray>(pattern(3 << 20, 1))},
        {"cover", std::make_shared<ByteArray>(pattern(GroupBody::kBulkBytes, 2))},
        {"fileName", std::string(300000, 'n')},
        {"small", std::make_shared<ByteArray>(pattern(100, 3))},
        {"time", platform::PropertyValue::Date{1700000000123}},
        {"type", "fileMessage"},
        {"zero", std::make_shared<ByteArray>()},
    };
    const Bytes body = bodyOf(record);
    // Chunk sizes range from 1 MiB down to the whole body in one read, including the odd size
    // 4099.
    for (std::size_t chunk : {std::size_t(1) << 20, std::size_t(65536), std::size_t(4099), std::size_t(7), body.size()}) {
        if (chunk == 7) {
            // Byte by byte costs time only; a short body is enough to walk every boundary.
            PropertyBag small{{"a", std::make_shared<ByteArray>(pattern(GroupBody::kBulkBytes + 3, 4))}, {"b", "x"}};
            auto back = feed(bodyOf(small), chunk);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, small);
            continue;
        }
        auto back = feed(body, chunk);
        ASSERT_TRUE(back) << "chunk " << chunk;
        EXPECT_EQ(*back, record) << "chunk " << chunk;
    }
}

TEST(GroupBodyTest, BodiesThatAreNoRecordAreRefused) {
    Bytes bulkBeyondBody = {0x81, 0xa1, 'b', 0xc6, 0x00, 0x10, 0x00, 0x00};
    // Padded with 100 zero bytes, so the body is longer than its header alone.
    bulkBeyondBody.resize(bulkBeyondBody.size() + 100);
    Bytes bytesAfterMap = bodyOf({{"b", std::make_shared<ByteArray>(pattern(GroupBody::kBulkBytes, 5))}});
    // A valid record plus one stray byte must still be refused.
    bytesAfterMap.push_back(0x00);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"not a map", {0x91, 0x01, 0x00}},
        {"nested map", {0x81, 0xa1, 'a', 0x80}},
        {"array value", {0x81, 0xa1, 'a', 0x90}},
        {"reserved byte", {0x81, 0xa1, 'a', 0xc1}},
        {"map claiming 4G entries", {0xdf, 0xff, 0xff, 0xff, 0xff}},
        {"bulk value claiming more than the body", bulkBeyondBody},
        {"bytes after the map", bytesAfterMap},
        {"map with fewer entries than it claims", {0x82, 0xa1, 'a', 0x01}},
    };
    // Three-byte reads make each refusal happen part-way through a body rather than at its start.
    for (const auto& [what, body] : cases) EXPECT_FALSE(feed(body, 3)) << what;
}

}  // namespace

/*
 * Tests a C FILE* stream opened over a ByteArray and the readba, writeba and seekba callbacks
 * behind it. Writes start at the array's position, overwrite what is there, grow it with zero
 * bytes where needed, and move the position as they are flushed; closing the stream rewinds the
 * position to 0. Reads stop at the end and seeks that would fall below 0 or use an unknown whence
 * are refused without moving.
 */
#include "encoder/ByteArrayStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using platform::ByteArray;

namespace {
std::string text(const ByteArray& ba) { return ba.toString(); }
}  // namespace

TEST(ByteArrayStream, WritesAtThePositionOverwritingAndGrowingThenRewindsOnClose) {
    struct Case {
        std::string initial;
        std::size_t position;
        std::string written;
        std::string expected;
    };
    const Case cases[] = {
        {"", 0, "hello", "hello"},
        {"0123456789", 2, "abc", "01abc56789"},  // bytes after the last written one stay
        {"0123", 2, "abcdef", "01abcdef"},       // runs past the end and grows
        {"01", 4, "xy", std::string("01\0\0xy", 6)},
    };
    for (const Case& c : cases) {
        ByteArray ba(c.initial);
        ba.setPosition(c.position);
        std::FILE* f = openByteArrayStream(ba);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.written.data(), 1, c.written.size(), f), c.written.size());
        ASSERT_EQ(std::fflush(f), 0);
        // After the flush the position has moved just past the written bytes.
        EXPECT_EQ(ba.position(), c.position + c.written.size());
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(text(ba), c.expected);
        EXPECT_EQ(ba.position(), 0u);
    }
}

TEST(ByteArrayStream, ReadsFromThePositionAndStopsAtTheEnd) {
    ByteArray ba(std::string("abcdefgh"));
    ba.setPosition(5);
    char buf[8] = {};
    EXPECT_EQ(readba(&ba, buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "fgh");
    EXPECT_EQ(ba.position(), 8u);
    EXPECT_EQ(readba(&ba, buf, 8), 0);
    // A negative size reads nothing and leaves the position at the end.
    EXPECT_EQ(readba(&ba, buf, -1), 0);

    // The same through the stream: what is read and where a seek leaves it.
    std::FILE* f = openByteArrayStream(ba);
    ASSERT_NE(f, nullptr);
    // The stream's seek counts from the start of the array, not from the current position 8, so
    // reading 4 bytes gives "cdef".
    ASSERT_EQ(std::fseek(f, 2, SEEK_SET), 0);
    ASSERT_EQ(std::fread(buf, 1, 4, f), 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    std::fclose(f);
}

TEST(ByteArrayStream, WriteOfNothingChangesNothing) {
    ByteArray ba(std::string("abc"));
    ba.setPosition(1);
    EXPECT_EQ(writeba(&ba, "zz", 0), 0);
    EXPECT_EQ(writeba(&ba, "zz", -4), 0);
    EXPECT_EQ(text(ba), "abc");
    EXPECT_EQ(ba.position(), 1u);
}

TEST(ByteArrayStream, SeekMovesThePositionOrRefusesWithoutMoving) {
    struct Case {
        std::int64_t offset;
        int whence;
        std::int64_t result;  // -1: refused, the position stays at 4
    };
    // With position 4 and length 10: -1 from the end gives 9, 5 past the end is allowed and gives
    // 15, whence 3 is refused, and -11 from the end would be -1, so it is refused.
    const Case cases[] = {
        {3, SEEK_SET, 3}, {0, SEEK_CUR, 4}, {-2, SEEK_CUR, 2}, {0, SEEK_END, 10}, {-1, SEEK_END, 9},
        {5, SEEK_END, 15}, {0, 3, -1},      {-5, SEEK_SET, -1}, {-11, SEEK_END, -1},
    };
    for (const Case& c : cases) {
        ByteArray ba(std::string("0123456789"));
        ba.setPosition(4);
        EXPECT_EQ(seekba(&ba, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
        EXPECT_EQ(ba.position(), std::size_t(c.result < 0 ? 4 : c.result));
    }
}

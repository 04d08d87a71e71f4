#include "encoder/ByteArrayDestination.h"

#include <gtest/gtest.h>

#include <string>

using platform::ByteArray;

namespace {

// Writes `bytes` as libjpeg does: into what the destination offers, asking for more when that is
// used up.
void writeThrough(jpeg_compress_struct& cinfo, const std::string& bytes) {
    cinfo.dest->init_destination(&cinfo);
    for (char c : bytes) {
        *cinfo.dest->next_output_byte++ = static_cast<JOCTET>(c);
        if (--cinfo.dest->free_in_buffer == 0) {
            ASSERT_TRUE(cinfo.dest->empty_output_buffer(&cinfo));
        }
    }
    cinfo.dest->term_destination(&cinfo);
}

}  // namespace

TEST(ByteArrayDestination, WritesAtThePositionKeepsWhatFollowsAndGrows) {
    const std::string big(300 * 1024, 'z');  // more than one offer of room, several times over
    struct Case {
        std::string initial;
        std::size_t position;
        std::string written;
        bool keepPosition;
        std::string expected;
        std::size_t expectedPosition;
    };
    const Case cases[] = {
        {"", 0, "hello", false, "hello", 0},
        {"0123456789", 2, "abc", false, "01abc56789", 0},  // bytes after the last written one stay
        {"0123", 2, "abcdef", false, "01abcdef", 0},       // runs past the end and grows
        {"01", 4, "xy", false, std::string("01\0\0xy", 6), 0},
        {"0123", 1, "ab", true, "0ab3", 3},  // a failed encoding leaves the position after the stream
        {"0123", 6, "", true, "0123", 6},    // nothing written: nothing changes, not even the length
        {"head", 4, big, false, "head" + big, 0},
        {"head" + big + "tail", 4, big, false, "head" + big + "tail", 0},
    };
    for (const Case& c : cases) {
        ByteArray out(c.initial);
        out.setPosition(c.position);
        jpeg_compress_struct cinfo{};
        ByteArrayDestination destination(out);
        destination.attach(cinfo);
        writeThrough(cinfo, c.written);
        destination.close(c.keepPosition);
        EXPECT_EQ(out.toString(), c.expected) << c.initial.size() << " + " << c.written.size();
        EXPECT_EQ(out.position(), c.expectedPosition) << c.initial.size() << " + " << c.written.size();
    }
}

TEST(ByteArrayDestination, LeavesTheBufferAloneWhenLibjpegNeverStarted) {
    ByteArray out(std::string("previous"));
    out.setPosition(3);
    jpeg_compress_struct cinfo{};
    ByteArrayDestination destination(out);
    destination.attach(cinfo);
    destination.close(false);
    EXPECT_EQ(out.toString(), "previous");
    EXPECT_EQ(out.position(), 3u);
}

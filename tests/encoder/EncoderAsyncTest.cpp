/*
 * Tests encodeAsync on the library that CLibInit().init() returns. The encoder does nothing inside
 * the call; the event loop then reads the pixels in slices and yields between them, calls the
 * completion once and leaves output equal to what encode gives synchronously. It holds the pixel
 * and output buffers only until it completes, releases them if its loop is destroyed first, sends
 * a libjpeg error to the loop's error handler instead of completing, and refuses bad arguments at
 * once.
 */
#include "JpegTestSupport.h"
#include "encoder/CLibInit.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using platform::ByteArray;
using platform::ByteArrayPtr;
using platform::EventLoop;

namespace {

// Runs the loop and notes, at the end of every turn, how many rows of pixels the encoder has
// read, until the completion has been called.
std::vector<std::size_t> rowsPerTurn(EventLoop& loop, const ByteArray& pixels, std::size_t rowBytes, const bool& done) {
    std::vector<std::size_t> rows;
    // Each run samples how many whole rows have been read and posts itself again, so the samples
    // interleave with the encoder's slices; it stops after the completion or after 100 samples.
    std::function<void()> probe = [&] {
        rows.push_back(pixels.position() / rowBytes);
        if (!done && rows.size() < 100) loop.post(probe);
    };
    loop.post(probe);
    // On the manual clock this runs the posted work without moving time.
    loop.advance(0);
    return rows;
}

}  // namespace

TEST(EncoderAsync, YieldsAfterEverySliceOfSliceSizePlusOneRowsAndThenCompletes) {
    struct Case {
        int height;
        int sliceSize;
        std::vector<std::size_t> rowsPerTurn;  // the last turn is the one that completes
    };
    // A slice reads sliceSize + 1 rows, and sizes below 10, including 0 and negative ones, act as
    // 10. For height 40 and size 15 the turns see 16, 32, then 40 with the completion; for height
    // 11 and size 0 all 11 rows go in the first turn and the completion comes in a second one.
    const Case cases[] = {
        {1, 0, {1}},          {10, 0, {10}},          {11, 0, {11, 11}},      {12, 5, {11, 12}},
        {22, -3, {11, 22, 22}}, {23, 10, {11, 22, 23}}, {40, 15, {16, 32, 40}},
    };
    const int w = 24;
    for (const Case& c : cases) {
        EventLoop loop(EventLoop::ClockKind::Manual);
        auto pixels = std::make_shared<ByteArray>(jpegtest::makePicture(w, c.height));
        auto out = std::make_shared<ByteArray>();
        bool done = false;
        int completions = 0;
        CLibInit().init().encodeAsync(
            [&](std::nullptr_t) {
                done = true;
                ++completions;
            },
            pixels, out, w, c.height, 100, c.sliceSize);
        // Nothing runs inside the call.
        EXPECT_EQ(pixels->position(), 0u);
        EXPECT_EQ(out->length(), 0u);

        EXPECT_EQ(rowsPerTurn(loop, *pixels, std::size_t(w) * 4, done), c.rowsPerTurn) << "height " << c.height;
        EXPECT_EQ(completions, 1);
        // The output is left rewound to 0.
        EXPECT_EQ(out->position(), 0u);
        // Rewinds the pixels so that encode reads them again from the start and its output can be
        // compared.
        pixels->setPosition(0);
        ByteArray syncOut;
        CLibInit().init().encode(*pixels, syncOut, w, c.height, 100);
        EXPECT_EQ(out->bytes(), syncOut.bytes()) << "height " << c.height;
    }
}

TEST(EncoderAsync, KeepsTheBuffersUntilItCompletesAndNoLonger) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto pixels = std::make_shared<ByteArray>(jpegtest::makePicture(16, 30));
    std::weak_ptr<ByteArray> pixelsSeen = pixels;
    auto out = std::make_shared<ByteArray>();
    bool done = false;
    CLibInit().init().encodeAsync([&](std::nullptr_t) { done = true; }, pixels, out, 16, 30, 100, 0);
    // From here on, only the encoder holds the pixels.
    pixels.reset();
    loop.advance(0);
    EXPECT_TRUE(done);
    // Once the encoding has completed, the encoder has let go of them too.
    EXPECT_TRUE(pixelsSeen.expired());
    EXPECT_EQ(jpegtest::decode(out->bytes()).height, 30);
}

TEST(EncoderAsync, AnAbandonedEncodingLetsGoOfEverythingWhenTheLoopGoes) {
    auto pixels = std::make_shared<ByteArray>(jpegtest::makePicture(16, 200));
    auto out = std::make_shared<ByteArray>();
    bool done = false;
    {
        EventLoop loop(EventLoop::ClockKind::Real);
        CLibInit().init().encodeAsync([&](std::nullptr_t) { done = true; }, pixels, out, 16, 200, 100, 0);
        // One turn on the real clock reads only part of the 200 rows, so the encoding is still
        // running when the loop goes out of scope.
        loop.runOnce(0);
        EXPECT_GT(pixels->position(), 0u);
        EXPECT_LT(pixels->position(), pixels->length());
    }
    EXPECT_FALSE(done);
    // Only the test's own references remain; the encoder released both buffers without calling the
    // completion.
    EXPECT_EQ(pixels.use_count(), 1);
    EXPECT_EQ(out.use_count(), 1);
    EXPECT_EQ(out->position(), 0u);
}

TEST(EncoderAsync, LibjpegErrorReachesTheLoopAndTheCompletionIsNotCalled) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    std::vector<std::string> errors;
    loop.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::runtime_error& ex) {
            errors.push_back(ex.what());
        }
    });
    auto out = std::make_shared<ByteArray>(std::string("previous"));
    bool done = false;
    CLibInit().init().encodeAsync([&](std::nullptr_t) { done = true; },
                                  std::make_shared<ByteArray>(jpegtest::makePicture(8, 8)), out, 0, 8, 100, 10);
    loop.advance(0);
    EXPECT_FALSE(done);
    EXPECT_EQ(errors, std::vector<std::string>{"Empty JPEG image (DNL not supported)"});
    // The output keeps its earlier content.
    EXPECT_EQ(out->toString(), "previous");

    // The loop goes on with other work.
    bool later = false;
    loop.setTimeout([&] { later = true; }, 5);
    loop.advance(5);
    EXPECT_TRUE(later);
}

TEST(EncoderAsync, RefusesBadArgumentsInTheCall) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto lib = CLibInit().init();
    auto pixels = std::make_shared<ByteArray>(jpegtest::makePicture(8, 8));
    auto out = std::make_shared<ByteArray>();
    bool done = false;
    auto onComplete = [&](std::nullptr_t) { done = true; };
    // A negative width, null pixels, a null output and a null completion each throw inside the
    // call and post nothing, so the loop later finds no work.
    EXPECT_THROW(lib.encodeAsync(onComplete, pixels, out, -8, 8, 100, 10), std::invalid_argument);
    EXPECT_THROW(lib.encodeAsync(onComplete, nullptr, out, 8, 8, 100, 10), std::invalid_argument);
    EXPECT_THROW(lib.encodeAsync(onComplete, pixels, nullptr, 8, 8, 100, 10), std::invalid_argument);
    EXPECT_THROW(lib.encodeAsync(nullptr, pixels, out, 8, 8, 100, 10), std::invalid_argument);
    loop.advance(0);
    EXPECT_FALSE(done);
    EXPECT_EQ(out->length(), 0u);
}

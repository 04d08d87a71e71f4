/*
 * Checks that a Loader decodes JPEG or PNG bytes, or a promised camera picture, into a single
 * Bitmap child. It reports COMPLETE or IO_ERROR through its LoaderInfo on a later turn of a
 * manually clocked event loop. The fixture's load helper attaches listeners, starts one load,
 * checks nothing was reported synchronously, advances the loop once, and detaches the listeners
 * again. Pictures are built from four solid quadrants so decoded pixels can be checked by region.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/media/JpegCodec.h"
#include "platform/media/Loader.h"
#include "support/PictureBytes.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;
using testing::HasSubstr;

namespace {

// Four quadrants: red, green, blue, white.
BitmapDataPtr quadrants(int w, int h) {
    // Halves are computed as doubles, so an odd width or height splits on a fractional edge.
    auto b = std::make_shared<BitmapData>(w, h, false);
    b->fillRect({0, 0, w / 2.0, h / 2.0}, 0xFFFF0000);
    b->fillRect({w / 2.0, 0, w / 2.0, h / 2.0}, 0xFF00FF00);
    b->fillRect({0, h / 2.0, w / 2.0, h / 2.0}, 0xFF0000FF);
    b->fillRect({w / 2.0, h / 2.0, w / 2.0, h / 2.0}, 0xFFFFFFFF);
    return b;
}

// Cairo streams the PNG through the callback, which appends each chunk to the ByteArray passed in
// as the closure.
ByteArray pngOf(cairo_surface_t* surface) {
    ByteArray out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<ByteArray*>(closure)->writeRaw(data, length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

// Compares all four 8-bit channels, alpha included. For example, 0xFFFE0102 and 0xFFFF0000 are
// near with tolerance 2, but not with tolerance 1.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {24, 16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

class LoaderTest : public testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> events;
        std::string errorText;
    };

    // Loads the bytes into `loader` and runs the loop until it reported.
    Outcome load(const std::shared_ptr<Loader>& loader, const ByteArray& bytes) {
        Outcome o;
        auto& info = loader->contentLoaderInfo();
        auto a = info.addEventListener(Event::COMPLETE, [&o](Event& e) { o.events.push_back(e.type()); });
        auto b = info.addEventListener(IOErrorEvent::IO_ERROR, [&o](Event& e) {
            o.events.push_back(e.type());
            o.errorText = static_cast<IOErrorEvent&>(e).text;
        });
        loader->loadBytes(bytes);
        // A loader that fired its events inside loadBytes would fail here, because results must
        // wait for the loop.
        EXPECT_TRUE(o.events.empty()) << "reported inside loadBytes";
        loop.advance(1);
        // The listeners capture o by reference. Removing them keeps a later load on the same
        // loader from writing into an Outcome that no longer exists.
        info.removeEventListener(Event::COMPLETE, a);
        info.removeEventListener(IOErrorEvent::IO_ERROR, b);
        return o;
    }
    BitmapDataPtr contentOf(const Loader& loader) {
        // Yields null when there is no content or the content is not a Bitmap.
        auto bitmap = std::dynamic_pointer_cast<Bitmap>(loader.content());
        return bitmap ? bitmap->bitmapData() : nullptr;
    }

    EventLoop loop{EventLoop::ClockKind::Manual};
};

TEST_F(LoaderTest, DecodesJpegIntoABitmapChild) {
    auto loader = make<Loader>();
    auto o = load(loader, JpegCodec::encode(*quadrants(64, 48), 95));
    ASSERT_EQ(o.events, std::vector<std::string>{Event::COMPLETE}) << o.errorText;
    auto data = contentOf(*loader);
    ASSERT_TRUE(data);
    EXPECT_EQ(loader->numChildren(), 1);
    // The decoded picture is the loader's only child, and the same object is also exposed as
    // LoaderInfo::content().
    EXPECT_EQ(loader->getChildAt(0), loader->content());
    EXPECT_EQ(data->width(), 64);
    EXPECT_EQ(data->height(), 48);
    EXPECT_EQ(loader->contentLoaderInfo().contentType(), "image/jpeg");
    EXPECT_EQ(loader->contentLoaderInfo().content(), loader->content());
    const struct {
        int x, y;
        std::uint32_t argb;
    } samples[] = {{8, 8, 0xFFFF0000}, {56, 8, 0xFF00FF00}, {8, 40, 0xFF0000FF}, {56, 40, 0xFFFFFFFF}};
    for (const auto& s : samples)
        EXPECT_TRUE(near(data->getPixel32(s.x, s.y), s.argb, 12)) << std::hex << data->getPixel32(s.x, s.y);
}

TEST_F(LoaderTest, DecodesPngWithItsTransparency) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    // The stride is in bytes. Dividing by 4 gives pixels per row for the 32-bit view.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    // Premultiplied, as Cairo keeps them: half-transparent red reads back as 0x80FF0000.
    const std::uint32_t pixels[2][3] = {{0xFFFF0000, 0x00000000, 0x80800000}, {0xFF00FF00, 0xFF0000FF, 0xFF123456}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) px[y * stride + x] = pixels[y][x];
    // Required after writing pixel memory directly, so that Cairo picks up the change before
    // encoding.
    cairo_surface_mark_dirty(s);
    ByteArray png = pngOf(s);
    cairo_surface_destroy(s);

    auto loader = make<Loader>();
    auto o = load(loader, png);
    ASSERT_EQ(o.events, std::vector<std::string>{Event::COMPLETE}) << o.errorText;
    auto data = contentOf(*loader);
    ASSERT_TRUE(data);
    EXPECT_EQ(loader->contentLoaderInfo().contentType(), "image/png");
    EXPECT_EQ(data->getPixel32(0, 0), 0xFFFF0000u);
    // Only the alpha is checked, since a fully transparent pixel carries no colour to compare.
    EXPECT_EQ(data->getPixel32(1, 0) >> 24, 0u);
    EXPECT_TRUE(near(data->getPixel32(2, 0), 0x80FF0000, 2)) << std::hex << data->getPixel32(2, 0);
    EXPECT_EQ(data->getPixel32(2, 1), 0xFF123456u);
}

TEST_F(LoaderTest, BytesThatAreNoPictureGiveAnIoError) {
    ByteArray jpeg = JpegCodec::encode(*quadrants(16, 16), 90);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    ByteArray png = pngOf(s);
    cairo_surface_destroy(s);
    // Copies the first n bytes, to imitate a file that has been cut short.
    auto prefix = [](const ByteArray& b, std::size_t n) {
        return ByteArray(std::vector<std::uint8_t>(b.bytes().begin(), b.bytes().begin() + n));
    };
    ByteArray damagedPng = png;
    damagedPng[40] ^= 0xFF;  // inside the image data: its checksum fails
    const struct {
        const char* what;
        ByteArray bytes;
        std::string text;
    } cases[] = {
        {"nothing", ByteArray(), "unknown type"},
        {"text", ByteArray(std::string_view("hello, not a picture")), "unknown type"},
        {"jpeg start only", prefix(jpeg, 3), "not a readable JPEG"},
        {"jpeg header cut", prefix(jpeg, 40), "not a readable JPEG"},
        {"png signature only", prefix(png, 8), "not a readable PNG"},
        {"png cut", prefix(png, png.length() - 20), "not a readable PNG"},
        {"png damaged", damagedPng, "not a readable PNG"},
        {"jpeg 20000 wide", withJpegSize(jpeg, 20000, 16), "too large"},
        {"jpeg 10000 x 10000", withJpegSize(jpeg, 10000, 10000), "too large"},
        {"png 16385 high", withPngSize(png, 16, 16385), "too large"},
        {"png 16384 x 16384", withPngSize(png, 16384, 16384), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto loader = make<Loader>();
        auto o = load(loader, c.bytes);
        EXPECT_EQ(o.events, std::vector<std::string>{IOErrorEvent::IO_ERROR});
        EXPECT_THAT(o.errorText, HasSubstr(c.text));
        // A failed load leaves neither content nor a child behind.
        EXPECT_EQ(loader->content(), nullptr);
        EXPECT_EQ(loader->numChildren(), 0);
    }
}

TEST_F(LoaderTest, KeepsItselfAliveUntilDecodedAndOnlyTheLastLoadCounts) {
    auto loader = make<Loader>();
    std::weak_ptr<Loader> weak = loader;
    std::vector<int> widths;
    loader->contentLoaderInfo().addEventListener(Event::COMPLETE, [&widths](Event& e) {
        widths.push_back(static_cast<LoaderInfo*>(e.target())->width());
    });
    loader->loadBytes(JpegCodec::encode(*quadrants(10, 10), 90));
    // The second load supersedes the first before either is decoded, so only the 20-pixel-wide
    // picture completes.
    loader->loadBytes(JpegCodec::encode(*quadrants(20, 10), 90));
    loader.reset();
    // Dropping the last outside owner does not destroy the loader while a load is pending.
    EXPECT_FALSE(weak.expired());
    loop.advance(1);
    EXPECT_EQ(widths, std::vector<int>{20});
    // Once the result is delivered, the loader's hold on itself ends and it is destroyed.
    EXPECT_TRUE(weak.expired());

    // A loader not owned by a shared pointer cannot keep itself alive: refused at once.
    Loader onStack;
    // loadBytes needs a shared owner, so on a stack object it throws bad_weak_ptr before queuing
    // anything.
    EXPECT_THROW(onStack.loadBytes(ByteArray()), std::bad_weak_ptr);
}

TEST_F(LoaderTest, ASecondLoadWorksWhenTheFirstPictureWasMovedElsewhere) {
    auto loader = make<Loader>();
    ASSERT_EQ(load(loader, JpegCodec::encode(*quadrants(10, 10), 90)).events, std::vector<std::string>{Event::COMPLETE});
    auto first = loader->content();
    auto frame = make<DisplayObjectContainer>();
    // Adding the picture elsewhere takes it out of the loader, which is left with no child.
    frame->addChild(first);  // the picture now lives in another container

    auto o = load(loader, JpegCodec::encode(*quadrants(20, 10), 90));
    ASSERT_EQ(o.events, std::vector<std::string>{Event::COMPLETE}) << o.errorText;
    EXPECT_EQ(contentOf(*loader)->width(), 20);
    // The second load adds its own picture as the sole child, without reclaiming the first one
    // from the other container.
    EXPECT_EQ(first->parent(), frame.get());
    EXPECT_EQ(loader->numChildren(), 1);
}

TEST_F(LoaderTest, APromisedCameraPictureBecomesTheContentOnALaterTurn) {
    auto loader = make<Loader>();
    auto picture = quadrants(30, 20);
    std::vector<std::string> events;
    loader->contentLoaderInfo().addEventListener(Event::COMPLETE, [&](Event& e) { events.push_back(e.type()); });
    loader->contentLoaderInfo().addEventListener(IOErrorEvent::IO_ERROR, [&](Event& e) { events.push_back(e.type()); });
    loader->loadFilePromise(std::make_shared<MediaPromise>(picture, "image"));
    EXPECT_TRUE(events.empty());
    loop.advance(1);
    EXPECT_EQ(events, std::vector<std::string>{Event::COMPLETE});
    // The promised bitmap becomes the content as the same object, compared by pointer, not as a
    // copy.
    EXPECT_EQ(contentOf(*loader), picture);

    // A promise with no bitmap is reported as IO_ERROR on the next turn, after the earlier
    // COMPLETE.
    loader->loadFilePromise(std::make_shared<MediaPromise>(nullptr, "image"));
    loop.advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{Event::COMPLETE, IOErrorEvent::IO_ERROR}));
}

}  // namespace

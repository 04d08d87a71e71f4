/*
 * Paints small scenes onto a 64 x 64 stage and reads single pixels back as straight ARGB values,
 * to check how the renderer draws shapes, clipping, filters, colour transforms and bitmaps. The
 * Render fixture owns a manual-clock event loop, the stage and one Renderer that keeps its state
 * across every paint within a test. paint() draws into a new bitmap sized from the stage, so
 * earlier results a test still holds are left as they were. Empty parts of the stage read as
 * opaque white in these expectations. Some tests compare the fixture's renderer, with its cached
 * state, against a second, fresh Renderer, and expect byte-identical pixels.
 */
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace platform;

namespace {

// Channels of a straight ARGB pixel.
int R(std::uint32_t p) { return int((p >> 16) & 0xff); }
int G(std::uint32_t p) { return int((p >> 8) & 0xff); }

::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    // Shifts 0, 8, 16 and 24 select blue, green, red and alpha in turn.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

// The alpha is the fill's own alpha and not the display object's, so tests can set the object's
// alpha or filters separately.
std::shared_ptr<Shape> rect(double x, double y, double w, double h, std::uint32_t color, double alpha = 1) {
    auto s = make<Shape>();
    s->graphics().beginFill(color, alpha);
    s->graphics().drawRect(x, y, w, h);
    return s;
}

class Render : public ::testing::Test {
protected:
    // Paints the stage with `renderer` into a bitmap the test can read.
    BitmapDataPtr paint(Renderer& r) {
        // The bitmap is made again on every call, so a bitmap returned earlier is never painted
        // over by a later call.
        auto out = make<BitmapData>(stage.stageWidth(), stage.stageHeight(), false, 0);
        r.paintStage(out->surface(), stage);
        // Tells cairo that the surface's contents have changed, so later pixel reads of this
        // bitmap see what the renderer drew.
        cairo_surface_mark_dirty(out->surface());
        return out;
    }
    BitmapDataPtr paint() { return paint(renderer); }
    // Compares full ARGB byte dumps. Bitmaps of different sizes give dumps of different lengths,
    // so they never compare equal.
    static bool samePixels(const BitmapData& a, const BitmapData& b) {
        return a.getPixels(a.rect()).bytes() == b.getPixels(b.rect()).bytes();
    }

    // Members are initialised in declaration order, so the loop already exists when the stage and
    // the renderer are built.
    EventLoop loop{EventLoop::ClockKind::Manual};
    Stage stage{64, 64};
    Renderer renderer;
};

TEST_F(Render, ShapesTransformsAndAlphaMultipliedIntoLeaves) {
    stage.addChild(rect(10, 10, 20, 20, 0xff0000));
    auto circle = make<Shape>();
    circle->graphics().beginFill(0x0000ff);
    circle->graphics().drawCircle(0, 0, 8);
    circle->setX(48);
    circle->setY(16);
    stage.addChild(circle);
    auto group = make<Sprite>();
    group->addChild(rect(0, 0, 10, 10, 0x00ff00));
    group->addChild(rect(5, 0, 10, 10, 0x00ff00));
    // Group alpha, scale and offset apply to both green rects. The group is 20 rows tall from y
    // 40, so row 50 is local row 5 of each rect.
    group->setAlpha(0.5);
    group->setScaleY(2);
    group->setY(40);
    stage.addChild(group);

    auto px = paint();
    EXPECT_EQ(px->getPixel32(15, 15), 0xffff0000u);
    EXPECT_EQ(px->getPixel32(9, 9), 0xffffffffu);
    EXPECT_EQ(px->getPixel32(30, 30), 0xffffffffu);  // the right and bottom edges are exclusive
    EXPECT_EQ(px->getPixel32(48, 16), 0xff0000ffu);
    // The circle's box is 40..56 by 8..24. The point (41, 9) is about 9.9 from the centre (48,
    // 16), so it lies outside the radius of 8.
    EXPECT_EQ(px->getPixel32(41, 9), 0xffffffffu);  // a corner of the circle's box
    // Each leaf at half alpha: where two overlap, the second covers the first again.
    EXPECT_TRUE(near(px->getPixel32(2, 50), 0xff80ff80));
    // Pixel x 7 lies in both rects, which overlap on x 5..9. The second rect halves the 0x80
    // again, to about 0x40.
    EXPECT_TRUE(near(px->getPixel32(7, 50), 0xff40ff40));
    EXPECT_EQ(px->getPixel32(2, 61), 0xffffffffu);  // scaled to 20 high: rows 40..59
    EXPECT_TRUE(near(px->getPixel32(2, 59), 0xff80ff80));
}

TEST_F(Render, ClippedContainerShowsItsScrolledWindow) {
    auto list = make<Sprite>();
    list->addChild(rect(0, 0, 100, 100, 0xff0000));
    list->addChild(rect(50, 50, 10, 10, 0x0000ff));
    // The 20 x 20 window starts at content (45, 45) and is placed at (10, 10), so stage pixel p
    // shows content p + 35. Stage 29 maps to content 64, and stage 30 falls outside the window.
    list->setScrollRect(Rectangle{45, 45, 20, 20});
    list->setX(10);
    list->setY(10);
    stage.addChild(list);
    auto px = paint();
    EXPECT_EQ(px->getPixel32(12, 12), 0xffff0000u);  // content (47, 47)
    EXPECT_EQ(px->getPixel32(16, 16), 0xff0000ffu);  // content (51, 51)
    EXPECT_EQ(px->getPixel32(29, 29), 0xffff0000u);  // the last row and column of the window
    EXPECT_EQ(px->getPixel32(30, 30), 0xffffffffu);
    EXPECT_EQ(px->getPixel32(9, 12), 0xffffffffu);
}

TEST_F(Render, GlowSpreadsAroundTheObjectAndKnockoutLeavesOnlyTheGlow) {
    auto square = rect(24, 24, 16, 16, 0x000000);
    // The square covers x 24..40. Pixel 22 is two pixels left of its edge; pixel 5 is 19 pixels
    // out, where the glow has faded to nothing.
    square->setFilters({make<GlowFilter>(0xff0000, 1, 8, 8, 2, 1)});
    stage.addChild(square);
    auto px = paint();
    EXPECT_EQ(px->getPixel32(32, 32), 0xff000000u);  // the object on top of its glow
    std::uint32_t close = px->getPixel32(22, 32), far = px->getPixel32(5, 32);
    EXPECT_EQ(R(close), 255);
    EXPECT_LT(G(close), 128);  // strongly red two pixels out
    EXPECT_EQ(far, 0xffffffffu);
    // Pixel (32, 22) is two pixels above the top edge. Both blur arguments are 8, so it gets the
    // same value as the point two pixels to the left.
    EXPECT_EQ(px->getPixel32(32, 22), close);  // the same all round

    // Only the two trailing flags change. The glow around the square must match the first paint
    // exactly, while the square itself is left white.
    square->setFilters({make<GlowFilter>(0xff0000, 1, 8, 8, 2, 1, false, true)});
    px = paint();
    EXPECT_EQ(px->getPixel32(32, 32), 0xffffffffu);  // knocked out
    EXPECT_EQ(px->getPixel32(22, 32), close);

    square->setFilters({make<GlowFilter>(0xff0000, 1, 8, 8, 2, 1, true)});  // inner
    px = paint();
    // With the inner form, nothing spills outside, and the glow tints only the square's own border
    // column at x 24.
    EXPECT_EQ(px->getPixel32(22, 32), 0xffffffffu);
    EXPECT_GT(R(px->getPixel32(24, 32)), 100);  // the edge inside turns red
    EXPECT_EQ(px->getPixel32(32, 32), 0xff000000u);  // the middle stays
}

TEST_F(Render, QualityAddsBlurPassesThatReachFurther) {
    auto square = rect(28, 28, 8, 8, 0x000000);
    stage.addChild(square);
    square->setFilters({make<GlowFilter>(0x0000ff, 1, 8, 8, 1, 1)});
    auto low = paint();
    // Only the last argument differs between the two paints: 1 in the first, 3 in the second.
    square->setFilters({make<GlowFilter>(0x0000ff, 1, 8, 8, 1, 3)});
    auto high = paint();
    // One pass of radius 4 stops 4 pixels out; three passes reach 12.
    EXPECT_EQ(low->getPixel32(22, 32), 0xffffffffu);
    EXPECT_NE(high->getPixel32(22, 32), 0xffffffffu);
    EXPECT_EQ(high->getPixel32(15, 32), 0xffffffffu);
}

TEST_F(Render, DropShadowFallsOnTheOffsetSideAndCanHideTheObject) {
    auto square = rect(20, 20, 16, 16, 0x00ff00);
    // The square covers x 20..36. Moved 6 pixels right, the shadow covers about 26..42, so x 38 is
    // dark and x 18 is untouched.
    square->setFilters({make<DropShadowFilter>(6, 0, 0x000000, 1, 2, 2, 1, 1)});  // 6 px to the right
    stage.addChild(square);
    auto px = paint();
    EXPECT_EQ(px->getPixel32(28, 28), 0xff00ff00u);
    EXPECT_LT(R(px->getPixel32(38, 28)), 60);        // shadow right of the square
    EXPECT_EQ(px->getPixel32(18, 28), 0xffffffffu);  // none on the left

    // This adds a trailing true after two falses. The square is no longer drawn, and only its
    // shadow remains.
    square->setFilters({make<DropShadowFilter>(6, 0, 0x000000, 1, 2, 2, 1, 1, false, false, true)});
    px = paint();
    EXPECT_LT(R(px->getPixel32(30, 28)), 60);  // the shadow where the square was
    // Black shadow blended with white gives grey, with equal red and green, so no green from the
    // square shows through.
    EXPECT_EQ(G(px->getPixel32(22, 28)), R(px->getPixel32(22, 28)));  // no green left
}

TEST_F(Render, ColourMatrixGreysAndColourTransformTints) {
    auto red = rect(0, 0, 20, 20, 0xff0000);
    // Every channel the same weighted sum of red, green and blue; alpha kept.
    red->setFilters({make<ColorMatrixFilter>(std::vector<double>{0.2225, 0.7169, 0.0606, 0, 0, 0.2225, 0.7169,
                                                                  0.0606, 0, 0, 0.2225, 0.7169, 0.0606, 0, 0, 0,
                                                                  0, 0, 1, 0})});
    stage.addChild(red);
    auto tinted = rect(30, 0, 20, 20, 0x0000ff);
    ColorTransform ct;
    // Replaces the blue fill's colour with green, so (40, 10) reads pure green.
    ct.setColor(0x00ff00);
    tinted->setColorTransform(ct);
    stage.addChild(tinted);
    auto faded = rect(0, 30, 20, 20, 0x000000);
    ColorTransform half;
    half.alphaMultiplier = 0.5;
    // The black fill gets red 255 from the offset. At half alpha over white, red stays 255 while
    // green and blue fall to about 0x80.
    half.redOffset = 255;
    faded->setColorTransform(half);
    stage.addChild(faded);

    auto px = paint();
    // Each of the first three matrix rows gives 0.2225 * R + 0.7169 * G + 0.0606 * B. For pure red
    // this is 0.2225 * 255, about 57 = 0x39, in all three colour channels.
    EXPECT_TRUE(near(px->getPixel32(10, 10), 0xff393939, 1));  // 0.2225 * 255 = 57
    EXPECT_EQ(px->getPixel32(40, 10), 0xff00ff00u);
    EXPECT_TRUE(near(px->getPixel32(10, 40), 0xffff8080));  // red at half alpha over white
    // Pixel x 25 lies in the gap between the red square (0..20) and the tinted square (30..50).
    EXPECT_EQ(px->getPixel32(25, 10), 0xffffffffu);
}

TEST_F(Render, BitmapsAreCopiedExactlyOnWholePixelsAndSnapped) {
    auto data = make<BitmapData>(4, 4, true, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) data->setPixel32(x, y, (x + y) % 2 ? 0xff102030 : 0xffa0b0c0);
    auto bmp = make<Bitmap>(data, PixelSnapping::AUTO, true);
    bmp->setX(10.4);  // snapped to 10
    bmp->setY(7);
    stage.addChild(bmp);
    auto px = paint();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px->getPixel32(10 + x, 7 + y), data->getPixel32(x, y)) << x << "," << y;
    EXPECT_EQ(px->getPixel32(9, 7), 0xffffffffu);
    // With the bitmap snapped to x 10, columns 10..13 hold the four source columns and 14 is
    // outside.
    EXPECT_EQ(px->getPixel32(14, 7), 0xffffffffu);

    bmp->setPixelSnapping(PixelSnapping::NEVER);
    bmp->setX(10.5);
    px = paint();
    // With snapping off, x 10.5 makes output pixel 11 straddle source columns 0 and 1. Because the
    // checkerboard differs there, a blend matches neither.
    EXPECT_NE(px->getPixel32(11, 7), data->getPixel32(1, 0));  // smoothed between neighbours
}

// The first four children each carry a degenerate value: zero x scale, a NaN scroll-rect width, a
// filter on an empty sprite, and NaN or huge filter values with a 1e12 scale. Only the last,
// ordinary rect is checked.
TEST_F(Render, UnpaintableObjectsDoNotStopTheRest) {
    auto flat = rect(0, 0, 10, 10, 0xff0000);
    flat->setScaleX(0);
    stage.addChild(flat);
    auto clipped = make<Sprite>();
    clipped->setScrollRect(Rectangle{0, 0, std::nan(""), 5});
    stage.addChild(clipped);
    auto filteredEmpty = make<Sprite>();
    filteredEmpty->setFilters({make<GlowFilter>()});
    stage.addChild(filteredEmpty);
    auto huge = rect(0, 0, 10, 10, 0x00ff00);
    huge->setFilters({make<GlowFilter>(0xff0000, 1, 1e9, std::nan(""), 1e9, 1000)});
    huge->setScaleX(1e12);
    stage.addChild(huge);
    stage.addChild(rect(20, 20, 10, 10, 0x0000ff));
    auto px = paint();
    EXPECT_EQ(px->getPixel32(25, 25), 0xff0000ffu);
}

TEST_F(Render, NoRepaintWithoutAChangeOnTheStage) {
    auto box = rect(0, 0, 10, 10, 0xff0000);
    stage.addChild(box);
    auto data = make<BitmapData>(2, 2);
    auto bmp = make<Bitmap>(data);
    stage.addChild(bmp);
    auto offStage = rect(0, 0, 5, 5, 0);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool repaint;
    };
    // The steps run in order and build on each other. "sameValue" repeats the x of 3 set by
    // "move", and "removedBitmap" changes the data whose Bitmap "removeChild" just took off the
    // stage. "offStageBitmap" changes a bitmap that is never added to the stage.
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"move", [&] { box->setX(3); }, true},
        {"sameValue", [&] { box->setX(3); }, false},
        {"alpha", [&] { box->setAlpha(0.5); }, true},
        {"drawing", [&] { box->graphics().drawRect(20, 20, 2, 2); }, true},
        {"shownPixels", [&] { data->setPixel32(0, 0, 0xff00ff00); }, true},
        {"offStageObject", [&] { offStage->setX(40); }, false},
        {"offStageBitmap", [&] { make<BitmapData>(2, 2)->setPixel32(0, 0, 0); }, false},
        {"stageColour", [&] { stage.setColor(0x000000); }, true},
        {"hide", [&] { box->setVisible(false); }, true},
        {"removeChild", [&] { stage.removeChild(bmp); }, true},
        {"removedBitmap", [&] { data->setPixel32(1, 1, 0xff0000ff); }, false},
    };
    // The stage has never been painted by this renderer, so the first query needs a paint.
    EXPECT_TRUE(renderer.needsPaint(stage));
    paint();
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(renderer.needsPaint(stage), s.repaint) << s.name;
        paint();
        // After every paint the flag is clear again, so each step's answer is measured only from
        // its own change.
        EXPECT_FALSE(renderer.needsPaint(stage)) << s.name;
    }
}

TEST_F(Render, CachedFilteredImagesMatchAFreshPaintAfterEveryKindOfChange) {
    auto holder = make<Sprite>();
    auto inner = rect(0, 0, 12, 12, 0x0000ff);
    auto data = make<BitmapData>(4, 4, true, 0xffff00ff);
    auto bmp = make<Bitmap>(data);
    bmp->setX(14);
    holder->addChild(inner);
    holder->addChild(bmp);
    // Only holder has filters, so it is the one object whose filtered picture the renderer caches.
    holder->setFilters({make<GlowFilter>(0xff0000, 1, 6, 6, 2, 2)});
    holder->setX(20);
    holder->setY(20);
    auto outer = make<Sprite>();
    outer->addChild(holder);
    stage.addChild(outer);

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"none", [] {}},
        {"moveWhole", [&] { holder->setX(23); }},
        {"moveParent", [&] { outer->setY(-5); }},
        {"moveFraction", [&] { holder->setX(23.5); }},
        {"childColour", [&] { inner->graphics().beginFill(0x00ff00), inner->graphics().drawRect(0, 0, 6, 6); }},
        {"childMoves", [&] { inner->setY(4); }},
        {"bitmapPixels", [&] { data->fillRect(Rectangle{0, 0, 2, 2}, 0xff00ffff); }},
        {"filter", [&] { holder->setFilters({make<GlowFilter>(0x00ff00, 1, 4, 4, 2, 1)}); }},
        {"scale", [&] { holder->setScaleX(1.5); }},
        {"alpha", [&] { holder->setAlpha(0.5); }},
        {"colourTransform", [&] { holder->setColorTransform(ColorTransform{0.5, 1, 1, 1, 0, 0, 0, 0}); }},
        {"clippedByParent", [&] { outer->setScrollRect(Rectangle{0, 0, 30, 30}); }},
        {"parentScrolls", [&] { outer->setScrollRect(Rectangle{10, 10, 30, 30}); }},
        {"childRemoved", [&] { holder->removeChild(inner); }},
    };
    paint();
    EXPECT_EQ(renderer.cachedImages(), 1u);
    // The changes accumulate. Each paint with the caching renderer is compared against a new
    // Renderer that has no cached images and paints from scratch.
    for (const auto& c : changes) {
        c.apply();
        auto cached = paint();
        Renderer fresh;
        EXPECT_TRUE(samePixels(*cached, *paint(fresh))) << c.name;
    }
    // Taking outer off the stage also takes the filtered holder out of what is shown.
    stage.removeChild(outer);
    paint();
    EXPECT_EQ(renderer.cachedImages(), 0u);  // images of objects no longer shown are dropped
}

TEST_F(Render, WritesThePngOfTheStage) {
    // The rect covers the left half of the 64-pixel-wide stage, so x 10 reads its colour and x 40
    // reads white.
    stage.addChild(rect(0, 0, 32, 64, 0x123456));
    TempDir dir;
    auto path = dir / "stage.png";
    renderer.writePng(stage, path.string());
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.string().c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    BitmapData read(png);
    EXPECT_EQ(read.width(), 64);
    EXPECT_EQ(read.getPixel32(10, 10) & 0xffffff, 0x123456u);
    EXPECT_EQ(read.getPixel32(40, 10) & 0xffffff, 0xffffffu);
    // Writing the PNG does not count as painting a frame, so the stage, never painted here, still
    // needs a paint.
    EXPECT_TRUE(renderer.needsPaint(stage));  // a picture is not a frame
    // A path in a folder that does not exist makes writePng throw instead of failing silently.
    EXPECT_THROW(renderer.writePng(stage, "/nonexistent-dir/x.png"), std::runtime_error);
}

TEST(BitmapPixels, GetPixelsIsAlphaRedGreenBlueRowByRow) {
    BitmapData bd(3, 2, true, 0);
    bd.setPixel32(0, 0, 0xff112233);
    bd.setPixel32(2, 0, 0x80ff0000);
    bd.setPixel32(1, 1, 0xff445566);
    ByteArray all = bd.getPixels(bd.rect());
    // Four bytes per pixel, in alpha, red, green, blue order, and rows in sequence: pixel (x, y)
    // starts at byte 4 * (y * 3 + x). So (2, 0) is at byte 8 and (1, 1) is at byte 16.
    ASSERT_EQ(all.length(), 3u * 2 * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(all.bytes().begin(), all.bytes().begin() + 4),
              (std::vector<std::uint8_t>{0xff, 0x11, 0x22, 0x33}));
    EXPECT_EQ(std::vector<std::uint8_t>(all.bytes().begin() + 8, all.bytes().begin() + 12),
              (std::vector<std::uint8_t>{0x80, 0xff, 0x00, 0x00}));
    EXPECT_EQ(std::vector<std::uint8_t>(all.bytes().begin() + 16, all.bytes().begin() + 20),
              (std::vector<std::uint8_t>{0xff, 0x44, 0x55, 0x66}));

    // A rectangle reaching outside is cut to the bitmap; setPixels takes the same layout back.
    ByteArray part = bd.getPixels(Rectangle{1, 1, 10, 10});
    // Cut to the bitmap, the rectangle keeps only x 1..2 on row 1: two pixels, which is 8 bytes.
    EXPECT_EQ(part.length(), 2u * 4);
    BitmapData copy(3, 2, true, 0);
    // Rewinds the array so setPixels reads from its first byte.
    all.setPosition(0);
    copy.setPixels(copy.rect(), all);
    EXPECT_EQ(copy.getPixels(copy.rect()).bytes(), bd.getPixels(bd.rect()).bytes());
    // A NaN coordinate selects no pixels, and gives an empty array instead of an error.
    EXPECT_EQ(bd.getPixels(Rectangle{std::nan(""), 0, 2, 2}).length(), 0u);

    // Input that ends early fills what it has, then reports the end.
    ByteArray shortInput;
    // One 4-byte pixel for a 6-pixel rectangle. Pixel (0, 0) is written, and then the input runs
    // out.
    shortInput.writeUnsignedInt(0xff0000ff);
    shortInput.setPosition(0);
    auto before = bd.version();
    EXPECT_THROW(bd.setPixels(bd.rect(), shortInput), EOFError);
    EXPECT_EQ(bd.getPixel32(0, 0), 0xff0000ffu);
    // The version still advances, because a pixel changed before the error.
    EXPECT_GT(bd.version(), before);
}

TEST(BitmapPixels, DrawPaintsTheSourceTreeWithoutItsOwnTransform) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    auto source = make<Sprite>();
    source->graphics().beginFill(0xff0000);
    source->graphics().drawRect(0, 0, 4, 4);
    auto child = rect(0, 0, 2, 2, 0x0000ff);
    child->setX(4);
    source->addChild(child);
    // draw ignores the source's own position and alpha, and uses only the matrix passed in.
    source->setX(100);  // not used by draw
    source->setAlpha(0.2);

    BitmapData target(10, 10, true, 0);
    Matrix m;
    m.translate(2, 1);
    target.draw(*source, m);
    // Translated by (2, 1), the red square covers 2..6 by 1..5 and the blue child covers 6..8 by
    // 1..3. So (1, 1) is left of both and (6, 3) is below the child.
    EXPECT_EQ(target.getPixel32(2, 1), 0xffff0000u);
    EXPECT_EQ(target.getPixel32(6, 1), 0xff0000ffu);
    EXPECT_EQ(target.getPixel32(1, 1), 0u);
    EXPECT_EQ(target.getPixel32(6, 3), 0u);

    ColorTransform toGreen;
    toGreen.setColor(0x00ff00);
    BitmapData tinted(10, 10, true, 0);
    // No matrix, so the tree lands at the origin. The transform turns every drawn pixel green,
    // including the child at (5, 1), and leaves undrawn pixels transparent.
    tinted.draw(*source, std::nullopt, &toGreen);
    EXPECT_EQ(tinted.getPixel32(0, 0), 0xff00ff00u);
    EXPECT_EQ(tinted.getPixel32(5, 1), 0xff00ff00u);
    EXPECT_EQ(tinted.getPixel32(8, 8), 0u);

    BitmapData scaled(10, 10, false, 0xffffff);
    Matrix twice;
    twice.scale(2, 2);
    scaled.draw(tinted, twice, nullptr, false);
    // Doubled, output (1, 1) samples source (0.5, 0.5) inside the green area. Output (9, 9)
    // samples (4.5, 4.5), which lies below the 4-row red square and is transparent, so the white
    // fill stays.
    EXPECT_EQ(scaled.getPixel32(1, 1), 0xff00ff00u);
    EXPECT_EQ(scaled.getPixel32(9, 9), 0xffffffffu);
    auto copy = tinted.clone();
    EXPECT_EQ(copy->getPixels(copy->rect()).bytes(), tinted.getPixels(tinted.rect()).bytes());
    // Output (7, 2) takes source (5, 1), which is green from the child, so drawing a bitmap onto
    // itself reads the pixels it had before the draw.
    tinted.draw(tinted, m);  // onto itself
    EXPECT_EQ(tinted.getPixel32(7, 2), 0xff00ff00u);
}

TEST(BitmapPixels, DrawWithSmoothingResamplesTheBitmapsOfATree) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    // Black and white columns, one pixel each: halved smoothly they are grey, sampled they are not.
    auto stripes = std::make_shared<BitmapData>(64, 8, false, 0xffffffff);
    for (int x = 0; x < 64; x += 2) stripes->fillRect({double(x), 0, 1, 8}, 0xff000000);
    auto holder = make<Sprite>();
    holder->addChild(make<Bitmap>(stripes));  // its own smoothing is off
    Matrix half;
    half.scale(0.5, 0.5);
    auto grey = [](std::uint32_t p) { int g = (p >> 8) & 0xff; return g > 60 && g < 200; };

    // Halving 64 one-pixel stripes gives 32 output columns. Each covers one black and one white
    // column, so only averaging can produce grey.
    BitmapData sampled(32, 4, false, 0xffff0000);
    sampled.draw(*holder, half, nullptr, false);
    BitmapData smooth(32, 4, false, 0xffff0000);
    smooth.draw(*holder, half, nullptr, true);
    int greySampled = 0, greySmooth = 0;
    // Skips the two outer columns at each side and counts the 28 in the middle.
    for (int x = 2; x < 30; ++x) {
        greySampled += grey(sampled.getPixel32(x, 2));
        greySmooth += grey(smooth.getPixel32(x, 2));
    }
    EXPECT_EQ(greySampled, 0);
    EXPECT_EQ(greySmooth, 28);
}

}  // namespace

namespace {

TEST_F(Render, AScaledStageIsDrawnAtTheScaledSizeAndRepaintsItsDamageExactly) {
    auto square = rect(10, 10, 20, 20, 0xff0000);
    stage.addChild(square);
    // The output bitmap is 32 x 32 because the stage is drawn at half size. The square at 10..30
    // lands on 5..15.
    renderer.setScale(0.5);
    auto out = make<BitmapData>(32, 32, false, 0);
    renderer.paintStage(out->surface(), stage);
    cairo_surface_mark_dirty(out->surface());
    // Drawn at half size, edges on whole pixels stay sharp: no blend of a shrunk picture.
    EXPECT_EQ(out->getPixel32(5, 5) & 0xffffff, 0xff0000u);
    EXPECT_EQ(out->getPixel32(14, 14) & 0xffffff, 0xff0000u);
    EXPECT_EQ(out->getPixel32(4, 5) & 0xffffff, 0xffffffu);
    EXPECT_EQ(out->getPixel32(15, 14) & 0xffffff, 0xffffffu);

    // Moved, the square is painted again only where it was and is; the frame equals a full paint.
    square->setX(31);
    renderer.paintStage(out->surface(), stage);
    cairo_surface_mark_dirty(out->surface());
    // A non-empty damaged area shows that this paint was partial, redrawing only the changed
    // region.
    EXPECT_FALSE(renderer.damaged().empty());
    // A new renderer at the same scale paints the whole stage, as the reference for the partial
    // repaint.
    Renderer fresh;
    fresh.setScale(0.5);
    auto whole = make<BitmapData>(32, 32, false, 0);
    fresh.paintStage(whole->surface(), stage);
    cairo_surface_mark_dirty(whole->surface());
    EXPECT_TRUE(samePixels(*out, *whole));
    EXPECT_EQ(out->getPixel32(5, 5) & 0xffffff, 0xffffffu);
    EXPECT_EQ(out->getPixel32(25, 5) & 0xffffff, 0xff0000u);  // the drawing starts 10 px into the shape
}

}  // namespace
